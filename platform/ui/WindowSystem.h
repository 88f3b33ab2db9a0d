// The window system's own state, shared by the files that implement the
// public calls; not for code outside platform/ui.
//
// Records are found only through generation-checked handles. A record
// pointer must not be held across a call that may run a window procedure:
// the procedure may destroy the window; look the handle up again instead.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/Surface.h"
#include "platform/ui/Display.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Region.h"
#include "platform/ui/Window.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat::ui {

struct ClassRecord {
    std::u16string name;
    WNDCLASSW wc;
};

struct ScrollState {
    int nMin = 0;
    int nMax = 100;
    int nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
    bool tracking = false;
};

struct DialogState;

struct WindowRecord {
    Hwnd handle;
    std::u16string className;
    WNDCLASSW wc;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    Hwnd parent; // children only
    Hwnd owner;  // top-level windows only
    RECT rect;   // children: parent client coordinates; top-levels: screen
    std::u16string text;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    std::vector<Hwnd> children; // front of the z-order first
    Region update;              // client coordinates
    bool erase = false;
    bool ncDirty = true;
    bool destroying = false;
    bool created = false;
    ScrollState vscroll;
    Hwnd lastActivePopup;
    std::unique_ptr<DialogState> dialog;
};

struct QueueEntry {
    bool input = false;      // not yet turned into a message
    bool converting = false; // input being turned into a message now
    std::uint64_t token = 0; // finds a converting entry again
    MSG msg;
    InputEvent event;
    // Key messages carry the modifiers as their key made them; taking one
    // makes that the state GetKeyState reports.
    bool carriesKeys = false;
    bool shiftDown = false; // as of the key message last taken from the queue
    bool controlDown = false;
    bool inputShiftDown = false; // as of the last key turned into a message
    bool inputControlDown = false;
};

class WindowSystem {
public:
    static WindowSystem& Get();

    WindowRecord* Find(Hwnd hwnd);
    WindowRecord* FindOrFail(Hwnd hwnd); // sets last error 1400 when none
    Hwnd NewHandle(std::unique_ptr<WindowRecord> record);
    void FreeHandle(Hwnd hwnd);
    const ClassRecord* FindClass(std::u16string_view name) const;

    bool IsDescendantOrSelf(Hwnd ancestor, Hwnd hwnd);
    Hwnd TopLevelOf(Hwnd hwnd);
    // Screen rectangle of a window, and of its client area.
    RECT ScreenRect(const WindowRecord& w);
    RECT ClientScreenRect(const WindowRecord& w);
    // Client rectangle in window coordinates (0,0 = window's top-left).
    RECT ClientInWindow(const WindowRecord& w) const;
    // The part of a window's client (or whole window) that shows on screen.
    Region VisibleRegion(Hwnd hwnd, bool clientOnly);
    // Adds what shows of a screen rectangle to every window it touches.
    void ExposeScreen(const RECT& screen);
    // Brings a top-level window and its owner group to the front, keeping
    // owned windows above their owners and the topmost band above the rest.
    void RaiseTopLevel(Hwnd hwnd);
    // A top-level window belongs to the topmost band when it or one of its
    // owners is WS_EX_TOPMOST (what a topmost window owns stays above it).
    bool InTopmostBand(Hwnd hwnd);
    // Puts the topmost band in front, each band keeping its own order, and
    // repaints what moved; to be called after every change of the order.
    void SortBands();
    // The same without repainting, for a caller that repaints itself.
    void PartitionBands();
    // Repaints every top-level window now in front of one it was behind.
    void ExposeRaised(const std::vector<Hwnd>& before);

    std::vector<std::unique_ptr<ClassRecord>> classes;
    struct Slot {
        std::uint16_t generation = 1;
        std::unique_ptr<WindowRecord> record;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::vector<Hwnd> topLevels; // front first

    Hwnd active;
    Hwnd focus;
    Hwnd capture;
    int activationDepth = 0;
    std::optional<Hwnd> pendingActivation;

    struct KeyHook {
        Hhook handle;
        KEYHOOKPROC proc = nullptr;
    };
    std::vector<KeyHook> keyHooks; // newest last
    std::uint32_t nextHook = 1;

    // Queue: guarded by lock; everything else is user-interface thread only.
    std::mutex lock;
    std::deque<QueueEntry> queue;
    std::uint64_t nextToken = 1;
    bool quitPosted = false;
    int quitCode = 0;
    // Shift and Control as of the key message last taken from the queue
    // (GetKeyState, TranslateMessage): keys queued behind it do not change
    // what the message being handled sees.
    bool shiftDown = false;
    bool controlDown = false;
    // The same as of the last key turned into a message (the MK_ flags of
    // wheel messages).
    bool inputShiftDown = false;
    bool inputControlDown = false;
    Hwnd stylusTarget; // window that got the stylus down (implicit capture)
    bool stylusInScrollBar = false;

    std::unique_ptr<Display> display;
    Hcursor cursor;

    // Damage on the frame not yet presented (screen coordinates).
    Region damage;
};

// The window system, as the files that implement the calls name it.
inline WindowSystem& S() {
    return WindowSystem::Get();
}

inline constexpr UINT WM_PLAT_SCROLLBAR = 0x7F02;

RECT ScreenBoundsRect();
void FillWithSysColor(Hdc dc, const RECT& rect, int index);
// The font of captions, menus and message boxes at the screen's dpi.
Hfont SystemFont();
// Makes the window system's contexts know the screen surface.
Surface& ScreenSurface();
// ScaleForScreen at the screen's vertical dpi.
int Scale(int v);

// Sends a message straight to a window's procedure (no checks besides the
// handle).
LRESULT Send(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Helpers of the window calls, each in the file named.
// WindowTree.cpp
void RemoveFrom(std::vector<Hwnd>& list, Hwnd h);
// WindowPos.cpp
void InvalidateTree(Hwnd hwnd);
bool Visible(const WindowRecord& w);
// WindowFocus.cpp
bool TakesActivation(const WindowRecord& w);
Hwnd NextActive(Hwnd leaving);
Hwnd Activate(Hwnd target, WORD how);

// Paint cycle helpers (Paint.cpp).
void PaintNonClient(Hwnd hwnd);
void PresentFrame();

// Scroll bar interaction (Paint.cpp): a stylus event over a window's bar.
void ScrollBarStylus(Hwnd hwnd, InputEvent::Kind kind, POINT screen);
RECT ScrollBarRectInWindow(const WindowRecord& w);
int MaxPosOf(const ScrollState& sb);

} // namespace plat::ui
