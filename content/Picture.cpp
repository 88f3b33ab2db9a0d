#include "content/Picture.h"

#include "content/Report.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <string>
#include <vector>

using plat::BITMAPINFOHEADER;
using plat::BYTE;

static_assert(std::endian::native == std::endian::little, "image headers are read in place");

namespace {

std::uint32_t ReadU32(const BYTE* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

bool Uncompressed(const BITMAPINFOHEADER& h) {
    return h.biCompression == plat::BI_RGB || h.biCompression == plat::BI_BITFIELDS;
}

// Pixel values as stored: packed depths with the leftmost pixel in the
// high bits, 16 bits little-endian, 24 bits as three bytes.
std::uint32_t ReadPixel(const BYTE* row, int x, int bpp) {
    switch (bpp) {
    case 1:
    case 2:
    case 4: {
        const int perByte = 8 / bpp;
        const int shift = 8 - bpp * (x % perByte + 1);
        return (row[x / perByte] >> shift) & ((1u << bpp) - 1);
    }
    case 8:
        return row[x];
    case 16:
        return std::uint32_t(row[2 * x]) | (std::uint32_t(row[2 * x + 1]) << 8);
    case 24:
        return std::uint32_t(row[3 * x]) | (std::uint32_t(row[3 * x + 1]) << 8) |
               (std::uint32_t(row[3 * x + 2]) << 16);
    case 32:
        return ReadU32(row + 4 * std::size_t(x));
    default:
        return 0;
    }
}

void WritePixel(BYTE* row, int x, int bpp, std::uint32_t v) {
    switch (bpp) {
    case 1:
    case 2:
    case 4: {
        const int perByte = 8 / bpp;
        const int shift = 8 - bpp * (x % perByte + 1);
        const unsigned mask = ((1u << bpp) - 1) << shift;
        row[x / perByte] = BYTE((row[x / perByte] & ~mask) | ((v << shift) & mask));
        return;
    }
    case 8:
        row[x] = BYTE(v);
        return;
    case 16:
        row[2 * x] = BYTE(v);
        row[2 * x + 1] = BYTE(v >> 8);
        return;
    case 24:
        row[3 * x] = BYTE(v);
        row[3 * x + 1] = BYTE(v >> 8);
        row[3 * x + 2] = BYTE(v >> 16);
        return;
    case 32:
        std::memcpy(row + 4 * std::size_t(x), &v, 4);
        return;
    default:
        return;
    }
}

template<std::size_t Bytes>
void CopyPixels(const BYTE* src, BYTE* dst, const std::vector<int>& columns) {
    for (std::size_t x = 0; x < columns.size(); ++x)
        std::memcpy(dst + Bytes * x, src + Bytes * std::size_t(columns[x]), Bytes);
}

// One destination row from one source row. Whole-byte pixels are copied as
// bytes; the depth is decided once a row, not once a pixel.
void ResampleRow(const BYTE* src, BYTE* dst, const std::vector<int>& columns, int bpp) {
    switch (bpp) {
    case 8:
        return CopyPixels<1>(src, dst, columns);
    case 16:
        return CopyPixels<2>(src, dst, columns);
    case 24:
        return CopyPixels<3>(src, dst, columns);
    case 32:
        return CopyPixels<4>(src, dst, columns);
    default:
        for (std::size_t x = 0; x < columns.size(); ++x)
            WritePixel(dst, int(x), bpp, ReadPixel(src, columns[x], bpp));
        return;
    }
}

// Destination index i of n takes source index
// floor((2 i (m - 1) + (n - 1)) / (2 (n - 1))) of m: nearest, halves up.
std::vector<int> NearestIndices(int n, int m) {
    std::vector<int> out(static_cast<std::size_t>(n), 0);
    if (n <= 1)
        return out;
    const std::int64_t den = 2 * std::int64_t(n - 1);
    for (int i = 0; i < n; ++i)
        out[std::size_t(i)] = int((2 * std::int64_t(i) * (m - 1) + (n - 1)) / den);
    return out;
}

// --- JPEG ---------------------------------------------------------------

constexpr int kMaxScans = 100;

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[200];
};

struct MemorySource {
    jpeg_source_mgr pub;
    const JOCTET* start;
    std::size_t size;
    boolean pending;
};

const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

[[noreturn]] void FailWith(j_common_ptr cinfo, const char* message) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", message);
    std::longjmp(err->jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (premature end of data among them) are not reported.
void Quiet(j_common_ptr) {}

void InitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<MemorySource*>(cinfo->src)->pending = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    if (src->size == 0)
        ERREXIT(cinfo, JERR_INPUT_EMPTY);
    if (src->pending) {
        src->pub.next_input_byte = src->start;
        src->pub.bytes_in_buffer = src->size;
        src->pending = FALSE;
    } else {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->pub.next_input_byte = kEndOfImage;
        src->pub.bytes_in_buffer = 2;
    }
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count < 1)
        return;
    auto* src = &cinfo->src[0];
    std::size_t n = std::size_t(count);
    while (n > src->bytes_in_buffer) {
        n -= src->bytes_in_buffer;
        // Past the record every fill gives the two bytes of an end marker: a
        // skip over thousands of them lands where passing them one by one
        // would.
        if (!reinterpret_cast<MemorySource*>(cinfo->src)->pending && n > 2)
            n = 2 - n % 2;
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

void InstallMemorySource(j_decompress_ptr cinfo, const BYTE* bytes, std::size_t size) {
    auto* src = static_cast<MemorySource*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                      JPOOL_PERMANENT, sizeof(MemorySource)));
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->start = bytes;
    src->size = size;
    src->pending = TRUE;
    cinfo->src = &src->pub;
}

