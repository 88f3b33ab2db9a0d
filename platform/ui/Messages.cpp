#include "platform/ui/Messages.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace plat {

using ui::QueueEntry;
using ui::S;
using ui::WindowRecord;
using ui::WindowSystem;

namespace ui {
Hwnd ActivateWindow(Hwnd target, WORD how);
bool TakesActivation(Hwnd hwnd);
} // namespace ui

namespace {

std::atomic<int> workers{0};
std::atomic<int> animations{0};

DWORD Now() {
    using namespace std::chrono;
    return DWORD(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Without a backend the queue still blocks and wakes by itself.
class QueueOnlyDisplay final : public Display {
public:
    const char* Name() const override { return "none"; }
    void Present(const FrameView&, std::span<const RECT>) override {}
    bool Wait(int timeoutMs) override {
        std::unique_lock guard(mutex);
        if (!woken) {
            if (timeoutMs < 0)
                cv.wait(guard, [&] { return woken; });
            else
                cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return woken; });
        }
        woken = false;
        return true;
    }
    void Wake() override {
        std::lock_guard guard(mutex);
        woken = true;
        cv.notify_all();
    }
    void SetCursorShape(CursorShape) override {}
    void SetBackground(bool) override {}
    bool SetClipboardText(std::u16string_view text) override {
        std::lock_guard guard(mutex);
        clipboard = text;
        return true;
    }
    std::u16string GetClipboardText() override {
        std::lock_guard guard(mutex);
        return clipboard;
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
    std::u16string clipboard;
};

Display& CurrentDisplay() {
    WindowSystem& s = S();
    if (!s.display)
        s.display = std::make_unique<QueueOnlyDisplay>();
    return *s.display;
}

bool IsStatic(const WindowRecord& w) {
    return EqualsIgnoreCase(w.className, u"STATIC");
}

// The deepest shown window under a screen point that takes the stylus.
// Statics without SS_NOTIFY and disabled children let it through to what is
// below them.
Hwnd Descend(Hwnd hwnd, POINT pt, bool* inScrollBar) {
    WindowRecord* w = S().Find(hwnd);
    if (!w)
        return Hwnd();
    if (w->style & WS_VSCROLL) {
        const RECT wr = S().ScreenRect(*w);
        const RECT bar = ui::Offset(ui::ScrollBarRectInWindow(*w), wr.left, wr.top);
        if (ui::Inside(bar, pt)) {
            *inScrollBar = true;
            return hwnd;
        }
    }
    if (ui::Inside(S().ClientScreenRect(*w), pt)) {
        const std::vector<Hwnd> children = w->children;
        for (Hwnd c : children) {
            WindowRecord* cr = S().Find(c);
            if (!cr || !(cr->style & WS_VISIBLE) || !ui::Inside(S().ScreenRect(*cr), pt))
                continue;
            if (Hwnd hit = Descend(c, pt, inScrollBar))
                return hit;
        }
    }
    w = S().Find(hwnd);
    if (!w)
        return Hwnd();
    if (w->style & WS_CHILD) {
        if (w->style & WS_DISABLED)
            return Hwnd();
        if (IsStatic(*w) && !(w->style & SS_NOTIFY))
            return Hwnd();
    }
    return hwnd;
}

Hwnd HitTest(POINT pt, bool* inScrollBar) {
    *inScrollBar = false;
    const std::vector<Hwnd> tops = S().topLevels;
    for (Hwnd t : tops) {
        WindowRecord* w = S().Find(t);
        if (!w || !(w->style & WS_VISIBLE) || !ui::Inside(S().ScreenRect(*w), pt))
            continue;
        if (w->style & WS_DISABLED)
            return Hwnd(); // a modal loop's owner takes no input
        return Descend(t, pt, inScrollBar);
    }
    return Hwnd();
}

// True when a key hook took the message.
bool RunKeyHooks(const MSG& m) {
    WindowSystem& s = S();
    const std::vector<WindowSystem::KeyHook> hooks = s.keyHooks;
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        // A hook run before may have removed this one.
        const bool installed =
            std::any_of(s.keyHooks.begin(), s.keyHooks.end(),
                        [&](const WindowSystem::KeyHook& k) { return k.handle == it->handle; });
        if (installed && it->proc(m))
            return true;
    }
    return false;
}

LPARAM ClientPoint(Hwnd hwnd, POINT screen) {
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    // Coordinates travel as 16-bit values read unsigned; a point left of or
    // above a capturing window is held at its edge rather than wrapping.
    const auto clamp = [](LONG v) { return WORD(std::clamp<LONG>(v, 0, 0x7FFF)); };
    return MAKELPARAM(clamp(p.x), clamp(p.y));
}

bool ConvertInput(QueueEntry& e) {
    WindowSystem& s = S();
    const InputEvent& ev = e.event;
    MSG& m = e.msg;
    m.time = Now();
    m.pt = ev.pt;
    switch (ev.kind) {
    case InputEvent::Kind::StylusDown:
    case InputEvent::Kind::StylusMove:
    case InputEvent::Kind::StylusUp: {
        Hwnd target;
        bool inBar = false;
        if (s.Find(s.capture)) {
            target = s.capture;
        } else if (ev.kind != InputEvent::Kind::StylusDown && s.Find(s.stylusTarget)) {
            target = s.stylusTarget;
            inBar = s.stylusInScrollBar;
        } else if (ev.kind == InputEvent::Kind::StylusDown) {
            target = HitTest(ev.pt, &inBar);
            if (target) {
                const Hwnd top = s.TopLevelOf(target);
                // A bar that takes no activation leaves the screen active.
                if (top != s.active && ui::TakesActivation(top)) {
                    ui::ActivateWindow(top, WA_CLICKACTIVE);
                    if (!s.Find(target))
                        return false;
                }
            }
            s.stylusTarget = target;
            s.stylusInScrollBar = inBar;
        } else {
            return false; // a move or release without a press: nothing under the pen
        }
        if (!target)
            return false;
        if (ev.kind == InputEvent::Kind::StylusUp) {
            s.stylusTarget = Hwnd();
            s.stylusInScrollBar = false;
        }
        m.hwnd = target;
        if (inBar) {
            m.message = ui::WM_PLAT_SCROLLBAR;
            m.wParam = WPARAM(ev.kind);
            m.lParam = MAKELPARAM(WORD(ev.pt.x), WORD(ev.pt.y));
            return true;
        }
        m.message = ev.kind == InputEvent::Kind::StylusDown ? WM_LBUTTONDOWN
                    : ev.kind == InputEvent::Kind::StylusUp ? WM_LBUTTONUP
                                                            : WM_MOUSEMOVE;
        m.wParam = ev.kind == InputEvent::Kind::StylusUp ? 0 : MK_LBUTTON;
        m.lParam = ClientPoint(target, ev.pt);
        return true;
    }
    case InputEvent::Kind::Wheel: {
        bool inBar = false;
        Hwnd target = HitTest(ev.pt, &inBar);
        // Over no window, over the disabled owner of a modal loop, or over a
        // bar that serves a screen, the wheel belongs to the focus, as on a
        // desktop that sends it there.
        if (!target || !ui::TakesActivation(s.TopLevelOf(target)))
            target = s.Find(s.focus) ? s.focus : (s.Find(s.active) ? s.active : Hwnd());
        if (!target)
            return false;
        WORD keys = 0;
        if (s.Find(s.stylusTarget))
            keys |= WORD(MK_LBUTTON);
        if (s.inputShiftDown)
            keys |= WORD(MK_SHIFT);
        if (s.inputControlDown)
            keys |= WORD(MK_CONTROL);
        const auto word = [](int v) { return WORD(std::int16_t(std::clamp(v, -32768, 32767))); };
        m.hwnd = target;
        m.message = WM_MOUSEWHEEL;
        m.wParam = MAKEWPARAM(keys, word(ev.wheelDelta));
        m.lParam = MAKELPARAM(word(ev.pt.x), word(ev.pt.y));
        return true;
    }
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp:
    case InputEvent::Kind::Char: {
        Hwnd target = s.Find(s.focus) ? s.focus : (s.Find(s.active) ? s.active : Hwnd());
        if (!target)
            return false;
        m.hwnd = target;
        UINT vk = ev.vk;
        e.carriesKeys = true;
        e.shiftDown = s.inputShiftDown;
        e.controlDown = s.inputControlDown;
        if (ev.kind == InputEvent::Kind::Char) {
            m.message = WM_CHAR;
            m.wParam = ev.ch;
            m.lParam = 1;
            return !RunKeyHooks(m) && s.Find(m.hwnd);
        }
        // Backspace outside a text field is the device's Back key.
        if (vk == VK_BACK) {
            WindowRecord* f = s.Find(target);
            if (!f || !EqualsIgnoreCase(f->className, u"EDIT"))
                vk = VK_TBACK;
        }
        const bool down = ev.kind == InputEvent::Kind::KeyDown;
        if (vk == VK_SHIFT)
            s.inputShiftDown = down;
        if (vk == VK_CONTROL)
            s.inputControlDown = down;
        e.shiftDown = s.inputShiftDown;
        e.controlDown = s.inputControlDown;
        m.message = down ? WM_KEYDOWN : WM_KEYUP;
        m.wParam = vk;
        m.lParam = down ? 1 : LPARAM(0xC0000001);
        if (down && !ev.translate)
            m.lParam |= KF_NOTRANSLATE;
        return !RunKeyHooks(m) && s.Find(m.hwnd);
    }
    case InputEvent::Kind::ScreenSize:
        ResizeScreen(int(ev.pt.x), int(ev.pt.y));
        return false;
    }
    return false;
}

// Turns the host events waiting in the queue into messages, in order, so
// that window filters see key messages before they are removed.
//
// Conversion sends messages (activation) and runs key hooks, and what runs
// there may look at the queue again: the entry being converted stays in its
// place, marked, so that a nested call goes on with the next event instead
// of converting the same one twice.
void ConvertPendingInput() {
    WindowSystem& s = S();
    for (;;) {
        QueueEntry entry;
        std::uint64_t token = 0;
        {
            std::lock_guard guard(s.lock);
            auto it = std::find_if(s.queue.begin(), s.queue.end(),
                                   [](const QueueEntry& q) { return q.input && !q.converting; });
            if (it == s.queue.end())
                return;
            token = s.nextToken++;
            it->converting = true;
            it->token = token;
            entry = *it;
        }
        const bool keep = ConvertInput(entry);
        std::lock_guard guard(s.lock);
        auto it = std::find_if(s.queue.begin(), s.queue.end(),
                               [&](const QueueEntry& q) { return q.converting && q.token == token; });
        if (it == s.queue.end())
            continue; // the queue was emptied meanwhile
        if (keep) {
            entry.input = false;
            entry.converting = false;
            *it = entry;
        } else {
            s.queue.erase(it);
        }
    }
}

bool Matches(const MSG& m, Hwnd filter, UINT min, UINT max) {
    if (min || max) {
        if (m.message < min || m.message > max)
            return false;
    }
    if (filter && !(m.hwnd && S().IsDescendantOrSelf(filter, m.hwnd)))
        return false;
    return true;
}

// A window whose update region is not empty, among the filter's windows;
// frames of windows are painted here as they are met.
Hwnd FindPaintTarget(Hwnd filter) {
    WindowSystem& s = S();
    Hwnd found;
    std::function<void(Hwnd)> visit = [&](Hwnd h) {
        if (found)
            return;
        WindowRecord* w = s.Find(h);
        if (!w || !(w->style & WS_VISIBLE))
            return;
        const bool inFilter = !filter || s.IsDescendantOrSelf(filter, h);
        if (inFilter && w->ncDirty)
            ui::PaintNonClient(h);
        w = s.Find(h);
        if (!w)
            return;
        if (inFilter && !w->update.Empty()) {
            found = h;
            return;
        }
        const std::vector<Hwnd> children = w->children;
        for (Hwnd c : children)
            visit(c);
    };
    const std::vector<Hwnd> tops = s.topLevels;
    for (Hwnd t : tops)
        visit(t);
    return found;
}

bool Take(MSG* out, Hwnd filter, UINT min, UINT max, bool remove) {
    WindowSystem& s = S();
    ConvertPendingInput();
    {
        std::lock_guard guard(s.lock);
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (it->converting)
                continue; // its message is not made yet
            if (it->input)
                break;
            if (!Matches(it->msg, filter, min, max))
                continue;
            *out = it->msg;
            if (remove) {
                if (it->carriesKeys) {
                    s.shiftDown = it->shiftDown;
                    s.controlDown = it->controlDown;
                }
                s.queue.erase(it);
            }
            return true;
        }
        if (s.quitPosted && ((!min && !max) || (WM_QUIT >= min && WM_QUIT <= max))) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = WPARAM(s.quitCode);
            if (remove)
                s.quitPosted = false;
            return true;
        }
    }
    if ((!min && !max) || (WM_PAINT >= min && WM_PAINT <= max)) {
        if (Hwnd h = FindPaintTarget(filter)) {
            *out = MSG{};
            out->hwnd = h;
            out->message = WM_PAINT;
            out->time = Now();
            return true;
        }
    }
    return false;
}

