// Activation, focus, enabling and capture: which window gets the keys and
// the stylus; and the cursor.
#include "platform/kernel/LastError.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

namespace plat {

using ui::Activate;
using ui::InvalidateTree;
using ui::NextActive;
using ui::S;
using ui::WindowRecord;
using ui::WindowSystem;

namespace {

void NoteActivePopup(Hwnd hwnd) {
    for (Hwnd h = hwnd; WindowRecord* w = S().Find(h);) {
        if (!w->owner)
            break;
        if (WindowRecord* o = S().Find(w->owner))
            o->lastActivePopup = hwnd;
        h = w->owner;
    }
}

bool AncestorsEnabled(Hwnd hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        WindowRecord* w = S().Find(hwnd);
        if (!w)
            return false;
        if (w->style & WS_DISABLED)
            return false;
        if (!(w->style & WS_CHILD))
            return true;
        hwnd = w->parent;
    }
    return false;
}

} // namespace

namespace ui {

// Whether the window system may hand the window the activation of its own
// accord (a tap, a show, a successor).
bool TakesActivation(const WindowRecord& w) {
    return !(w.exStyle & WS_EX_NOACTIVATE);
}

// The next window to activate when `leaving` stops being active: its owner
// when that can take it, else the topmost shown and enabled top-level.
Hwnd NextActive(Hwnd leaving) {
    WindowRecord* w = S().Find(leaving);
    if (w && w->owner) {
        WindowRecord* o = S().Find(w->owner);
        if (o && Visible(*o) && !(o->style & WS_DISABLED) && !o->destroying && TakesActivation(*o)) {
            const Hwnd popup = GetLastActivePopup(w->owner);
            WindowRecord* p = S().Find(popup);
            if (popup == leaving || !p || !TakesActivation(*p))
                return w->owner;
            return popup;
        }
    }
    for (Hwnd t : S().topLevels) {
        WindowRecord* tr = S().Find(t);
        if (t != leaving && tr && Visible(*tr) && !(tr->style & WS_DISABLED) && !tr->destroying &&
            !ui::Empty(tr->rect) && TakesActivation(*tr))
            return t;
    }
    return Hwnd();
}

Hwnd Activate(Hwnd target, WORD how) {
    WindowSystem& s = S();
    if (s.activationDepth > 0) {
        // A request from inside an activation change: carried out after it.
        s.pendingActivation = target;
        return s.active;
    }
    const Hwnd result = s.active;
    Hwnd next = target;
    WORD state = how;
    for (int round = 0; round < 4; ++round) {
        WindowRecord* n = next ? s.Find(next) : nullptr;
        if (next && (!n || n->destroying))
            break;
        if (next == s.active) {
            s.RaiseTopLevel(next);
            break;
        }
        ++s.activationDepth;
        const Hwnd old = s.active;
        if (s.Find(old))
            ui::Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(next.value));
        if (s.Find(next)) {
            s.active = next;
            s.RaiseTopLevel(next);
            NoteActivePopup(next);
            ui::Send(next, WM_ACTIVATE, MAKEWPARAM(state, 0), LPARAM(old.value));
        } else {
            s.active = Hwnd();
        }
        --s.activationDepth;
        if (!s.pendingActivation)
            break;
        next = *s.pendingActivation;
        s.pendingActivation.reset();
        state = WA_ACTIVE;
    }
    s.pendingActivation.reset();
    return result;
}

Hwnd ActivateWindow(Hwnd target, WORD how) {
    return Activate(target, how);
}
bool TakesActivation(Hwnd hwnd) {
    WindowRecord* w = S().Find(hwnd);
    return w && !(w->exStyle & WS_EX_NOACTIVATE);
}

} // namespace ui

