#include "platform/ui/Paint.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/LastError.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace plat {

using ui::S;
using ui::WindowRecord;
using ui::WindowSystem;

namespace {

struct ScreenState {
    Surface surface;
    ScreenProfile profile{0, 0, 0, 0};
};

ScreenState& Screen() {
    static ScreenState state;
    return state;
}

Hdc MakeWindowDc(Hwnd hwnd, bool clientOnly, const ui::Region* limit) {
    WindowRecord* w = S().Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return Hdc();
    }
    Surface& surface = ui::ScreenSurface();
    ui::Region clip = S().VisibleRegion(hwnd, clientOnly);
    if (limit)
        clip.Intersect(*limit);
    const RECT origin = clientOnly ? S().ClientScreenRect(*w) : S().ScreenRect(*w);
    for (const RECT& r : clip.Rects())
        S().damage.Add(r);
    return CreateSurfaceDC(surface, POINT{origin.left, origin.top}, clip.Rects());
}

void AddUpdate(WindowRecord& w, const RECT& clientRect) {
    RECT client;
    GetClientRect(w.handle, &client);
    RECT r;
    if (ui::Intersect(&r, clientRect, client))
        w.update.Add(r);
}

} // namespace

namespace ui {

int MaxPosOf(const ScrollState& sb) {
    return std::max(sb.nMin, sb.nMax - std::max(sb.nPage, 1) + 1);
}

Surface& ScreenSurface() {
    ScreenState& st = Screen();
    const ScreenProfile& p = GetScreenProfile();
    if (st.surface.Empty() || !(st.profile == p)) {
        st.surface.Create(p.width, p.height, 0xFFFFFF);
        st.profile = p;
        SetScreenSurface(&st.surface);
        SetWindowDcProvider([](Hwnd hwnd, WindowDcKind kind) {
            return MakeWindowDc(hwnd, kind == WindowDcKind::Client, nullptr);
        });
        S().damage.Add(RECT{0, 0, p.width, p.height});
    }
    return st.surface;
}

void FillWithSysColor(Hdc dc, const RECT& rect, int index) {
    FillRect(dc, &rect, GetSysColorBrush(index));
}

Hfont SystemFont() {
    static std::map<int, Hfont> fonts;
    const int dpi = GetScreenProfile().dpiY;
    auto it = fonts.find(dpi);
    if (it != fonts.end())
        return it->second;
    LOGFONTW lf;
    lf.lfHeight = -Scale(12);
    lf.lfWeight = FW_NORMAL;
    const std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    const Hfont font = CreateFontIndirectW(lf);
    fonts[dpi] = font;
    return font;
}

RECT ScrollBarRectInWindow(const WindowRecord& w) {
    const RECT client = S().ClientInWindow(w);
    return RECT{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
}

namespace {

struct ThumbGeometry {
    int arrow = 0;    // height of each arrow button
    int trackTop = 0; // bar coordinates
    int trackBottom = 0;
    int thumbTop = 0;
    int thumbBottom = 0; // thumbTop == thumbBottom: no thumb
};

ThumbGeometry Geometry(const WindowRecord& w) {
    const RECT bar = ScrollBarRectInWindow(w);
    const int height = bar.bottom - bar.top;
    ThumbGeometry g;
    g.arrow = std::min(GetSystemMetrics(SM_CYVSCROLL), height / 2);
    g.trackTop = g.arrow;
    g.trackBottom = height - g.arrow;
    const ScrollState& sb = w.vscroll;
    const int range = sb.nMax - sb.nMin + 1;
    const int track = g.trackBottom - g.trackTop;
    if (range <= 0 || sb.nPage <= 0 || sb.nPage >= range || track <= 0)
        return g;
    const int thumb =
        std::clamp(int(std::int64_t(track) * sb.nPage / range), std::min(track, Scale(8)), track);
    const int span = MaxPosOf(sb) - sb.nMin;
    const int pos = sb.tracking ? sb.nTrackPos : sb.nPos;
    const int offset = span > 0 ? int(std::int64_t(track - thumb) * (pos - sb.nMin) / span) : 0;
    g.thumbTop = g.trackTop + offset;
    g.thumbBottom = g.thumbTop + thumb;
    return g;
}

void DrawArrow(Hdc dc, const RECT& box, bool up, COLORREF color) {
    const int cx = (box.left + box.right) / 2;
    const int size = std::max(2, (box.right - box.left) / 3);
    const int top = (box.top + box.bottom - size) / 2;
    const Hbrush brush = CreateSolidBrush(color);
    for (int i = 0; i < size; ++i) {
        const int half = up ? i : size - 1 - i;
        const RECT line{cx - half, top + i, cx + half + 1, top + i + 1};
        FillRect(dc, &line, brush);
    }
    DeleteObject(brush);
}

void PaintScrollBar(Hdc dc, const WindowRecord& w) {
    const RECT bar = ScrollBarRectInWindow(w);
    const ThumbGeometry g = Geometry(w);
    const RECT track{bar.left, bar.top, bar.right, bar.bottom};
    FillWithSysColor(dc, track, COLOR_SCROLLBAR);
    const RECT edge{bar.left, bar.top, bar.left + Scale(1), bar.bottom};
    FillWithSysColor(dc, edge, COLOR_BTNSHADOW);
    const bool enabled = g.thumbBottom > g.thumbTop;
    const COLORREF arrow = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    DrawArrow(dc, RECT{bar.left, bar.top, bar.right, bar.top + g.arrow}, true, arrow);
    DrawArrow(dc, RECT{bar.left, bar.bottom - g.arrow, bar.right, bar.bottom}, false, arrow);
    if (enabled) {
        const int inset = Scale(2);
        const RECT thumb{bar.left + inset, bar.top + g.thumbTop, bar.right - inset + Scale(1),
                         bar.top + g.thumbBottom};
        FillWithSysColor(dc, thumb, COLOR_BTNSHADOW);
    }
}

} // namespace

void PaintNonClient(Hwnd hwnd) {
    WindowRecord* w = S().Find(hwnd);
    if (!w)
        return;
    w->ncDirty = false;
    const RECT client = S().ClientInWindow(*w);
    const RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (client == whole)
        return;
    ui::Region frame(S().VisibleRegion(hwnd, false));
    const RECT cs = S().ClientScreenRect(*w);
    frame.Subtract(cs);
    if (frame.Empty())
        return;
    const RECT origin = S().ScreenRect(*w);
    for (const RECT& r : frame.Rects())
        S().damage.Add(r);
    const Hdc dc = CreateSurfaceDC(ScreenSurface(), POINT{origin.left, origin.top}, frame.Rects());
    if (!dc)
        return;
    int top = 0;
    if (w->style & WS_BORDER) {
        const int b = GetSystemMetrics(SM_CXBORDER);
        const RECT sides[4] = {{0, 0, whole.right, b},
                               {0, whole.bottom - b, whole.right, whole.bottom},
                               {0, 0, b, whole.bottom},
                               {whole.right - b, 0, whole.right, whole.bottom}};
        for (const RECT& s : sides)
            FillWithSysColor(dc, s, COLOR_WINDOWFRAME);
        top = b;
    }
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        const int inset = (w->style & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0;
        RECT caption{inset, top, whole.right - inset, top + GetSystemMetrics(SM_CYCAPTION)};
        FillWithSysColor(dc, caption, COLOR_ACTIVECAPTION);
        const Hgdiobj oldFont = SelectObject(dc, SystemFont());
        SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        SetBkMode(dc, TRANSPARENT);
        RECT text = caption;
        text.left += Scale(4);
        DrawTextW(dc, w->text.c_str(), int(w->text.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, oldFont);
    }
    if (w->style & WS_VSCROLL)
        PaintScrollBar(dc, *w);
    ReleaseDC(hwnd, dc);
}

void PresentFrame() {
    WindowSystem& s = S();
    Surface& surface = ScreenSurface();
    if (s.damage.Empty())
        return;
    std::vector<RECT> changed = s.damage.Rects();
    s.damage.Clear();
    if (s.display) {
        const FrameView frame{surface.Data(), surface.Width(), surface.Height(), surface.Width()};
        s.display->Present(frame, changed);
    }
}

void ScrollBarStylus(Hwnd hwnd, InputEvent::Kind kind, POINT screen) {
    WindowRecord* w = S().Find(hwnd);
    if (!w || !(w->style & WS_VSCROLL))
        return;
    const RECT wr = S().ScreenRect(*w);
    const RECT bar = Offset(ScrollBarRectInWindow(*w), wr.left, wr.top);
    const int y = screen.y - bar.top;
    const ThumbGeometry g = Geometry(*w);
    static int dragAnchor = 0;
    static int dragStartPos = 0;
    auto send = [&](WORD code, int pos) { Send(hwnd, WM_VSCROLL, MAKEWPARAM(code, WORD(pos)), 0); };
    ScrollState& sb = w->vscroll;
    switch (kind) {
    case InputEvent::Kind::StylusDown:
        if (g.thumbBottom <= g.thumbTop)
            return; // nothing to scroll
        if (y < g.arrow) {
            send(SB_LINEUP, 0);
        } else if (y >= g.trackBottom) {
            send(SB_LINEDOWN, 0);
        } else if (y < g.thumbTop) {
            send(SB_PAGEUP, 0);
        } else if (y >= g.thumbBottom) {
            send(SB_PAGEDOWN, 0);
        } else {
            sb.tracking = true;
            sb.nTrackPos = sb.nPos;
            dragAnchor = y;
            dragStartPos = sb.nPos;
        }
        return;
    case InputEvent::Kind::StylusMove: {
        if (!sb.tracking)
            return;
        const int track = (g.trackBottom - g.trackTop) - (g.thumbBottom - g.thumbTop);
        const int span = MaxPosOf(sb) - sb.nMin;
        const int pos = track > 0 ? dragStartPos + int(std::int64_t(y - dragAnchor) * span / track) : sb.nPos;
        sb.nTrackPos = std::clamp(pos, sb.nMin, MaxPosOf(sb));
        w->ncDirty = true;
        send(SB_THUMBTRACK, sb.nTrackPos);
        return;
    }
    case InputEvent::Kind::StylusUp:
        if (sb.tracking) {
            sb.tracking = false;
            w->ncDirty = true;
            send(SB_THUMBPOSITION, sb.nTrackPos);
        }
        if ((w = S().Find(hwnd)) != nullptr)
            send(SB_ENDSCROLL, 0);
        return;
    default:
        return;
    }
}

} // namespace ui

FrameView GetFrame() {
    Surface& s = ui::ScreenSurface();
    return FrameView{s.Data(), s.Width(), s.Height(), s.Width()};
}

namespace {

std::vector<std::function<void()>>& ScreenChangeListeners() {
    static std::vector<std::function<void()>> listeners;
    return listeners;
}

} // namespace

void AddScreenChangeListener(std::function<void()> listener) {
    if (listener)
        ScreenChangeListeners().push_back(std::move(listener));
}

void ResizeScreen(int width, int height) {
    const ScreenProfile before = GetScreenProfile();
    SetScreenSize(width, height);
    const ScreenProfile after = GetScreenProfile();
    if (after == before)
        return;
    ui::ScreenSurface(); // made anew at the new size, all of it to be shown
    S().ExposeScreen(RECT{0, 0, after.width, after.height});
    const std::vector<std::function<void()>> listeners = ScreenChangeListeners();
    for (const auto& listener : listeners)
        listener();
    const std::vector<Hwnd> tops = S().topLevels;
    for (Hwnd t : tops) {
        if (S().Find(t))
            ui::Send(t, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
    }
}

COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_SCROLLBAR:
        return RGB(232, 232, 232);
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT:
        return RGB(16, 92, 180);
    case COLOR_WINDOWFRAME:
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT:
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT:
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(224, 224, 224);
    case COLOR_BTNSHADOW:
        return RGB(128, 128, 128);
    case COLOR_GRAYTEXT:
        return RGB(150, 150, 150);
    case COLOR_MENU:
    case COLOR_WINDOW:
    case COLOR_STATIC:
    default:
        return RGB(255, 255, 255);
    }
}

Hbrush GetSysColorBrush(int index) {
    static std::map<int, Hbrush> brushes;
    auto it = brushes.find(index);
    if (it != brushes.end() && IsValidObject(it->second))
        return it->second;
    const Hbrush b = CreateSolidBrush(GetSysColor(index));
    brushes[index] = b;
    return b;
}

Hdc BeginPaint(Hwnd hwnd, PAINTSTRUCT* paint) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !paint)
        return Hdc();
    if (w->ncDirty)
        ui::PaintNonClient(hwnd);
    w = S().Find(hwnd);
    ui::Region update = w->update;
    w->update.Clear();
    const bool erase = w->erase;
    w->erase = false;
    const RECT origin = S().ClientScreenRect(*w);
    ui::Region limit = update;
    limit.Offset(origin.left, origin.top);
    const Hdc dc = MakeWindowDc(hwnd, true, &limit);
    paint->hdc = dc;
    paint->rcPaint = update.Bounds();
    paint->fErase = TRUE;
    if (dc && erase)
        paint->fErase = ui::Send(hwnd, WM_ERASEBKGND, WPARAM(dc.value), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(Hwnd hwnd, const PAINTSTRUCT* paint) {
    if (!paint || !paint->hdc)
        return FALSE;
    ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

BOOL InvalidateRect(Hwnd hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        for (auto& slot : S().slots) {
            if (slot.record)
                InvalidateRect(slot.record->handle, nullptr, erase);
        }
        return TRUE;
    }
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    AddUpdate(*w, rect ? *rect : client);
    if (erase)
        w->erase = true;
    return TRUE;
}

BOOL ValidateRect(Hwnd hwnd, const RECT* rect) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return FALSE;
    if (rect)
        w->update.Subtract(*rect);
    else
        w->update.Clear();
    return TRUE;
}