// A progressive stream of endless scans would keep the decoder busy for ever.
void LimitScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor)
        return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        FailWith(cinfo, "Too many scans in progressive image");
}

void ShowJpegError(const char* message) {
    std::u16string text = u"Couldn't read JPEG image from database.\n\n";
    text += plat::AnsiToUtf16(message);
    content::ReportFailure({content::Failure::Picture, 0, text});
}

} // namespace

Picture::Picture(const Picture& other) {
    *this = other;
}

Picture& Picture::operator=(const Picture& other) {
    if (this == &other)
        return *this;
    Release();
    if (other.Empty() || !other.header)
        return *this;
    const std::size_t headerSize = other.HeaderSize();
    const std::size_t bitsSize = other.BitsSize();
    auto* newHeader = static_cast<BITMAPINFOHEADER*>(std::malloc(headerSize));
    auto* newBits = static_cast<BYTE*>(std::malloc(std::max<std::size_t>(bitsSize, 1)));
    if (!newHeader || !newBits) {
        std::free(newHeader);
        std::free(newBits);
        return *this;
    }
    std::memcpy(newHeader, other.header, headerSize);
    std::memcpy(newBits, other.bits, bitsSize);
    header = newHeader;
    bits = newBits;
    owns = true;
    return *this;
}

void Picture::Release() {
    if (owns) {
        std::free(header);
        std::free(bits);
    }
    header = nullptr;
    bits = nullptr;
}

void Picture::Take(BITMAPINFOHEADER* newHeader, BYTE* newBits) {
    Release();
    header = newHeader;
    bits = newBits;
    owns = true;
}

std::size_t Picture::HeaderSize() const {
    return header ? std::size_t(plat::DibHeaderBlockSize(*header)) : 0;
}

std::size_t Picture::BitsSize() const {
    return header ? std::size_t(plat::DibBitsSize(*header)) : 0;
}

std::size_t Picture::Stride() const {
    return header ? std::size_t(plat::DibStride(header->biBitCount, header->biWidth)) : 0;
}

int Picture::Height() const {
    if (!header)
        return 0;
    return header->biHeight < 0 ? -header->biHeight : header->biHeight;
}

bool Picture::Decode(const BYTE* bytes, std::size_t size) {
    if (!bytes || size < 2)
        return false;
    if (bytes[0] == 0x42 && bytes[1] == 0x4D)
        return LoadBmp(bytes, size);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return LoadJpeg(bytes, size);
    return false;
}

bool Picture::LoadBmp(const BYTE* bytes, std::size_t size) {
    if (!bytes || size < 54)
        return false;
    const std::uint64_t offset = ReadU32(bytes + 10);
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes + 14, sizeof h);
    const plat::WORD bpp = h.biBitCount;
    const bool knownDepth =
        bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    // Compressed rows could not be resampled or shown; they are refused like
    // any other header that does not describe its data.
    if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN || !knownDepth ||
        !Uncompressed(h) || (h.biCompression == plat::BI_BITFIELDS && bpp != 16 && bpp != 32))
        return false;
    const std::uint64_t headerSize = plat::DibHeaderBlockSize(h);
    const std::uint64_t bitsSize = plat::DibBitsSize(h);
    if (14 + headerSize > size || bitsSize == 0 || bitsSize > kMaxPictureBits || offset + bitsSize > size)
        return false;
    auto* newHeader = static_cast<BITMAPINFOHEADER*>(std::malloc(std::size_t(headerSize)));
    auto* newBits = static_cast<BYTE*>(std::malloc(std::size_t(bitsSize)));
    if (!newHeader || !newBits) {
        std::free(newHeader);
        std::free(newBits);
        return false;
    }
    std::memcpy(newHeader, bytes + 14, std::size_t(headerSize));
    std::memcpy(newBits, bytes + offset, std::size_t(bitsSize));
    Take(newHeader, newBits);
    FitToScreen();
    return true;
}

