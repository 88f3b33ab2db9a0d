// "LISTBOX": a list of strings with one selected item. Taps and the up and
// down keys select; with LBS_NOTIFY the parent hears WM_COMMAND (id,
// LBN_SELCHANGE). LB_FINDSTRINGEXACT compares without regard to case and
// searches from the item after the start, wrapping round to the start.
// Without LBS_NOINTEGRALHEIGHT the box shrinks to whole rows whenever its
// size or font changes; the vertical scroll bar shows while items overflow.
#pragma once

#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace plat {

inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;

inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr LRESULT LB_ERR = -1;

inline constexpr WORD LBN_SELCHANGE = 1;

LRESULT ListBoxWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The items of a list box (for the up-down's full-list picker and tests).
std::vector<std::u16string> ListBoxItems(Hwnd hwnd);

} // namespace plat
