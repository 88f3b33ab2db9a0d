// "msctls_updown32": a pair of arrows that steps a position within a range,
// or, when its buddy is a list box, the list box's selection. The arrow
// toward the upper limit moves toward it, also when the lower limit is the
// larger number; the position never leaves the range (UDS_WRAP goes round to
// the other end). Every step is reported to the parent as WM_HSCROLL
// (horizontal arrows) or WM_VSCROLL with (SB_THUMBPOSITION, position) and
// the up-down's window, then SB_ENDSCROLL. With UDS_SETBUDDYINT the buddy
// shows the position as "%d"; with UDS_ARROWKEYS the buddy's arrow keys step.
// With UDS_EXPANDABLE a tap on a list-box buddy opens its items as a full
// list over the screen; a tap on one chooses it.
// With UDS_ALIGNLEFT or UDS_ALIGNRIGHT the up-down moves to that edge of the
// buddy it takes (automatic or UDM_SETBUDDY), takes the buddy's height, and
// the buddy gives up the up-down's width on that side, so that the two never
// overlap; taking the same buddy again changes nothing.
#pragma once

#include "platform/ui/Window.h"

namespace plat {

inline constexpr DWORD UDS_WRAP = 0x0001;
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
inline constexpr DWORD UDS_EXPANDABLE = 0x0200;

inline constexpr UINT UDM_SETRANGE = 0x0465; // lParam MAKELONG(upper, lower)
inline constexpr UINT UDM_GETRANGE = 0x0466;
inline constexpr UINT UDM_SETPOS = 0x0467; // lParam low word
inline constexpr UINT UDM_GETPOS = 0x0468;
inline constexpr UINT UDM_SETBUDDY = 0x0469;
inline constexpr UINT UDM_GETBUDDY = 0x046A;

LRESULT UpDownWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace plat