bool Picture::LoadJpeg(const BYTE* bytes, std::size_t size) {
    // Everything the error path frees is volatile: a longjmp may land there
    // from any library call.
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    BITMAPINFOHEADER* volatile newHeader = nullptr;
    BYTE* volatile newBits = nullptr;
    JSAMPLE* volatile row = nullptr;
    volatile bool created = false;

    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = Quiet;
    err.message[0] = '\0';
    if (setjmp(err.jump)) {
        std::free(row);
        std::free(newHeader);
        std::free(newBits);
        if (created)
            jpeg_destroy_decompress(&cinfo);
        ShowJpegError(err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    created = true;
    progress.progress_monitor = LimitScans;
    cinfo.progress = &progress;
    InstallMemorySource(&cinfo, bytes, bytes ? size : 0);
    jpeg_read_header(&cinfo, TRUE);
    // Bounds before the decoder allocates anything of the image's size.
    const std::uint64_t components = cinfo.num_components == 1 ? 1 : 3;
    if (std::uint64_t(cinfo.image_width) * cinfo.image_height * components > kMaxPictureBits)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "Image too large");
    jpeg_start_decompress(&cinfo);
    if (cinfo.out_color_space != JCS_GRAYSCALE && cinfo.out_color_space != JCS_RGB)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "Unsupported color space");
    if (cinfo.output_components != 1 && cinfo.output_components != 3)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "Unsupported number of samples per pixel");

    const bool grey = cinfo.output_components == 1;
    const int width = int(cinfo.output_width);
    const int height = int(cinfo.output_height);
    const std::size_t entries = grey ? 256 : 0;
    newHeader = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 40 + 4 * entries));
    if (!newHeader)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "Out of memory");
    newHeader->biSize = 40;
    newHeader->biWidth = width;
    newHeader->biHeight = height;
    newHeader->biPlanes = 1;
    newHeader->biBitCount = grey ? 8 : 24;
    newHeader->biCompression = plat::BI_RGB;
    auto* table = reinterpret_cast<plat::RGBQUAD*>(reinterpret_cast<BYTE*>(newHeader) + 40);
    for (std::size_t i = 0; i < entries; ++i)
        table[i] = plat::RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    const std::size_t stride = std::size_t(plat::DibStride(newHeader->biBitCount, width));
    newBits = static_cast<BYTE*>(std::calloc(std::size_t(height), stride));
    row = static_cast<JSAMPLE*>(std::malloc(std::size_t(width) * std::size_t(cinfo.output_components)));
    if (!newBits || !row)
        FailWith(reinterpret_cast<j_common_ptr>(&cinfo), "Out of memory");
    for (int y = height - 1; y >= 0; --y) {
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
        BYTE* dst = newBits + std::size_t(y) * stride;
        if (grey) {
            std::memcpy(dst, row, std::size_t(width));
        } else {
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = row[3 * x + 2];
                dst[3 * x + 1] = row[3 * x + 1];
                dst[3 * x + 2] = row[3 * x];
            }
        }
    }
    // Finishing may still fail: do it before the picture takes the blocks,
    // so the error path never frees what the picture holds.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    Take(newHeader, newBits);
    FitToScreen();
    return true;
}

