// The Pocket PC shell as our own chrome: a title bar along the top that
// shows the current screen's title with "ok" or a close button, a menu bar
// along the bottom (MenuBar.h), full-screen sizing between the two, the
// Back key, and the step aside that takes the place of the desktop window.
//
// A screen joins the chrome through SHCreateMenuBar or SHInitDialog; from
// then on the shell follows its activation, text, visibility and end by
// subclassing its window. The current screen is the most recently
// activated visible one of those; the title bar shows it. Nothing here
// draws into a screen's own client area.
//
// What this does not do: there is no input panel, so the activation and
// setting-change handlers only keep their record.
#pragma once

#include "platform/Types.h"
#include "platform/ui/Window.h"

#include <functional>
#include <string>
#include <vector>

namespace plat {

// Where the shell finds the program's menu bar resources, menus and label
// strings. The program installs its resources once at start; tests install
// their own. The instance handle of the shell's calls is not consulted.
struct ShellResources {
    // The 16-bit words of a menu bar resource; empty when there is none.
    std::function<std::vector<WORD>(UINT id)> menuBar;
    // A new menu whose items are the resource's sub-menus (MF_POPUP), or
    // null. The caller destroys it.
    std::function<Hmenu(UINT id)> loadMenu;
    std::function<std::u16string(UINT id)> loadString;
    // The host window's title is the current screen's title, a dash, then
    // this ("Harbourton — Quillora"); this alone when the screen has none.
    std::u16string programName;
};
void SetShellResources(ShellResources resources);

// SHInitDialog
inline constexpr DWORD SHIDIM_FLAGS = 0x0001;
inline constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
inline constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
inline constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
inline constexpr DWORD SHIDIF_SIPDOWN = 0x0008;

struct SHINITDLGINFO {
    DWORD dwMask = 0;
    Hwnd hDlg;
    DWORD dwFlags = 0;
};

// Sizes the dialog to the work area at once (its WM_SIZE arrives before this
// returns) when asked, and makes the title bar show "ok" (IDOK) or the close
// button for it. FALSE for a record without SHIDIM_FLAGS or a dead window.
BOOL SHInitDialog(const SHINITDLGINFO* info);

struct SHACTIVATEINFO {
    DWORD cbSize = 12;
    Hwnd hwndLastFocus;
    UINT fSipUp = 0;
};
// Without an input panel these keep the last focus and change nothing else;
// FALSE for a record of the wrong size.
BOOL SHHandleWMActivate(Hwnd hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(Hwnd hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

// The close button's gesture: WM_WINDOWPOSCHANGED to the screen with this
// record's flags and a non-null insert-after window.
inline constexpr UINT kCloseButtonFlags = 0x60000013;

// The screen whose title the title bar shows, or null.
Hwnd ShellCurrentScreen();

enum class TitleButton { None, Ok, Close };
// Which button the title bar shows now and where (screen coordinates).
TitleButton GetTitleBarButton(RECT* screen);
// The title bar window (made with the first screen), or null.
Hwnd GetTitleBarWindow();

// The Back key. On its release the active window is posted WM_HOTKEY
// (kBackHotKeyId, MAKELPARAM(MOD_KEYUP, VK_TBACK)); a screen whose menu bar
// overrides the key (SHCMBM_OVERRIDEKEY with SHMBOF_NODEFAULT) does not see
// the key itself, only that hot key (with SHMBOF_NOTIFY).
inline constexpr WPARAM kBackHotKeyId = 2;
inline constexpr WORD MOD_KEYUP = 0x1000;
// Hands the Back key to the focused control as an erase (VK_BACK and the
// backspace character), which is what a text box does with it.
BOOL SHSendBackToFocusWindow(UINT message, WPARAM wParam, LPARAM lParam);

// Shell export 69, called when a chooser opens: nothing to do here; the
// calls are counted for tests.
BOOL SHChooserOpened(Hwnd list, DWORD flags);
int ChooserOpenedCalls();

// In place of bringing the desktop window ("DesktopExplorerWindow") to the
// front: the program goes to the background and keeps running. The next
// SetForegroundWindow brings it back.
void StepAsideForDesktop();
inline constexpr std::u16string_view kDesktopWindowClass = u"DesktopExplorerWindow";

// Forgets every screen and chrome window (tests, between runs of the tool).
void ResetShell();

} // namespace plat