BOOL GetUpdateRect(Hwnd hwnd, RECT* rect, BOOL) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const RECT b = w->update.Bounds();
    if (rect)
        *rect = b;
    return ui::Empty(b) ? FALSE : TRUE;
}

BOOL UpdateWindow(Hwnd hwnd) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return FALSE;
    if (w->ncDirty && IsWindowVisible(hwnd))
        ui::PaintNonClient(hwnd);
    w = S().Find(hwnd);
    if (w && !w->update.Empty() && IsWindowVisible(hwnd))
        ui::Send(hwnd, WM_PAINT, 0, 0);
    ui::PresentFrame();
    return TRUE;
}

int ScrollWindowEx(Hwnd hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, void*, RECT* update,
                   UINT flags) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return 0;
    RECT area;
    GetClientRect(hwnd, &area);
    if (scroll)
        ui::Intersect(&area, area, *scroll);
    if (clip)
        ui::Intersect(&area, area, *clip);
    const RECT origin = S().ClientScreenRect(*w);
    // Pixels move only where both their old and their new place show.
    ui::Region visible = S().VisibleRegion(hwnd, true);
    visible.Offset(-origin.left, -origin.top);
    visible.Intersect(area);
    ui::Region valid = visible;
    ui::Region shifted = visible;
    shifted.Offset(dx, dy);
    valid.Intersect(shifted);
    Surface& surface = ui::ScreenSurface();
    const RECT screen{0, 0, surface.Width(), surface.Height()};
    const RECT moved =
        valid.Rects().size() == 1 ? ui::Offset(valid.Rects()[0], origin.left, origin.top) : RECT{};
    const RECT source = ui::Offset(moved, 0, -dy);
    RECT inside;
    if (valid.Rects().size() == 1 && dx == 0 && ui::Intersect(&inside, moved, screen) && inside == moved &&
        ui::Intersect(&inside, source, screen) && inside == source) {
        // One rectangle moved straight up or down, as the content view
        // scrolls: rows in the order that never reads one already written.
        const std::size_t bytes = std::size_t(moved.right - moved.left) * 4;
        auto copyRow = [&](int y) {
            std::memmove(surface.Row(y) + moved.left, surface.Row(y - dy) + moved.left, bytes);
        };
        if (dy > 0) {
            for (int y = moved.bottom - 1; y >= moved.top; --y)
                copyRow(y);
        } else {
            for (int y = moved.top; y < moved.bottom; ++y)
                copyRow(y);
        }
        S().damage.Add(moved);
    } else if (!valid.Empty()) {
        const RECT b = valid.Bounds();
        // Copy through a snapshot so that overlapping rectangles read the
        // pixels as they were before the move.
        const int bw = b.right - b.left, bh = b.bottom - b.top;
        std::vector<std::uint32_t> snapshot(std::size_t(bw) * std::size_t(bh));
        for (int y = 0; y < bh; ++y) {
            const int sy = origin.top + b.top + y - dy;
            for (int x = 0; x < bw; ++x) {
                const int sx = origin.left + b.left + x - dx;
                snapshot[std::size_t(y) * bw + x] = surface.Pixel(sx, sy);
            }
        }
        for (const RECT& r : valid.Rects()) {
            for (int y = r.top; y < r.bottom; ++y) {
                const int ty = origin.top + y;
                if (ty < 0 || ty >= surface.Height())
                    continue;
                std::uint32_t* row = surface.Row(ty);
                for (int x = r.left; x < r.right; ++x) {
                    const int tx = origin.left + x;
                    if (tx >= 0 && tx < surface.Width())
                        row[tx] = snapshot[std::size_t(y - b.top) * bw + (x - b.left)];
                }
            }
            S().damage.Add(ui::Offset(r, origin.left, origin.top));
        }
    }
    // The update region moves with the pixels.
    w->update.Offset(dx, dy);
    RECT client;
    GetClientRect(hwnd, &client);
    w->update.Intersect(client);
    ui::Region uncovered(area);
    for (const RECT& r : valid.Rects())
        uncovered.Subtract(r);
    if (flags & SW_INVALIDATE) {
        for (const RECT& r : uncovered.Rects())
            w->update.Add(r);
        if (flags & SW_ERASE)
            w->erase = true;
    }
    if (update)
        *update = uncovered.Bounds();
    return 2;
}