char16_t CharOfKey(UINT vk, bool shift, bool control) {
    if (vk >= 'A' && vk <= 'Z') {
        if (control)
            return char16_t(vk - 'A' + 1);
        return char16_t(shift ? vk : vk + 32);
    }
    if (vk >= '0' && vk <= '9')
        return char16_t(vk);
    switch (vk) {
    case VK_RETURN:
        return u'\r';
    case VK_ESCAPE:
        return 0x1B;
    case VK_BACK:
        return 0x08;
    case VK_TAB:
        return u'\t';
    case VK_SPACE:
        return u' ';
    case VK_MULTIPLY:
        return u'*';
    default:
        return 0;
    }
}

} // namespace

Hhook SetKeyHook(KEYHOOKPROC proc) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hhook();
    }
    WindowSystem& s = S();
    const Hhook handle(s.nextHook++);
    if (s.nextHook == 0)
        s.nextHook = 1;
    s.keyHooks.push_back({handle, proc});
    return handle;
}

BOOL RemoveKeyHook(Hhook hook) {
    WindowSystem& s = S();
    auto it = std::find_if(s.keyHooks.begin(), s.keyHooks.end(),
                           [&](const WindowSystem::KeyHook& k) { return k.handle == hook; });
    if (!hook || it == s.keyHooks.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    s.keyHooks.erase(it);
    return TRUE;
}

void NoteWorkerStarted() {
    ++workers;
}
void NoteWorkerEnded() {
    --workers;
    if (S().display)
        S().display->Wake();
}
int RunningWorkers() {
    return workers.load();
}

void BeginAnimation() {
    ++animations;
}
void EndAnimation() {
    --animations;
    if (S().display)
        S().display->Wake();
}
int RunningAnimations() {
    return animations.load();
}

BOOL PostMessageW(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& s = S();
    {
        std::lock_guard guard(s.lock);
        if (hwnd) {
            const std::uint32_t index = (hwnd.value & 0xFFFF) >> 1;
            if ((hwnd.value & 1) || index == 0 || index >= s.slots.size() ||
                s.slots[index].generation != std::uint16_t(hwnd.value >> 16) || !s.slots[index].record) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
        }
        QueueEntry e;
        e.msg.hwnd = hwnd;
        e.msg.message = message;
        e.msg.wParam = wParam;
        e.msg.lParam = lParam;
        e.msg.time = Now();
        s.queue.push_back(e);
    }
    CurrentDisplay().Wake();
    return TRUE;
}

void PushInput(const InputEvent& event) {
    WindowSystem& s = S();
    {
        std::lock_guard guard(s.lock);
        QueueEntry e;
        e.input = true;
        e.event = event;
        s.queue.push_back(e);
    }
    CurrentDisplay().Wake();
}

void PushPadArrow(UINT vk) {
    WindowSystem& s = S();
    {
        // One lock: nothing may come between the arrow and its mark.
        std::lock_guard guard(s.lock);
        const auto push = [&](InputEvent::Kind kind, UINT key) {
            QueueEntry e;
            e.input = true;
            e.event.kind = kind;
            e.event.vk = key;
            s.queue.push_back(e);
        };
        push(InputEvent::Kind::KeyDown, VK_DPAD_MARK);
        push(InputEvent::Kind::KeyDown, vk);
        push(InputEvent::Kind::KeyUp, VK_DPAD_MARK);
    }
    CurrentDisplay().Wake();
}

LRESULT SendMessageW(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!S().FindOrFail(hwnd))
        return 0;
    return ui::Send(hwnd, message, wParam, lParam);
}

