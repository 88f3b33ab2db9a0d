// Window messages and the queue of the user-interface thread.
//
// One thread owns every window and its queue. PostMessageW may be called from
// any thread (the search worker reports that way) and wakes a GetMessageW that
// is blocked waiting for input; SendMessageW calls the receiver at once and is
// for the user-interface thread only. WM_PAINT is never queued: it is made
// when nothing else matches and a window has something to repaint.
#pragma once

#include "platform/Types.h"

namespace plat {

struct MSG {
    Hwnd hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
// WM_SETTINGCHANGE's wParam when the screen changed (size, orientation).
inline constexpr WPARAM SETTINGCHANGE_RESET = 0x3002;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_DELETEITEM = 0x002D;
inline constexpr UINT WM_VKEYTOITEM = 0x002E;
inline constexpr UINT WM_CHARTOITEM = 0x002F;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_COMPAREITEM = 0x0039;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_SYSTIMER = 0x0118;
inline constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_MOUSELAST = 0x0209;
// A desktop addition (the device has no wheel, and its mouse range ends
// before it). wParam: high word the signed distance turned, WHEEL_DELTA a
// notch, positive away from the user; low word the MK_ key state. lParam:
// the pointer in screen coordinates (signed 16-bit each). Sent first to the
// window under the pointer; DefWindowProcW hands it on to the parent.
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_HOTKEY = 0x0312;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
// Notifications sent back to the control that sent them.
inline constexpr UINT OCM__BASE = 0x2000;

// Asks a window for extra members of its entry in the tool's dump; lParam
// points to a std::string to which the window appends `,"name":value` JSON.
inline constexpr UINT WM_PLAT_DESCRIBE = 0x7F01;

// Mouse-key state in wParam of stylus and wheel messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;

constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wParam) {
    return short(HIWORD(wParam));
}
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wParam) {
    return LOWORD(wParam);
}

// PeekMessageW
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Virtual keys the program uses.
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_TBACK = 0x1B; // the device's Back key
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_MULTIPLY = 0x6A;
// Marks an arrow key that came from a directional pad: its key-down comes
// just before the arrow's key-down and its key-up just after, so a screen
// handling the arrow sees the mark waiting (PushPadArrow). The device gives
// the code no name.
inline constexpr UINT VK_DPAD_MARK = 0x83;
inline constexpr UINT VK_F8 = 0x77;
inline constexpr UINT VK_F9 = 0x78;

// Bit in lParam of WM_KEYDOWN: the host delivers the key's character as a
// separate WM_CHAR, so TranslateMessage makes none.
inline constexpr LPARAM KF_NOTRANSLATE = LPARAM(1) << 28;

// Posts to the window's queue; thread-safe. A null window posts a thread
// message (delivered by GetMessageW with a null hwnd). FALSE for a window
// that does not exist.
BOOL PostMessageW(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window's procedure now; 0 for a window that does not exist.
LRESULT SendMessageW(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE on WM_QUIT. The filter window matches the window and its descendants.
BOOL GetMessageW(MSG* msg, Hwnd hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, Hwnd hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Blocks until a message (or a repaint) is waiting.
BOOL WaitMessage();
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
void PostQuitMessage(int exitCode);
// Down state of VK_SHIFT and VK_CONTROL as of the key message last taken
// from the queue (not the keys queued behind it): the high bit set (a
// negative SHORT) while down.
short GetKeyState(int virtKey);

// Work that runs off the user-interface thread counts itself here, so that
// scripted runs can wait until every worker has finished.
void NoteWorkerStarted();
void NoteWorkerEnded();
int RunningWorkers();

// Movement on screen that is still going on (a smooth scroll) counts itself
// here, so that scripted runs wait for it to settle before they look.
// Thread-safe; every BeginAnimation needs its EndAnimation (AnimationScope).
void BeginAnimation();
void EndAnimation();
int RunningAnimations();

class AnimationScope {
public:
    AnimationScope() { BeginAnimation(); }
    ~AnimationScope() { EndAnimation(); }
    AnimationScope(const AnimationScope&) = delete;
    AnimationScope& operator=(const AnimationScope&) = delete;
};

} // namespace plat
