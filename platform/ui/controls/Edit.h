// "EDIT": a single-line text field with caret, selection and horizontal
// scrolling (typed characters from WM_CHAR, Backspace and Delete, the arrow
// keys, Home and End, the stylus), digits only with ES_NUMBER (a minus sign
// allowed in front); and a multi-line field that wraps words and scrolls
// vertically, read-only where ES_READONLY says so. Line breaks are "\n" or
// "\r\n". Backspace erases on its WM_CHAR (8), or on the key itself when the
// host sends no character for it.
#pragma once

#include "platform/ui/Window.h"

namespace plat {

inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;

inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_SCROLL = 0x00B5;
inline constexpr UINT EM_LINESCROLL = 0x00B6;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
inline constexpr UINT EM_SETREADONLY = 0x00CF;

inline constexpr WORD EN_CHANGE = 0x0300;

LRESULT EditWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace plat