BOOL PeekMessageW(MSG* msg, Hwnd hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg)
        return FALSE;
    return Take(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageW(MSG* msg, Hwnd hwnd, UINT filterMin, UINT filterMax) {
    if (!msg)
        return -1;
    for (;;) {
        if (Take(msg, hwnd, filterMin, filterMax, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        ui::PresentFrame();
        if (!CurrentDisplay().Wait(-1)) {
            // The host has nothing more to give (a finished script): end
            // every loop rather than wait for ever.
            PostQuitMessage(0);
        }
    }
}

BOOL WaitMessage() {
    MSG m;
    while (!Take(&m, Hwnd(), 0, 0, false)) {
        ui::PresentFrame();
        if (!CurrentDisplay().Wait(-1)) {
            PostQuitMessage(0);
        }
    }
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN || (msg->lParam & KF_NOTRANSLATE))
        return FALSE;
    WindowSystem& s = S();
    const char16_t ch = CharOfKey(UINT(msg->wParam), s.shiftDown, s.controlDown);
    if (!ch)
        return FALSE;
    std::lock_guard guard(s.lock);
    QueueEntry e;
    e.msg.hwnd = msg->hwnd;
    e.msg.message = WM_CHAR;
    e.msg.wParam = ch;
    e.msg.lParam = 1;
    e.msg.time = msg->time;
    // The character comes next, before anything queued after the key.
    s.queue.push_front(e);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg || !msg->hwnd)
        return 0;
    if (!S().Find(msg->hwnd))
        return 0;
    return ui::Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    WindowSystem& s = S();
    {
        std::lock_guard guard(s.lock);
        s.quitPosted = true;
        s.quitCode = exitCode;
    }
    CurrentDisplay().Wake();
}

short GetKeyState(int virtKey) {
    if (virtKey == int(VK_SHIFT))
        return S().shiftDown ? short(-32768) : short(0);
    if (virtKey == int(VK_CONTROL))
        return S().controlDown ? short(-32768) : short(0);
    return 0;
}

namespace {

std::u16string& HostTitle() {
    static std::u16string title;
    return title;
}

} // namespace

std::unique_ptr<Display> SetDisplay(std::unique_ptr<Display> display) {
    std::swap(S().display, display);
    if (S().display && !HostTitle().empty())
        S().display->SetTitle(HostTitle());
    return display;
}

void SetHostTitle(std::u16string_view title) {
    HostTitle() = title;
    CurrentDisplay().SetTitle(title);
}

std::u16string GetHostTitle() {
    return HostTitle();
}

Display* GetDisplay() {
    return &CurrentDisplay();
}

LRESULT DefWindowProcW(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& s = S();
    WindowRecord* w = s.Find(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT: {
        const char16_t* text = reinterpret_cast<const char16_t*>(lParam);
        w->text = text ? std::u16string(text) : std::u16string();
        w->ncDirty = true;
        return TRUE;
    }
    case WM_GETTEXT: {
        char16_t* buffer = reinterpret_cast<char16_t*>(lParam);
        const std::size_t max = std::size_t(wParam);
        if (!buffer || max == 0)
            return 0;
        const std::size_t n = std::min(max - 1, w->text.size());
        std::copy_n(w->text.data(), n, buffer);
        buffer[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(w->text.size());
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp)
            return 0;
        if (!(wp->flags & SWP_NOMOVE))
            ui::Send(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(wp->x), WORD(wp->y)));
        if (!(wp->flags & SWP_NOSIZE)) {
            RECT client;
            GetClientRect(hwnd, &client);
            ui::Send(hwnd, WM_SIZE, 0, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(s.focus && s.IsDescendantOrSelf(hwnd, s.focus)))
            SetFocus(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        if (!w->wc.hbrBackground)
            return 0;
        RECT client;
        GetClientRect(hwnd, &client);
        ui::FillWithSysColor(Hdc(std::uint32_t(wParam)), client, int(w->wc.hbrBackground) - 1);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_MOUSEWHEEL:
        if ((w->style & WS_CHILD) && s.Find(w->parent))
            return SendMessageW(w->parent, message, wParam, lParam);
        return 0;
    case ui::WM_PLAT_SCROLLBAR: {
        const POINT pt{LONG(std::int16_t(LOWORD(LPARAM(lParam)))),
                       LONG(std::int16_t(HIWORD(LPARAM(lParam))))};
        ui::ScrollBarStylus(hwnd, InputEvent::Kind(wParam), pt);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace plat
