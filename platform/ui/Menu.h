// Pop-up menus: items with text, command ids, grey, checked and separator
// states, and TrackPopupMenuEx, which runs a modal pop-up (keys and stylus)
// and sends the choice afterwards as a posted WM_COMMAND to the owner.
#pragma once

#include "platform/ui/Window.h"

#include <string>
#include <string_view>

namespace plat {

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

Hmenu CreatePopupMenu();
Hmenu CreateMenu();
// `idOrSubmenu` is a command id, or with MF_POPUP the sub-menu's handle value.
BOOL AppendMenuW(Hmenu menu, UINT flags, std::uintptr_t idOrSubmenu, const char16_t* text);
BOOL DeleteMenu(Hmenu menu, UINT position, UINT flags);
// The previous MF_CHECKED / MF_GRAYED state, or -1 when there is no such item.
DWORD CheckMenuItem(Hmenu menu, UINT item, UINT flags);
BOOL EnableMenuItem(Hmenu menu, UINT item, UINT flags);
BOOL DestroyMenu(Hmenu menu);
BOOL IsMenu(Hmenu menu);
Hmenu GetSubMenu(Hmenu menu, int position);
int GetMenuItemCount(Hmenu menu);
UINT GetMenuItemID(Hmenu menu, int position); // -1 for a sub-menu or none
UINT GetMenuState(Hmenu menu, UINT item, UINT flags);
std::u16string GetMenuStringW(Hmenu menu, UINT item, UINT flags);

// Modal. Returns TRUE (with TPM_RETURNCMD: the command, 0 for none).
// A dismissal without a choice sends nothing.
BOOL TrackPopupMenuEx(Hmenu menu, UINT flags, int x, int y, Hwnd owner, void* params);

// The menu being tracked now, and where one of its items shows on screen.
Hmenu GetTrackedMenu();
bool GetTrackedItemRect(int position, RECT* screen);

} // namespace plat
