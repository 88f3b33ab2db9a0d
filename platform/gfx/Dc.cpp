#include "platform/gfx/Dc.h"

#include "platform/gfx/GdiObjects.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace plat {

using namespace gfx;

namespace {

WindowDcProvider& Provider() {
    static WindowDcProvider provider;
    return provider;
}

Surface*& ScreenSurface() {
    static Surface* surface = nullptr;
    return surface;
}

Surface& PrivateScreen() {
    static Surface surface = [] {
        Surface s;
        s.Create(1, 1);
        return s;
    }();
    return surface;
}

Hdc AddDc(std::shared_ptr<DcData> dc) {
    dc->font = StockObject(SYSTEM_FONT);
    dc->brush = StockObject(WHITE_BRUSH);
    dc->pen = StockObject(BLACK_PEN);
    const std::uint32_t handle = Contexts().Add(std::move(dc));
    if (!handle)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return Hdc(handle);
}

std::shared_ptr<GdiObject>& SlotFor(DcData& dc, ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Font:
        return dc.font;
    case ObjectKind::Bitmap:
        return dc.bitmap;
    case ObjectKind::Brush:
        return dc.brush;
    case ObjectKind::Pen:
    default:
        return dc.pen;
    }
}

Hgdiobj HandleOf(const std::shared_ptr<GdiObject>& object) {
    return Hgdiobj(object ? object->handle : 0);
}

} // namespace

WindowDcProvider SetWindowDcProvider(WindowDcProvider provider) {
    std::swap(Provider(), provider);
    return provider;
}

void SetScreenSurface(Surface* surface) {
    ScreenSurface() = surface;
}

Hdc GetDC(Hwnd hwnd) {
    if (hwnd) {
        if (!Provider()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return Hdc();
        }
        return Provider()(hwnd, WindowDcKind::Client);
    }
    auto dc = std::make_shared<DcData>();
    dc->kind = DcKind::Screen;
    dc->surface = ScreenSurface() ? ScreenSurface() : &PrivateScreen();
    dc->ResetClipToTarget();
    return AddDc(std::move(dc));
}

Hdc GetWindowDC(Hwnd hwnd) {
    if (hwnd) {
        if (!Provider()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return Hdc();
        }
        return Provider()(hwnd, WindowDcKind::Window);
    }
    return GetDC(hwnd);
}

int ReleaseDC(Hwnd, Hdc dc) {
    return DeleteDC(dc) ? 1 : 0;
}

Hdc CreateSurfaceDC(Surface& surface, POINT origin, const std::vector<RECT>& clip) {
    auto dc = std::make_shared<DcData>();
    dc->kind = DcKind::Surface;
    dc->surface = &surface;
    dc->origin = origin;
    const RECT bounds{0, 0, surface.Width(), surface.Height()};
    for (const RECT& r : clip) {
        RECT inside;
        if (IntersectRect(&inside, &r, &bounds))
            dc->clip.push_back(inside);
    }
    return AddDc(std::move(dc));
}