bool Picture::FromBitmap(plat::Hbitmap bitmap) {
    Release();
    plat::BITMAP bm;
    if (!plat::GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight == 0)
        return false;
    BITMAPINFOHEADER h;
    h.biWidth = bm.bmWidth;
    h.biHeight = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    h.biBitCount = 24;
    h.biCompression = plat::BI_RGB;
    const std::uint64_t bitsSize = plat::DibBitsSize(h);
    if (bitsSize > kMaxPictureBits)
        return false;
    h.biSizeImage = plat::DWORD(bitsSize);

    const plat::Hdc screen = plat::GetWindowDC(plat::Hwnd());
    void* sectionBits = nullptr;
    const plat::Hbitmap section =
        plat::CreateDIBSection(screen, reinterpret_cast<const plat::BITMAPINFO*>(&h), plat::DIB_RGB_COLORS,
                               &sectionBits, nullptr, 0);
    const plat::Hdc from = plat::CreateCompatibleDC(screen);
    const plat::Hdc to = plat::CreateCompatibleDC(screen);
    bool ok = false;
    if (section && from && to) {
        const plat::Hgdiobj oldFrom = plat::SelectObject(from, bitmap);
        const plat::Hgdiobj oldTo = plat::SelectObject(to, section);
        if (oldFrom && oldTo) {
            plat::BitBlt(to, 0, 0, h.biWidth, h.biHeight, from, 0, 0, plat::SRCCOPY);
            auto* newHeader = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof h));
            auto* newBits = static_cast<BYTE*>(std::malloc(std::size_t(bitsSize)));
            if (newHeader && newBits) {
                *newHeader = h;
                std::memcpy(newBits, sectionBits, std::size_t(bitsSize));
                Take(newHeader, newBits);
                ok = true;
            } else {
                std::free(newHeader);
                std::free(newBits);
            }
        }
        if (oldFrom)
            plat::SelectObject(from, oldFrom);
        if (oldTo)
            plat::SelectObject(to, oldTo);
    }
    if (from)
        plat::DeleteDC(from);
    if (to)
        plat::DeleteDC(to);
    plat::ReleaseDC(plat::Hwnd(), screen);
    if (section)
        plat::DeleteObject(section);
    if (ok)
        FitToScreen();
    return ok;
}

plat::Hbitmap Picture::MakeDibSection() const {
    if (Empty())
        return plat::Hbitmap();
    const plat::Hdc screen = plat::GetDC(plat::Hwnd());
    void* sectionBits = nullptr;
    const plat::Hbitmap section =
        plat::CreateDIBSection(screen, Info(), plat::DIB_RGB_COLORS, &sectionBits, nullptr, 0);
    if (section && sectionBits)
        std::memcpy(sectionBits, bits, BitsSize());
    plat::ReleaseDC(plat::Hwnd(), screen);
    return section;
}

void Picture::FitToScreen() {
    if (Empty())
        return;
    const int width = ScaleForScreen(header->biWidth, ScreenAxis::Horizontal);
    const int height = ScaleForScreen(Height(), ScreenAxis::Vertical);
    if (width != header->biWidth)
        Resize(width, TopDown() ? -height : height);
}

bool Picture::Resize(int w, int h) {
    if (Empty() || w <= 0 || h == 0 || h == INT_MIN || !Uncompressed(*header))
        return false;
    const int bpp = header->biBitCount;
    const int newHeight = h < 0 ? -h : h;
    const std::uint64_t newStride = plat::DibStride(std::uint32_t(bpp), w);
    const std::uint64_t newSize = newStride * std::uint64_t(newHeight);
    if (newSize == 0 || newSize > kMaxPictureBits)
        return false;
    const std::size_t headerSize = HeaderSize();
    auto* newHeader = static_cast<BITMAPINFOHEADER*>(std::malloc(headerSize));
    auto* newBits = static_cast<BYTE*>(std::calloc(1, std::size_t(newSize)));
    if (!newHeader || !newBits) {
        std::free(newHeader);
        std::free(newBits);
        return false;
    }
    std::memcpy(newHeader, header, headerSize);
    newHeader->biWidth = w;
    newHeader->biHeight = h;
    if (newHeader->biSizeImage != 0)
        newHeader->biSizeImage = plat::DWORD(newSize);
    const std::size_t oldStride = Stride();
    const std::vector<int> columns = NearestIndices(w, header->biWidth);
    const std::vector<int> rows = NearestIndices(newHeight, Height());
    for (int y = 0; y < newHeight; ++y) {
        BYTE* dst = newBits + std::size_t(y) * std::size_t(newStride);
        // A row taken from the same source row as the one before is that row
        // again (every other row when the picture doubles).
        if (y > 0 && rows[std::size_t(y)] == rows[std::size_t(y) - 1]) {
            std::memcpy(dst, dst - newStride, std::size_t(newStride));
            continue;
        }
        ResampleRow(bits + std::size_t(rows[std::size_t(y)]) * oldStride, dst, columns, bpp);
    }
    Take(newHeader, newBits);
    return true;
}
