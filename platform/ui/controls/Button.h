// "BUTTON": push buttons and check boxes. A tap (down and up inside) or the
// Space key presses it: an automatic check box toggles, then the parent gets
// WM_COMMAND (id, BN_CLICKED).
#pragma once

#include "platform/ui/Window.h"

namespace plat {

inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_TYPEMASK = 0x000F;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr WORD BN_CLICKED = 0;

LRESULT ButtonWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace plat