int SetScrollInfo(Hwnd hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !info || bar != SB_VERT)
        return 0;
    ui::ScrollState& sb = w->vscroll;
    if (info->fMask & SIF_RANGE) {
        sb.nMin = info->nMin;
        sb.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE)
        sb.nPage = int(std::min<UINT>(info->nPage, 0x7FFFFFFF));
    if (info->fMask & SIF_POS)
        sb.nPos = info->nPos;
    sb.nPos = std::clamp(sb.nPos, sb.nMin, ui::MaxPosOf(sb));
    if (redraw)
        w->ncDirty = true;
    return sb.nPos;
}

BOOL GetScrollInfo(Hwnd hwnd, int bar, SCROLLINFO* info) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !info || bar != SB_VERT)
        return FALSE;
    const ui::ScrollState& sb = w->vscroll;
    if (info->fMask & SIF_RANGE) {
        info->nMin = sb.nMin;
        info->nMax = sb.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = UINT(sb.nPage);
    if (info->fMask & SIF_POS)
        info->nPos = sb.nPos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = sb.tracking ? sb.nTrackPos : sb.nPos;
    return TRUE;
}

int SetScrollPos(Hwnd hwnd, int bar, int pos, BOOL redraw) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || bar != SB_VERT)
        return 0;
    const int old = w->vscroll.nPos;
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(Hwnd hwnd, int bar) {
    WindowRecord* w = S().FindOrFail(hwnd);
    return w && bar == SB_VERT ? w->vscroll.nPos : 0;
}

} // namespace plat