Hdc CreateCompatibleDC(Hdc dc) {
    if (dc && !FindDc(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Hdc();
    }
    auto memory = std::make_shared<DcData>();
    memory->kind = DcKind::Memory;
    memory->bitmap = StockObject(kDefaultBitmap);
    memory->ResetClipToTarget();
    return AddDc(std::move(memory));
}

BOOL DeleteDC(Hdc dc) {
    std::shared_ptr<DcData> data = Contexts().Remove(dc.value);
    if (!data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data->bitmap && !data->bitmap->stock)
        data->bitmap->bitmap.selected = false;
    return TRUE;
}

int GetDeviceCaps(Hdc dc, int index) {
    if (!FindDc(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const ScreenProfile& screen = GetScreenProfile();
    switch (index) {
    case HORZRES:
        return screen.width;
    case VERTRES:
        return screen.height;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case LOGPIXELSX:
        return screen.dpiX;
    case LOGPIXELSY:
        return screen.dpiY;
    default:
        return 0;
    }
}

Hgdiobj SelectObject(Hdc dc, Hgdiobj object) {
    std::shared_ptr<DcData> data = FindDc(dc);
    std::shared_ptr<GdiObject> obj = Objects().Find(object.value);
    if (!data || !obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return Hgdiobj();
    }
    std::shared_ptr<GdiObject>& slot = SlotFor(*data, obj->kind);
    if (obj->kind == ObjectKind::Bitmap) {
        if (data->kind != DcKind::Memory || (obj->bitmap.selected && slot != obj)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return Hgdiobj();
        }
        if (slot && !slot->stock)
            slot->bitmap.selected = false;
        if (!obj->stock)
            obj->bitmap.selected = true;
    }
    const Hgdiobj previous = HandleOf(slot);
    slot = obj;
    if (obj->kind == ObjectKind::Bitmap)
        data->ResetClipToTarget();
    return previous;
}

BOOL DeleteObject(Hgdiobj object) {
    std::shared_ptr<GdiObject> obj = Objects().Find(object.value);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (obj->stock)
        return TRUE;
    Objects().Remove(object.value);
    obj->handle = 0;
    return TRUE;
}

bool IsValidObject(Hgdiobj object) {
    return bool(Objects().Find(object.value));
}

int GetObjectW(Hgdiobj object, int size, void* buffer) {
    std::shared_ptr<GdiObject> obj = Objects().Find(object.value);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto give = [&](const auto& record) -> int {
        const int needed = int(sizeof record);
        if (!buffer)
            return needed;
        if (size < needed) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::memcpy(buffer, &record, sizeof record);
        return needed;
    };
    switch (obj->kind) {
    case ObjectKind::Font:
        return give(obj->font.logFont);
    case ObjectKind::Bitmap: {
        const BitmapData& b = obj->bitmap;
        BITMAP bm;
        bm.bmWidth = b.width;
        bm.bmHeight = b.height;
        bm.bmWidthBytes = LONG(b.stride);
        bm.bmBitsPixel = WORD(b.bitCount);
        bm.bmBits = b.dib ? b.bits.get() : nullptr;
        return give(bm);
    }
    case ObjectKind::Brush: {
        LOGBRUSH lb;
        lb.lbStyle = obj->brush.null ? 1 : 0;
        lb.lbColor = obj->brush.color;
        return give(lb);
    }
    case ObjectKind::Pen:
    default: {
        LOGPEN lp;
        lp.lopnStyle = UINT(obj->pen.style);
        lp.lopnWidth = POINT{obj->pen.width, 0};
        lp.lopnColor = obj->pen.color;
        return give(lp);
    }
    }
}

Hgdiobj GetStockObject(int index) {
    if (index == kDefaultBitmap)
        return Hgdiobj();
    return HandleOf(StockObject(index));
}

COLORREF SetTextColor(Hdc dc, COLORREF color) {
    auto data = FindDc(dc);
    if (!data)
        return CLR_INVALID;
    return std::exchange(data->textColor, color & 0xFFFFFF);
}

COLORREF GetTextColor(Hdc dc) {
    auto data = FindDc(dc);
    return data ? data->textColor : CLR_INVALID;
}

COLORREF SetBkColor(Hdc dc, COLORREF color) {
    auto data = FindDc(dc);
    if (!data)
        return CLR_INVALID;
    return std::exchange(data->bkColor, color & 0xFFFFFF);
}

COLORREF GetBkColor(Hdc dc) {
    auto data = FindDc(dc);
    return data ? data->bkColor : CLR_INVALID;
}

int SetBkMode(Hdc dc, int mode) {
    auto data = FindDc(dc);
    if (!data || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(data->bkMode, mode);
}

int GetBkMode(Hdc dc) {
    auto data = FindDc(dc);
    return data ? data->bkMode : 0;
}

int GetClipBox(Hdc dc, RECT* rect) {
    auto data = FindDc(dc);
    if (!data || !rect)
        return ERROR_REGION;
    RECT box{};
    for (const RECT& r : data->clip)
        UnionRect(&box, &box, &r);
    OffsetRect(&box, -data->origin.x, -data->origin.y);
    *rect = data->clip.empty() ? RECT{} : box;
    if (data->clip.empty())
        return NULLREGION;
    return data->clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int IntersectClipRect(Hdc dc, int left, int top, int right, int bottom) {
    auto data = FindDc(dc);
    if (!data)
        return ERROR_REGION;
    RECT limit{left, top, right, bottom};
    OffsetRect(&limit, data->origin.x, data->origin.y);
    std::vector<RECT> narrowed;
    for (const RECT& r : data->clip) {
        RECT inside;
        if (IntersectRect(&inside, &r, &limit))
            narrowed.push_back(inside);
    }
    data->clip = std::move(narrowed);
    if (data->clip.empty())
        return NULLREGION;
    return data->clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace plat
