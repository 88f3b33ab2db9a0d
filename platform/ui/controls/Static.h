// "STATIC": text (left and word-wrapped, centred, right, on one line without
// wrapping), bordered separators and bitmaps (top-left, or centred with
// SS_CENTERIMAGE). With SS_NOTIFY a tap is reported to the parent as
// WM_COMMAND (id, STN_CLICKED) and the static takes the stylus; without it
// the stylus passes through to what lies below.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/ui/Window.h"

namespace plat {

inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr DWORD SS_BITMAP = 0x000E;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOPREFIX = 0x0080;
// SS_NOTIFY (0x100) is in Window.h: the window manager looks at it.
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
// Text that does not fit ends with an ellipsis instead of being cut.
inline constexpr DWORD SS_ENDELLIPSIS = 0x4000;

inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr WPARAM IMAGE_BITMAP = 0;
inline constexpr WORD STN_CLICKED = 0;

LRESULT StaticWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace plat
