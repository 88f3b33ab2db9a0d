#include "platform/gfx/Bitmap.h"

#include "platform/gfx/GdiObjects.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat {

using namespace gfx;

std::uint32_t DibColorEntries(const BITMAPINFOHEADER& h) {
    if (h.biClrUsed != 0)
        return h.biClrUsed;
    if (h.biCompression == BI_BITFIELDS)
        return 3;
    switch (h.biBitCount) {
    case 1:
        return 2;
    case 2:
        return 4;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

std::uint64_t DibStride(std::uint32_t bitCount, std::int64_t width) {
    if (width <= 0)
        return 0;
    return ((std::uint64_t(bitCount) * std::uint64_t(width) + 31) / 32) * 4;
}

std::uint64_t DibBitsSize(const BITMAPINFOHEADER& h) {
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS)
        return h.biSizeImage;
    const std::int64_t height = h.biHeight < 0 ? -std::int64_t(h.biHeight) : std::int64_t(h.biHeight);
    return DibStride(h.biBitCount, h.biWidth) * std::uint64_t(height);
}

std::uint64_t DibHeaderBlockSize(const BITMAPINFOHEADER& h) {
    const std::uint64_t size = h.biSize;
    if (h.biCompression != BI_BITFIELDS)
        return size + 4 * std::uint64_t(DibColorEntries(h));
    // Headers of 52 bytes and more hold the masks themselves; biClrUsed
    // then only counts an optional table after them.
    return size + (h.biSize < 52 ? 12 : 0) + 4 * std::uint64_t(h.biClrUsed);
}

namespace {

std::shared_ptr<GdiObject> NewBitmap(int width, int height, int bitCount) {
    if (width <= 0 || height == 0 ||
        std::int64_t(width) * std::abs(std::int64_t(height)) > kMaxSurfacePixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<GdiObject>(ObjectKind::Bitmap);
    BitmapData& b = object->bitmap;
    b.width = width;
    b.height = height;
    b.bitCount = bitCount;
    b.stride = std::size_t(DibStride(std::uint32_t(bitCount), width));
    b.bitsSize = b.stride * std::size_t(std::abs(std::int64_t(height)));
    b.bits.reset(new (std::nothrow) std::uint8_t[b.bitsSize]);
    if (!b.bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memset(b.bits.get(), 0, b.bitsSize);
    return object;
}

} // namespace

Hbitmap CreateCompatibleBitmap(Hdc dc, int w, int h) {
    if (dc && !FindDc(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Hbitmap();
    }
    if (h <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hbitmap();
    }
    auto object = AddObject(NewBitmap(w, -h, 32));
    return Hbitmap(object ? object->handle : 0);
}

Hbitmap CreateDIBSection(Hdc dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset) {
    if (bits)
        *bits = nullptr;
    if (dc && !FindDc(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Hbitmap();
    }
    if (!info || usage != DIB_RGB_COLORS || section || offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hbitmap();
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const WORD bpp = h.biBitCount;
    const bool indexed = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8;
    const bool validRgb = h.biCompression == BI_RGB && (indexed || bpp == 16 || bpp == 24 || bpp == 32);
    const bool validFields = h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32);
    if (h.biSize < 40 || (!validRgb && !validFields)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hbitmap();
    }
    auto object = NewBitmap(h.biWidth, h.biHeight, bpp);
    if (!object)
        return Hbitmap();
    BitmapData& b = object->bitmap;
    b.dib = true;
    b.compression = h.biCompression;
    const auto* table = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
    if (indexed) {
        const std::uint32_t entries = std::min<std::uint32_t>(DibColorEntries(h), 1u << bpp);
        b.palette.resize(entries);
        std::memcpy(b.palette.data(), table, entries * sizeof(RGBQUAD));
    } else if (validFields) {
        // Headers of 52 bytes and more hold the masks themselves.
        const auto* masks = h.biSize >= 52 ? reinterpret_cast<const std::uint8_t*>(info) + 40 : table;
        for (int i = 0; i < 3; ++i)
            std::memcpy(&b.masks[i], masks + 4 * i, 4);
    }
    object = AddObject(std::move(object));
    if (!object)
        return Hbitmap();
    if (bits)
        *bits = object->bitmap.bits.get();
    return Hbitmap(object->handle);
}

Hbitmap CreateBitmapFromSurface(const Surface& surface) {
    if (surface.Empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hbitmap();
    }
    auto object = NewBitmap(surface.Width(), -surface.Height(), 32);
    if (!object)
        return Hbitmap();
    std::memcpy(object->bitmap.bits.get(), surface.Data(), object->bitmap.bitsSize);
    object = AddObject(std::move(object));
    return Hbitmap(object ? object->handle : 0);
}

bool CopyBitmapToSurface(Hbitmap bitmap, Surface& out) {
    auto object = FindObject(bitmap, ObjectKind::Bitmap);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    const PixelView v = object->bitmap.View();
    if (!out.Create(v.width, v.height))
        return false;
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            out.Row(y)[x] = v.Get(x, y);
    return true;
}

} // namespace plat
