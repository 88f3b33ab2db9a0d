// Visibility, showing and hiding, moving, sizing and z-order changes of
// windows; their rectangles and conversions between coordinates.
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace plat {

using ui::Activate;
using ui::InvalidateTree;
using ui::NextActive;
using ui::RemoveFrom;
using ui::S;
using ui::TakesActivation;
using ui::Visible;
using ui::WindowRecord;
using ui::WindowSystem;

namespace ui {

// Marks a window and its visible descendants for a full repaint.
void InvalidateTree(Hwnd hwnd) {
    WindowRecord* w = S().Find(hwnd);
    if (!w)
        return;
    w->ncDirty = true;
    RECT client;
    GetClientRect(hwnd, &client);
    w->update.Clear();
    w->update.Add(client);
    w->erase = true;
    const std::vector<Hwnd> children = w->children;
    for (Hwnd c : children)
        InvalidateTree(c);
}

bool Visible(const WindowRecord& w) {
    return (w.style & WS_VISIBLE) != 0;
}

} // namespace ui

BOOL IsWindowVisible(Hwnd hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        WindowRecord* w = S().Find(hwnd);
        if (!w || !Visible(*w))
            return FALSE;
        if (!(w->style & WS_CHILD))
            return TRUE;
        hwnd = w->parent;
    }
    return FALSE;
}

BOOL ShowWindow(Hwnd hwnd, int command) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const bool was = Visible(*w);
    const bool topLevel = !(w->style & WS_CHILD);
    if (command == SW_HIDE || command == SW_MINIMIZE) {
        if (!was)
            return FALSE;
        const RECT screen = s.ScreenRect(*w);
        const bool shown = IsWindowVisible(hwnd) != 0;
        w->style &= ~WS_VISIBLE;
        ui::Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (shown)
            s.ExposeScreen(screen);
        if (topLevel && s.active == hwnd) {
            const Hwnd next = NextActive(hwnd);
            Activate(next, WA_ACTIVE);
        }
        return TRUE;
    }
    if (w->destroying)
        return was;
    if (!was) {
        w->style |= WS_VISIBLE;
        ui::Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
        InvalidateTree(hwnd);
    }
    if (topLevel && s.Find(hwnd)) {
        WindowRecord* shownRecord = s.Find(hwnd);
        if ((command == SW_SHOW || command == SW_SHOWNORMAL) && !(shownRecord->style & WS_DISABLED) &&
            TakesActivation(*shownRecord))
            Activate(hwnd, WA_ACTIVE);
        else if (!was)
            s.RaiseTopLevel(hwnd);
    }
    return was ? TRUE : FALSE;
}

BOOL SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const RECT oldScreen = s.ScreenRect(*w);
    const bool shown = IsWindowVisible(hwnd) != 0;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        const int width = r.right - r.left, height = r.bottom - r.top;
        r = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, cx);
        r.bottom = r.top + std::max(0, cy);
    }
    UINT sent = flags;
    if (r.left == w->rect.left && r.top == w->rect.top)
        sent |= SWP_NOMOVE;
    if (r.right - r.left == w->rect.right - w->rect.left && r.bottom - r.top == w->rect.bottom - w->rect.top)
        sent |= SWP_NOSIZE;
    w->rect = r;
    bool zChanged = false;
    if (!(flags & SWP_NOZORDER)) {
        std::vector<Hwnd>* list = &s.topLevels;
        if (w->style & WS_CHILD) {
            WindowRecord* p = s.Find(w->parent);
            list = p ? &p->children : nullptr;
        }
        if (list) {
            const std::vector<Hwnd> before = *list;
            const bool topLevel = !(w->style & WS_CHILD);
            if (topLevel && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
                if (insertAfter == HWND_TOPMOST)
                    w->exStyle |= WS_EX_TOPMOST;
                else
                    w->exStyle &= ~WS_EX_TOPMOST;
                s.RaiseTopLevel(hwnd); // the front of its band
            } else if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                // Children have no bands.
            } else if (insertAfter == HWND_BOTTOM) {
                RemoveFrom(*list, hwnd);
                list->push_back(hwnd);
            } else if (insertAfter == HWND_TOP) {
                if (w->style & WS_CHILD) {
                    RemoveFrom(*list, hwnd);
                    list->insert(list->begin(), hwnd);
                } else {
                    s.RaiseTopLevel(hwnd);
                }
            } else if (s.Find(insertAfter)) {
                RemoveFrom(*list, hwnd);
                auto it = std::find(list->begin(), list->end(), insertAfter);
                list->insert(it == list->end() ? list->end() : it + 1, hwnd);
            }
            if (topLevel)
                s.PartitionBands();
            zChanged = before != *list;
        }
    }
    const bool geometry = !((sent & SWP_NOMOVE) && (sent & SWP_NOSIZE));
    if (shown && (geometry || zChanged)) {
        s.ExposeScreen(oldScreen);
        if (!(flags & SWP_NOREDRAW))
            InvalidateTree(hwnd);
    }
    WINDOWPOS wp;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    wp.x = r.left;
    wp.y = r.top;
    wp.cx = r.right - r.left;
    wp.cy = r.bottom - r.top;
    wp.flags = sent;
    ui::Send(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(Hwnd hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, Hwnd(), x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL GetClientRect(Hwnd hwnd, RECT* rect) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !rect)
        return FALSE;
    const RECT c = S().ClientInWindow(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL GetWindowRect(Hwnd hwnd, RECT* rect) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = S().ScreenRect(*w);
    return TRUE;
}

BOOL ClientToScreen(Hwnd hwnd, POINT* point) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !point)
        return FALSE;
    const RECT c = S().ClientScreenRect(*w);
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

BOOL ScreenToClient(Hwnd hwnd, POINT* point) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !point)
        return FALSE;
    const RECT c = S().ClientScreenRect(*w);
    point->x -= c.left;
    point->y -= c.top;
    return TRUE;
}

int MapWindowPoints(Hwnd from, Hwnd to, POINT* points, UINT count) {
    POINT delta;
    if (from && !ClientToScreen(from, &delta))
        return 0;
    POINT back;
    if (to && !ClientToScreen(to, &back))
        return 0;
    const int dx = delta.x - back.x, dy = delta.y - back.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(WORD(dx), WORD(dy));
}

} // namespace plat
