// The menu bar along the bottom of the screen, built from a menu bar
// resource (SHCreateMenuBar): a row of labelled buttons, each sending its
// command to the screen, or dropping down a sub-menu of the resource's
// menu. Button states, commands and labels change through the toolbar's
// button-information messages; tooltips are kept; the Back key can be
// taken over by the screen (SHCMBM_OVERRIDEKEY).
//
// The bar is a top-level window owned by its screen, so it stays above it
// and goes with it; a tap on it never keeps the activation. While the
// screen is disabled (a modal box over it) the bar ignores taps.
#pragma once

#include "platform/Types.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace plat {

struct SHMENUBARINFO {
    DWORD cbSize = 36;
    Hwnd hwndParent;
    DWORD dwFlags = 0;
    UINT nToolBarId = 0;
    Hinstance hInstRes;
    int nBmpId = 0;
    int cBmpImages = 0;
    Hwnd hwndMB; // out
    COLORREF clrBk = 0;
};
inline constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
inline constexpr DWORD SHCMBF_HIDDEN = 0x0002;

// FALSE (hwndMB null) when the resource is missing or malformed, or the
// owner is not a window.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// The menu bar of a screen, or null.
Hwnd SHFindMenuBar(Hwnd screen);

// Toolbar messages the bar answers.
inline constexpr UINT TB_BUTTONCOUNT = 0x0418;
inline constexpr UINT TB_GETRECT = 0x0433; // wParam command, lParam RECT* (bar client)
inline constexpr UINT TB_GETBUTTONINFO = 0x043F;
inline constexpr UINT TB_SETBUTTONINFO = 0x0440;
inline constexpr UINT TB_SETTOOLTIPS = 0x0451; // wParam count, lParam const char16_t* const*
// Menu bar messages.
inline constexpr UINT SHCMBM_GETSUBMENU = 0x0591;  // lParam command -> the drop-down's Hmenu value
inline constexpr UINT SHCMBM_OVERRIDEKEY = 0x0593; // wParam key, lParam MAKELPARAM(mask, values)
inline constexpr WORD SHMBOF_NODEFAULT = 0x0001;
inline constexpr WORD SHMBOF_NOTIFY = 0x0002;

inline constexpr DWORD TBIF_IMAGE = 0x0001;
inline constexpr DWORD TBIF_TEXT = 0x0002;
inline constexpr DWORD TBIF_STATE = 0x0004;
inline constexpr DWORD TBIF_STYLE = 0x0008;
inline constexpr DWORD TBIF_LPARAM = 0x0010;
inline constexpr DWORD TBIF_COMMAND = 0x0020;

inline constexpr BYTE TBSTATE_ENABLED = 0x04;
inline constexpr BYTE TBSTATE_HIDDEN = 0x08;
inline constexpr BYTE TBSTATE_INDETERMINATE = 0x10; // shown greyed
inline constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
inline constexpr BYTE TBSTYLE_AUTOSIZE = 0x10;

struct TBBUTTONINFOW {
    UINT cbSize = 0;
    DWORD dwMask = 0;
    int idCommand = 0;
    int iImage = 0;
    BYTE fsState = 0;
    BYTE fsStyle = 0;
    WORD cx = 0;
    std::uintptr_t lParam = 0; // the drop-down's menu handle value
    char16_t* pszText = nullptr;
    int cchText = 0;
};

// Where a visible button with the command shows (screen coordinates).
bool GetMenuBarButtonRect(Hwnd bar, UINT command, RECT* screen);
// The tooltip texts handed to a bar (empty strings for none).
std::vector<std::u16string> GetMenuBarTooltips(Hwnd bar);

inline constexpr std::u16string_view kMenuBarClass = u"HLMenuBar";

} // namespace plat