BOOL IsWindowEnabled(Hwnd hwnd) {
    WindowRecord* w = S().Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

Hwnd SetFocus(Hwnd hwnd) {
    WindowSystem& s = S();
    if (!hwnd) {
        const Hwnd old = s.focus;
        if (old) {
            s.focus = Hwnd();
            ui::Send(old, WM_KILLFOCUS, 0, 0);
        }
        return old;
    }
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w || w->destroying || !AncestorsEnabled(hwnd))
        return Hwnd();
    const Hwnd original = s.focus;
    const Hwnd top = s.TopLevelOf(hwnd);
    if (top != s.active) {
        Activate(top, WA_ACTIVE);
        if (!s.Find(hwnd))
            return Hwnd();
    }
    const Hwnd old = s.focus;
    if (old == hwnd)
        return original;
    s.focus = hwnd;
    if (s.Find(old))
        ui::Send(old, WM_KILLFOCUS, WPARAM(hwnd.value), 0);
    if (s.focus == hwnd && s.Find(hwnd))
        ui::Send(hwnd, WM_SETFOCUS, WPARAM(old.value), 0);
    return original;
}

Hwnd GetFocus() {
    WindowSystem& s = S();
    return s.Find(s.focus) ? s.focus : Hwnd();
}

Hwnd SetActiveWindow(Hwnd hwnd) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w || w->destroying)
        return Hwnd();
    const Hwnd top = s.TopLevelOf(hwnd);
    WindowRecord* t = s.Find(top);
    if (!t || (t->style & WS_DISABLED))
        return Hwnd();
    return Activate(top, WA_ACTIVE);
}

Hwnd GetActiveWindow() {
    WindowSystem& s = S();
    return s.Find(s.active) ? s.active : Hwnd();
}

BOOL SetForegroundWindow(Hwnd hwnd) {
    Hwnd target = Hwnd(hwnd.value & ~1u);
    if (!S().FindOrFail(target))
        return FALSE;
    if (hwnd.value & 1)
        target = GetLastActivePopup(S().TopLevelOf(target));
    if (S().display)
        S().display->SetBackground(false);
    return SetActiveWindow(target) || GetActiveWindow() == S().TopLevelOf(target) ? TRUE : FALSE;
}

Hwnd GetForegroundWindow() {
    return GetActiveWindow();
}

BOOL EnableWindow(Hwnd hwnd, BOOL enable) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (bool(wasDisabled) == !enable)
        return wasDisabled;
    if (!enable && s.focus && s.IsDescendantOrSelf(hwnd, s.focus))
        SetFocus(Hwnd());
    if (s.Find(hwnd)) {
        ui::Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        InvalidateTree(hwnd);
    }
    return wasDisabled;
}

Hwnd SetCapture(Hwnd hwnd) {
    WindowSystem& s = S();
    const Hwnd old = s.capture;
    s.capture = s.Find(hwnd) ? hwnd : Hwnd();
    if (old && old != s.capture && s.Find(old))
        ui::Send(old, WM_CAPTURECHANGED, 0, LPARAM(s.capture.value));
    return old;
}

BOOL ReleaseCapture() {
    WindowSystem& s = S();
    const Hwnd old = s.capture;
    s.capture = Hwnd();
    s.stylusTarget = Hwnd();
    if (old && s.Find(old))
        ui::Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

Hwnd GetCapture() {
    WindowSystem& s = S();
    return s.Find(s.capture) ? s.capture : Hwnd();
}

Hcursor LoadCursorW(Hinstance, int id) {
    if (id == IDC_ARROW || id == IDC_WAIT)
        return Hcursor(std::uint32_t(id));
    SetLastError(ERROR_INVALID_PARAMETER);
    return Hcursor();
}

Hcursor SetCursor(Hcursor cursor) {
    WindowSystem& s = S();
    const Hcursor old = s.cursor ? s.cursor : Hcursor(IDC_ARROW);
    s.cursor = cursor;
    if (s.display)
        s.display->SetCursorShape(cursor.value == IDC_WAIT ? CursorShape::Wait : CursorShape::Arrow);
    return old;
}

Hcursor GetCursor() {
    WindowSystem& s = S();
    return s.cursor ? s.cursor : Hcursor(IDC_ARROW);
}

} // namespace plat
