// Painting: update regions, WM_PAINT, paint contexts, scrolling and the
// built-in vertical scroll bar of WS_VSCROLL windows.
//
// Every window keeps its own update region (client coordinates). WM_PAINT is
// made for it when its queue has nothing else; BeginPaint hands out a context
// clipped to what shows of the window and of the region, and validates the
// region. A window's children and the siblings above it are clipped out, so
// what paints is decided by the z-order alone. What changed on the screen is
// presented when the queue runs dry (and by UpdateWindow), never more.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/ui/Window.h"

namespace plat {

struct PAINTSTRUCT {
    Hdc hdc;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

Hdc BeginPaint(Hwnd hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(Hwnd hwnd, const PAINTSTRUCT* paint);
// A null rect means the whole client area; a null window, every window.
BOOL InvalidateRect(Hwnd hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(Hwnd hwnd, const RECT* rect);
// After BeginPaint the region is already validated: FALSE and an empty rect.
BOOL GetUpdateRect(Hwnd hwnd, RECT* rect, BOOL erase);
// Paints at once when something needs painting, and shows the result.
BOOL UpdateWindow(Hwnd hwnd);

inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;
// Moves the client pixels by (dx, dy) and, with SW_INVALIDATE, invalidates
// what the move uncovered. Returns SIMPLEREGION (2) or ERROR (0).
int ScrollWindowEx(Hwnd hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, void* updateRegion,
                   RECT* update, UINT flags);

// The system's colours (COLOR_WINDOW, COLOR_STATIC, ...), a COLORREF.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
COLORREF GetSysColor(int index);
// A brush of the colour, owned by the system (never deleted by callers).
Hbrush GetSysColorBrush(int index);

// Scroll bars
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_ENDSCROLL = 8;
inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = 0x0017;

struct SCROLLINFO {
    UINT cbSize = 28;
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

// The position is kept within nMin .. nMax - nPage + 1. Only SB_VERT of a
// WS_VSCROLL window is supported; the bar sends WM_VSCROLL when tapped and
// dragged (SB_THUMBTRACK with nTrackPos while dragging).
int SetScrollInfo(Hwnd hwnd, int bar, const SCROLLINFO* info, BOOL redraw);
BOOL GetScrollInfo(Hwnd hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(Hwnd hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(Hwnd hwnd, int bar);

} // namespace plat
