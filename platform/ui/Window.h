// Windows: classes, creation and destruction, styles, the tree of parents and
// owners, z-order, visibility, position, text, focus and activation.
//
// A window handle is checked on every use: a destroyed window's handle is
// refused (the call fails, last error 1400) and never reaches a dead record.
// Top-level windows live in screen coordinates of the device; children in
// the client coordinates of their parent. Owned top-level windows stay above
// their owner and are destroyed before it. Moving or sizing a window sends
// WM_WINDOWPOSCHANGED at once, and its default processing sends WM_SIZE, so a
// caller sees the new layout as soon as the call returns.
#pragma once

#include "platform/Types.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/ui/Messages.h"

#include <string>
#include <string_view>

namespace plat {

using ATOM = WORD;
using LONG_PTR = std::intptr_t;
using WNDPROC = LRESULT (*)(Hwnd, UINT, WPARAM, LPARAM);
using Hcursor = Handle<struct HcursorTag>;

inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;

// Class styles
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

// Window styles
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;

// Extended styles. A topmost top-level window stays in front of every
// window that is not, and so do the windows it owns. A top-level window
// that does not take activation is neither activated by a tap on it, nor by
// being shown, nor chosen when the active window goes; SetActiveWindow and
// SetFocus still activate it, as they are asked to.
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// Static control styles the window manager itself looks at.
inline constexpr DWORD SS_NOTIFY = 0x0100;

// Background of a class: a system colour index + 1, or 0 for none.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_STATIC = 25;

struct WNDCLASSW {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    Hinstance hInstance;
    Hcursor hCursor;
    std::uintptr_t hbrBackground = 0;
    const char16_t* lpszMenuName = nullptr;
    const char16_t* lpszClassName = nullptr;
};

struct CREATESTRUCTW {
    void* lpCreateParams = nullptr;
    Hinstance hInstance;
    Hmenu hMenu;
    Hwnd hwndParent;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    const char16_t* lpszName = nullptr;
    const char16_t* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct WINDOWPOS {
    Hwnd hwnd;
    Hwnd hwndInsertAfter;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;

// SetWindowPos
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline const Hwnd HWND_TOP = Hwnd(0);
inline const Hwnd HWND_BOTTOM = Hwnd(1);
// Into and out of the topmost band (values no window handle can take).
inline const Hwnd HWND_TOPMOST = Hwnd(0xFFFFFFFF);
inline const Hwnd HWND_NOTOPMOST = Hwnd(0xFFFFFFFD);

// Get/SetWindowLongW
inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_HINSTANCE = -6;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;

// WM_ACTIVATE states
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// GetWindow. GW_HWNDFIRST: the first of the window's siblings (for a
// top-level window the front-most top-level window).
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// GetSystemMetrics
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CYVSCROLL = 20;

ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(std::u16string_view className, Hinstance instance);
BOOL GetClassInfoW(Hinstance instance, std::u16string_view className, WNDCLASSW* out);
// The class name a window was created with.
std::u16string GetClassNameW(Hwnd hwnd);

// `menuOrId` is the control id of a child (as Hmenu(id)). `param` reaches
// WM_CREATE in CREATESTRUCTW::lpCreateParams.
Hwnd CreateWindowExW(DWORD exStyle, std::u16string_view className, std::u16string_view windowName,
                     DWORD style, int x, int y, int width, int height, Hwnd parent, Hmenu menuOrId,
                     Hinstance instance, void* param);
// Owned pop-ups first, then children, then the window: WM_DESTROY to each,
// then WM_NCDESTROY once the window is gone.
BOOL DestroyWindow(Hwnd hwnd);
BOOL IsWindow(Hwnd hwnd);
BOOL IsWindowVisible(Hwnd hwnd); // the window and every ancestor shown
BOOL IsWindowEnabled(Hwnd hwnd);
BOOL IsChild(Hwnd parent, Hwnd hwnd);

LRESULT DefWindowProcW(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR GetWindowLongW(Hwnd hwnd, int index);
// WS_VSCROLL set or cleared here narrows or widens the client area at once;
// WS_EX_TOPMOST set or cleared moves the window into or out of the band.
LONG_PTR SetWindowLongW(Hwnd hwnd, int index, LONG_PTR value);

Hwnd GetParent(Hwnd hwnd);       // parent of a child, owner of a top-level window
Hwnd GetAncestorRoot(Hwnd hwnd); // the top-level window holding hwnd
Hwnd GetWindow(Hwnd hwnd, UINT relation);
Hwnd GetDlgItem(Hwnd dialog, int id);
int GetDlgCtrlID(Hwnd hwnd);
// The most recently active window among hwnd's owned pop-ups (or hwnd).
Hwnd GetLastActivePopup(Hwnd hwnd);

// SW_SHOW and SW_SHOWNORMAL activate a top-level window (unless it has
// WS_EX_NOACTIVATE); hiding the active window activates the next one.
// Returns whether it was visible before.
BOOL ShowWindow(Hwnd hwnd, int command);
BOOL MoveWindow(Hwnd hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetClientRect(Hwnd hwnd, RECT* rect);
BOOL GetWindowRect(Hwnd hwnd, RECT* rect); // screen coordinates
BOOL ClientToScreen(Hwnd hwnd, POINT* point);
BOOL ScreenToClient(Hwnd hwnd, POINT* point);
// Converts from one window's client coordinates to another's (null: screen).
int MapWindowPoints(Hwnd from, Hwnd to, POINT* points, UINT count);

BOOL SetWindowTextW(Hwnd hwnd, std::u16string_view text);
// Copies at most maxCount - 1 units and a terminator; returns the units copied.
int GetWindowTextW(Hwnd hwnd, char16_t* buffer, int maxCount);
std::u16string GetWindowTextW(Hwnd hwnd);
int GetWindowTextLengthW(Hwnd hwnd);

// Focus into another top-level window activates that window first.
Hwnd SetFocus(Hwnd hwnd);
Hwnd GetFocus();
// A nested request made while an activation change is in progress (a
// window taking the activation back from its own WA_INACTIVE) is carried
// out once the change in progress has finished; a chain of such requests is
// cut after a few rounds, so activation always settles.
Hwnd SetActiveWindow(Hwnd hwnd);
Hwnd GetActiveWindow();
// The low bit set means "the window's most recently active owned pop-up".
BOOL SetForegroundWindow(Hwnd hwnd);
Hwnd GetForegroundWindow();
BOOL EnableWindow(Hwnd hwnd, BOOL enable);
// A null class or title matches any.
Hwnd FindWindowW(const char16_t* className, const char16_t* windowName);

Hwnd SetCapture(Hwnd hwnd);
BOOL ReleaseCapture();
Hwnd GetCapture();

// Key hooks see each key message (WM_KEYDOWN, WM_KEYUP, WM_CHAR) as host
// input becomes it, addressed to the window that has the focus (or the
// active window), before any loop, message filter or dialog navigation
// sees it; so a hook covers windows made at any time. The newest hook runs
// first; one that returns TRUE takes the message, which is then dropped and
// reaches no later hook. Messages that code posts or sends do not pass
// here. User-interface thread only; a hook may post, send and destroy.
using Hhook = Handle<struct HhookTag>;
using KEYHOOKPROC = BOOL (*)(const MSG& msg);
Hhook SetKeyHook(KEYHOOKPROC proc); // null for a null procedure
BOOL RemoveKeyHook(Hhook hook);     // FALSE for a hook not installed

int GetSystemMetrics(int index);
// The screen minus the shell's top bar and menu bar: where full-screen
// dialogs go.
RECT GetWorkArea();
// Heights of the shell's bars at the bottom and at the top of the screen.
int MenuBarHeight();
int TopBarHeight();

// Cursors: the arrow (32512) and the wait cursor (32514).
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_WAIT = 32514;
Hcursor LoadCursorW(Hinstance instance, int id);
Hcursor SetCursor(Hcursor cursor);
Hcursor GetCursor();

} // namespace plat
