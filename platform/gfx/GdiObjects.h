// Inside the graphics layer: the objects behind the handles, the pixel
// access that every drawing call goes through, and the tables that turn
// generation-checked handles into objects. Not for use outside platform/gfx.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/Surface.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace plat::gfx {

class FontInstance;

// A rectangle of pixels in any supported layout, addressed top-down.
struct PixelView {
    std::uint8_t* top = nullptr; // first row on screen
    std::ptrdiff_t pitch = 0;    // bytes from a row to the one below it
    int width = 0;
    int height = 0;
    int bitCount = 32;
    const RGBQUAD* palette = nullptr;
    int paletteSize = 0;
    std::uint32_t masks[3] = {0, 0, 0}; // bit fields of 16 or 32 bits; 0 = default layout

    // True when pixels are 0x00RRGGBB words (fast paths).
    bool IsXrgb() const {
        return bitCount == 32 && (masks[0] == 0 || masks[0] == 0xFF0000) &&
               (masks[1] == 0 || masks[1] == 0xFF00) && (masks[2] == 0 || masks[2] == 0xFF);
    }
    std::uint8_t* Row(int y) const { return top + std::ptrdiff_t(y) * pitch; }
    std::uint32_t* Row32(int y) const { return reinterpret_cast<std::uint32_t*>(Row(y)); }

    std::uint32_t Get(int x, int y) const;           // 0x00RRGGBB
    void Set(int x, int y, std::uint32_t rgb) const; // nearest palette entry for indexed formats
    // Fills r (inside the view) with one colour, in any layout; XRGB rows
    // at copy speed.
    void Fill(const RECT& r, std::uint32_t rgb) const;
};

enum class ObjectKind { Font, Bitmap, Brush, Pen };

struct BitmapData {
    int width = 0;
    int height = 0; // as given: negative for top-down DIBs
    int bitCount = 32;
    DWORD compression = BI_RGB;
    std::vector<RGBQUAD> palette;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t stride = 0;
    std::unique_ptr<std::uint8_t[]> bits;
    std::size_t bitsSize = 0;
    bool dib = false;
    bool selected = false; // into a memory context

    PixelView View();
};

struct FontData {
    LOGFONTW logFont;
    std::shared_ptr<FontInstance> instance;
};

struct BrushData {
    COLORREF color = 0;
    bool null = false;
};

struct PenData {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct GdiObject {
    ObjectKind kind;
    bool stock = false;
    std::uint32_t handle = 0; // its handle while it has one
    FontData font;
    BitmapData bitmap;
    BrushData brush;
    PenData pen;
    explicit GdiObject(ObjectKind k) : kind(k) {}
};

enum class DcKind { Screen, Memory, Surface };

struct DcData {
    DcKind kind = DcKind::Memory;
    Surface* surface = nullptr;        // surface contexts (and the screen)
    std::shared_ptr<GdiObject> bitmap; // memory contexts
    std::shared_ptr<GdiObject> font;
    std::shared_ptr<GdiObject> brush;
    std::shared_ptr<GdiObject> pen;
    POINT origin;
    std::vector<RECT> clip; // target coordinates, inside the target, may be empty
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;

    PixelView Target();
    void ResetClipToTarget();
};

// Handles are an index (low 20 bits, from 1) and a generation (high 12 bits).
template<class T>
class HandleTable {
public:
    std::uint32_t Add(std::shared_ptr<T> object);
    std::shared_ptr<T> Find(std::uint32_t handle) const;
    std::shared_ptr<T> Remove(std::uint32_t handle);

private:
    struct Slot {
        std::shared_ptr<T> object;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
};

HandleTable<GdiObject>& Objects();
HandleTable<DcData>& Contexts();

// The object behind a handle when it is of the kind asked for.
std::shared_ptr<GdiObject> FindObject(Hgdiobj handle, ObjectKind kind);
std::shared_ptr<DcData> FindDc(Hdc dc);

// The 1x1 bitmap of a new memory context (not one of GetStockObject's).
inline constexpr int kDefaultBitmap = 32;

// Stock objects live for the process and have handles from the first call.
std::shared_ptr<GdiObject> StockObject(int index);
// A new object entered in the table; null (ERROR_NOT_ENOUGH_MEMORY) when it is full.
std::shared_ptr<GdiObject> AddObject(std::shared_ptr<GdiObject> object);

// Fills `rect` (target coordinates) within the context's clip.
void FillTarget(DcData& dc, const RECT& rect, std::uint32_t rgb);

} // namespace plat::gfx
