#include "platform/gfx/GdiObjects.h"

#include "platform/gfx/FontEngine.h"
#include "platform/gfx/Rect.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace plat::gfx {

namespace {

constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenerationMask = (1u << (32 - kIndexBits)) - 1;

int MaskShift(std::uint32_t mask) {
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int MaskBits(std::uint32_t mask) {
    int bits = 0;
    for (; mask; mask &= mask - 1)
        ++bits;
    return bits;
}

// Scales a bit field to 8 bits and back, so 5-bit 31 is 255.
std::uint32_t Expand(std::uint32_t value, std::uint32_t mask) {
    if (!mask)
        return 0;
    const int bits = MaskBits(mask);
    const std::uint32_t v = (value & mask) >> MaskShift(mask);
    if (bits >= 8)
        return v >> (bits - 8);
    const std::uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
}

std::uint32_t Narrow(std::uint32_t channel, std::uint32_t mask) {
    if (!mask)
        return 0;
    const int bits = MaskBits(mask);
    std::uint32_t v;
    if (bits >= 8) {
        v = channel << (bits - 8);
    } else {
        const std::uint32_t max = (1u << bits) - 1;
        v = (channel * max + 127) / 255;
    }
    return (v << MaskShift(mask)) & mask;
}

std::uint32_t FieldsGet(std::uint32_t raw, const std::uint32_t* masks) {
    return (Expand(raw, masks[0]) << 16) | (Expand(raw, masks[1]) << 8) | Expand(raw, masks[2]);
}

std::uint32_t FieldsSet(std::uint32_t rgb, const std::uint32_t* masks) {
    return Narrow((rgb >> 16) & 0xFF, masks[0]) | Narrow((rgb >> 8) & 0xFF, masks[1]) |
           Narrow(rgb & 0xFF, masks[2]);
}

constexpr std::uint32_t k555[3] = {0x7C00, 0x03E0, 0x001F};

} // namespace

std::uint32_t PixelView::Get(int x, int y) const {
    const std::uint8_t* row = Row(y);
    switch (bitCount) {
    case 32: {
        const std::uint32_t raw = reinterpret_cast<const std::uint32_t*>(row)[x];
        return IsXrgb() ? raw & 0xFFFFFF : FieldsGet(raw, masks);
    }
    case 24: {
        const std::uint8_t* p = row + std::size_t(x) * 3;
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    case 16: {
        const std::uint32_t raw = std::uint32_t(row[x * 2]) | (std::uint32_t(row[x * 2 + 1]) << 8);
        return FieldsGet(raw, masks[0] ? masks : k555);
    }
    case 8:
    case 4:
    case 2:
    case 1: {
        const int perByte = 8 / bitCount;
        const int shift = 8 - bitCount * (x % perByte + 1);
        const int index = (row[x / perByte] >> shift) & ((1 << bitCount) - 1);
        if (index >= paletteSize)
            return 0;
        const RGBQUAD& q = palette[index];
        return (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    }
    default:
        return 0;
    }
}

void PixelView::Set(int x, int y, std::uint32_t rgb) const {
    std::uint8_t* row = Row(y);
    switch (bitCount) {
    case 32:
        reinterpret_cast<std::uint32_t*>(row)[x] = IsXrgb() ? rgb & 0xFFFFFF : FieldsSet(rgb, masks);
        return;
    case 24: {
        std::uint8_t* p = row + std::size_t(x) * 3;
        p[0] = std::uint8_t(rgb);
        p[1] = std::uint8_t(rgb >> 8);
        p[2] = std::uint8_t(rgb >> 16);
        return;
    }
    case 16: {
        const std::uint32_t raw = FieldsSet(rgb, masks[0] ? masks : k555);
        row[x * 2] = std::uint8_t(raw);
        row[x * 2 + 1] = std::uint8_t(raw >> 8);
        return;
    }
    case 8:
    case 4:
    case 2:
    case 1: {
        int best = 0;
        int bestDistance = INT_MAX;
        for (int i = 0; i < paletteSize; ++i) {
            const int dr = int(palette[i].rgbRed) - int((rgb >> 16) & 0xFF);
            const int dg = int(palette[i].rgbGreen) - int((rgb >> 8) & 0xFF);
            const int db = int(palette[i].rgbBlue) - int(rgb & 0xFF);
            const int d = dr * dr + dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        const int perByte = 8 / bitCount;
        const int shift = 8 - bitCount * (x % perByte + 1);
        const int mask = ((1 << bitCount) - 1) << shift;
        std::uint8_t& b = row[x / perByte];
        b = std::uint8_t((b & ~mask) | ((best << shift) & mask));
        return;
    }
    default:
        return;
    }
}

void PixelView::Fill(const RECT& r, std::uint32_t rgb) const {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    if (!IsXrgb()) {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                Set(x, y, rgb);
        return;
    }
    // The first row by doubling copies, the others copied from it: a plain
    // loop of stores is several times slower than a copy here.
    const std::size_t count = std::size_t(r.right - r.left);
    std::uint32_t* first = Row32(r.top) + r.left;
    first[0] = rgb & 0xFFFFFF;
    for (std::size_t done = 1; done < count;) {
        const std::size_t chunk = std::min(done, count - done);
        std::memcpy(first + done, first, chunk * 4);
        done += chunk;
    }
    for (int y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(Row32(y) + r.left, first, count * 4);
}

PixelView BitmapData::View() {
    PixelView v;
    v.width = width;
    v.height = height < 0 ? -height : height;
    v.bitCount = bitCount;
    v.palette = palette.data();
    v.paletteSize = int(palette.size());
    std::copy(std::begin(masks), std::end(masks), v.masks);
    if (height < 0) {
        v.top = bits.get();
        v.pitch = std::ptrdiff_t(stride);
    } else {
        v.top = bits.get() + (std::size_t(v.height) - 1) * stride;
        v.pitch = -std::ptrdiff_t(stride);
    }
    return v;
}

PixelView DcData::Target() {
    if (kind == DcKind::Memory && bitmap)
        return bitmap->bitmap.View();
    PixelView v;
    if (surface && !surface->Empty()) {
        v.top = reinterpret_cast<std::uint8_t*>(surface->Data());
        v.pitch = std::ptrdiff_t(surface->Stride());
        v.width = surface->Width();
        v.height = surface->Height();
    }
    return v;
}

void DcData::ResetClipToTarget() {
    const PixelView v = Target();
    clip.clear();
    if (v.width > 0 && v.height > 0)
        clip.push_back(RECT{0, 0, v.width, v.height});
}

template<class T>
std::uint32_t HandleTable<T>::Add(std::shared_ptr<T> object) {
    std::uint32_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        if (slots.size() >= kIndexMask)
            return 0;
        slots.emplace_back();
        index = std::uint32_t(slots.size() - 1);
    }
    Slot& slot = slots[index];
    slot.object = std::move(object);
    return (slot.generation << kIndexBits) | (index + 1);
}

template<class T>
std::shared_ptr<T> HandleTable<T>::Find(std::uint32_t handle) const {
    const std::uint32_t index = (handle & kIndexMask);
    if (index == 0 || index > slots.size())
        return nullptr;
    const Slot& slot = slots[index - 1];
    if (slot.generation != (handle >> kIndexBits))
        return nullptr;
    return slot.object;
}

template<class T>
std::shared_ptr<T> HandleTable<T>::Remove(std::uint32_t handle) {
    std::shared_ptr<T> object = Find(handle);
    if (!object)
        return nullptr;
    Slot& slot = slots[(handle & kIndexMask) - 1];
    slot.object.reset();
    slot.generation = (slot.generation + 1) & kGenerationMask;
    if (slot.generation == 0)
        slot.generation = 1;
    freeSlots.push_back((handle & kIndexMask) - 1);
    return object;
}

template class HandleTable<GdiObject>;
template class HandleTable<DcData>;

// The tables live until the process ends: objects held by other statics (a
// font table, cached fonts) are deleted from their destructors at exit, after
// any table of static storage would already be gone.
HandleTable<GdiObject>& Objects() {
    static auto* table = new HandleTable<GdiObject>;
    return *table;
}

HandleTable<DcData>& Contexts() {
    static auto* table = new HandleTable<DcData>;
    return *table;
}

std::shared_ptr<GdiObject> FindObject(Hgdiobj handle, ObjectKind kind) {
    std::shared_ptr<GdiObject> object = Objects().Find(handle.value);
    if (!object || object->kind != kind)
        return nullptr;
    return object;
}

std::shared_ptr<DcData> FindDc(Hdc dc) {
    return Contexts().Find(dc.value);
}

std::shared_ptr<GdiObject> StockObject(int index) {
    static std::shared_ptr<GdiObject> stock[kDefaultBitmap + 1];
    if (index < 0 || index > kDefaultBitmap)
        return nullptr;
    std::shared_ptr<GdiObject>& slot = stock[index];
    if (slot)
        return slot;
    static constexpr COLORREF kBrushColors[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    if (index <= BLACK_BRUSH || index == NULL_BRUSH) {
        slot = std::make_shared<GdiObject>(ObjectKind::Brush);
        slot->brush.null = index == NULL_BRUSH;
        slot->brush.color = index == NULL_BRUSH ? 0 : kBrushColors[index];
    } else if (index >= WHITE_PEN && index <= NULL_PEN) {
        slot = std::make_shared<GdiObject>(ObjectKind::Pen);
        slot->pen.style = index == NULL_PEN ? PS_NULL : PS_SOLID;
        slot->pen.color = index == WHITE_PEN ? 0xFFFFFF : 0;
    } else if (index == kDefaultBitmap) {
        slot = std::make_shared<GdiObject>(ObjectKind::Bitmap);
        BitmapData& b = slot->bitmap;
        b.width = 1;
        b.height = -1;
        b.stride = 4;
        b.bitsSize = 4;
        b.bits = std::make_unique<std::uint8_t[]>(4);
        std::fill(b.bits.get(), b.bits.get() + 4, std::uint8_t(0));
    } else if (index == SYSTEM_FONT || index == DEFAULT_GUI_FONT) {
        LOGFONTW lf;
        const char16_t* face = index == SYSTEM_FONT ? u"System" : u"Tahoma";
        for (int i = 0; face[i]; ++i)
            lf.lfFaceName[i] = face[i];
        lf.lfWeight = FW_NORMAL;
        slot = MakeFontObject(lf);
    }
    if (slot) {
        slot->stock = true;
        slot->handle = Objects().Add(slot);
    }
    return slot;
}

std::shared_ptr<GdiObject> AddObject(std::shared_ptr<GdiObject> object) {
    if (!object)
        return nullptr;
    object->handle = Objects().Add(object);
    if (!object->handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return object;
}

void FillTarget(DcData& dc, const RECT& rect, std::uint32_t rgb) {
    const PixelView view = dc.Target();
    for (const RECT& c : dc.clip) {
        RECT r;
        if (!IntersectRect(&r, &rect, &c))
            continue;
        view.Fill(r, rgb);
    }
}

} // namespace plat::gfx
