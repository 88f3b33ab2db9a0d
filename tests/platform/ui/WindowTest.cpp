#include "platform/kernel/LastError.h"
#include "platform/ui/DialogImpl.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowImpl.h"
#include "tests/platform/ui/UiFixture.h"

#include <thread>

using namespace plat;
using namespace uitest;
using plat::backends::PumpUntilIdle;

class WindowTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Recorder::Register();
    }
};

TEST_F(WindowTest, DestroyedHandleIsRefusedAndNotReused) {
    const Hwnd w = TopLevel(0, 0, 50, 50);
    ASSERT_TRUE(IsWindow(w));
    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(w));
    SetLastError(0);
    EXPECT_FALSE(SetWindowTextW(w, u"x"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(w, WM_USER, 0, 0));
    // The next window takes the slot with a new generation.
    const Hwnd again = TopLevel(0, 0, 50, 50);
    EXPECT_NE(again, w);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(again.value & 1, 0u); // bit 0 stays free for SetForegroundWindow's form
}

TEST_F(WindowTest, MoveSendsPositionThenSizeBeforeReturning) {
    const Hwnd w = TopLevel(0, 0, 100, 100);
    Recorder::Log().clear();
    MoveWindow(w, 10, 20, 120, 80, TRUE);
    const auto msgs = Recorder::MessagesFor(w);
    ASSERT_GE(msgs.size(), 2u);
    auto pos = std::find(msgs.begin(), msgs.end(), WM_WINDOWPOSCHANGED);
    auto size = std::find(msgs.begin(), msgs.end(), WM_SIZE);
    ASSERT_NE(pos, msgs.end());
    ASSERT_NE(size, msgs.end());
    EXPECT_LT(pos, size);
    const auto& sizeMsg = *std::find_if(Recorder::Log().begin(), Recorder::Log().end(),
                                        [&](const Logged& l) { return l.message == WM_SIZE; });
    EXPECT_EQ(LOWORD(WPARAM(sizeMsg.lParam)), 120);
    EXPECT_EQ(HIWORD(WPARAM(sizeMsg.lParam)), 80);
    // Nothing changed: the record says so.
    WINDOWPOS seen;
    Recorder::Hook() = [&](Hwnd, UINT m, WPARAM, LPARAM l, LRESULT&) {
        if (m == WM_WINDOWPOSCHANGED)
            seen = *reinterpret_cast<const WINDOWPOS*>(l);
        return false;
    };
    MoveWindow(w, 10, 20, 120, 80, TRUE);
    EXPECT_EQ(seen.flags & (SWP_NOSIZE | SWP_NOMOVE), SWP_NOSIZE | SWP_NOMOVE);
}

TEST_F(WindowTest, VerticalScrollStyleNarrowsClientAtOnce) {
    const Hwnd w = TopLevel(0, 0, 100, 100);
    RECT before, after;
    GetClientRect(w, &before);
    SetWindowLongW(w, GWL_STYLE, GetWindowLongW(w, GWL_STYLE) | WS_VSCROLL);
    GetClientRect(w, &after);
    EXPECT_EQ(after.right, before.right - GetSystemMetrics(SM_CXVSCROLL));
    SetWindowLongW(w, GWL_STYLE, GetWindowLongW(w, GWL_STYLE) & ~LONG_PTR(WS_VSCROLL));
    GetClientRect(w, &after);
    EXPECT_EQ(after, before);
}

TEST_F(WindowTest, OwnedWindowsStayAboveOwnerAndDieFirst) {
    const Hwnd owner = TopLevel(0, 0, 100, 100);
    const Hwnd owned = TopLevel(10, 10, 50, 50, owner);
    const Hwnd other = TopLevel(0, 0, 100, 100);
    ShowWindow(owned, SW_SHOW);
    ShowWindow(owner, SW_SHOW);
    ShowWindow(other, SW_SHOW);
    SetActiveWindow(owner); // the owner comes up, its pop-up above it
    EXPECT_EQ(FindWindowW(u"TestRecorder", nullptr), owned);
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), owner);

    Recorder::Log().clear();
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(owned));
    std::vector<Hwnd> destroyed;
    for (const auto& l : Recorder::Log())
        if (l.message == WM_DESTROY)
            destroyed.push_back(l.hwnd);
    EXPECT_EQ(destroyed, (std::vector<Hwnd>{owned, owner}));
}

TEST_F(WindowTest, ChildrenGetDestroyAfterParentAndFinalMessageLast) {
    const Hwnd parent = TopLevel(0, 0, 100, 100);
    const Hwnd child = Child(parent, 5, 0, 0, 10, 10);
    Recorder::Log().clear();
    DestroyWindow(parent);
    std::vector<std::pair<Hwnd, UINT>> order;
    for (const auto& l : Recorder::Log())
        if (l.message == WM_DESTROY || l.message == WM_NCDESTROY)
            order.push_back({l.hwnd, l.message});
    const std::vector<std::pair<Hwnd, UINT>> expected{
        {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
}

TEST_F(WindowTest, WindowTakingActivationBackFromItsDeactivationSettles) {
    const Hwnd home = TopLevel(0, 0, 100, 100);
    const Hwnd cover = TopLevel(0, 0, 100, 100, home);
    int grabs = 0;
    Recorder::Hook() = [&](Hwnd h, UINT m, WPARAM w, LPARAM, LRESULT&) {
        if (h == cover && m == WM_ACTIVATE && LOWORD(w) == WA_INACTIVE) {
            ++grabs;
            SetActiveWindow(cover);
        }
        return false;
    };
    ShowWindow(cover, SW_SHOW);
    ShowWindow(home, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), cover);
    EXPECT_EQ(grabs, 1);
    SetActiveWindow(home);
    EXPECT_EQ(GetActiveWindow(), cover);

    // Two windows that both take it back: cut after a few rounds.
    const Hwnd a = TopLevel(0, 0, 10, 10);
    const Hwnd b = TopLevel(0, 0, 10, 10);
    Recorder::Hook() = [&](Hwnd h, UINT m, WPARAM w, LPARAM, LRESULT&) {
        if ((h == a || h == b) && m == WM_ACTIVATE && LOWORD(w) == WA_INACTIVE)
            SetActiveWindow(h);
        return false;
    };
    ShowWindow(a, SW_SHOW);
    ShowWindow(b, SW_SHOW);
    const Hwnd settled = GetActiveWindow();
    EXPECT_TRUE(settled == a || settled == b);
}

TEST_F(WindowTest, FocusIntoAnotherTopLevelActivatesItAndKillsOldFocus) {
    const Hwnd first = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    const Hwnd edit = Child(first, 1, 0, 0, 10, 10);
    const Hwnd second = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    const Hwnd list = Child(second, 2, 0, 0, 10, 10);
    SetFocus(edit);
    EXPECT_EQ(GetActiveWindow(), first);
    Recorder::Log().clear();
    EXPECT_EQ(SetFocus(list), edit);
    EXPECT_EQ(GetActiveWindow(), second);
    EXPECT_EQ(GetFocus(), list);
    EXPECT_EQ(Recorder::Count(edit, WM_KILLFOCUS), 1);
    EXPECT_GE(Recorder::Count(list, WM_SETFOCUS), 1);
    EXPECT_GE(Recorder::Count(first, WM_ACTIVATE), 1);
    // A disabled window takes no focus.
    EnableWindow(edit, FALSE);
    EXPECT_EQ(SetFocus(edit), Hwnd());
    EXPECT_EQ(GetFocus(), list);
}

TEST_F(WindowTest, PostFromWorkerWakesBlockedGetMessage) {
    const Hwnd w = TopLevel(0, 0, 10, 10);
    display->SetStarveLimit(5000);
    std::thread worker([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessageW(w, 1025, 7, 0);
    });
    MSG msg;
    ASSERT_TRUE(GetMessageW(&msg, Hwnd(), 0, 0));
    worker.join();
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.message, 1025u);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WindowTest, PeekWithWindowFilterSeesKeysOfItsChildren) {
    const Hwnd screen = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    const Hwnd view = Child(screen, 1, 0, 0, 100, 100);
    const Hwnd other = TopLevel(0, 0, 100, 100);
    SetFocus(view);
    PostMessageW(other, WM_USER, 0, 0);
    backends::Key(VK_DOWN);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, screen, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, view);
    EXPECT_EQ(msg.wParam, VK_DOWN);
    EXPECT_FALSE(PeekMessageW(&msg, other, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    // Removing through the filter leaves the other window's message.
    while (PeekMessageW(&msg, screen, 0, 0, PM_REMOVE) && msg.message != WM_PAINT) {
    }
    ASSERT_TRUE(PeekMessageW(&msg, Hwnd(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, other);
}

namespace {

struct KeyEater : CMessageFilter {
    BOOL PreTranslateMessage(MSG* msg) override { return msg->message == WM_KEYDOWN && msg->wParam == 'A'; }
};

} // namespace

TEST_F(WindowTest, FilterConsumingKeyDownLeavesNoCharacter) {
    const Hwnd w = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    SetFocus(w);
    CMessageLoop loop;
    KeyEater eater;
    loop.AddMessageFilter(&eater);
    backends::Key('A');
    backends::Key('B');
    display->Then([] { PostQuitMessage(3); });
    Recorder::Log().clear();
    EXPECT_EQ(loop.Run(), 3);
    std::vector<WPARAM> chars;
    for (const auto& l : Recorder::Log())
        if (l.message == WM_CHAR)
            chars.push_back(l.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{'b'}));
}

// The modifiers a key message reports are those of the moment its key was
// pressed, however many keys are queued behind it.
TEST_F(WindowTest, KeyStateIsThatOfTheMessageLastTaken) {
    const Hwnd w = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    SetFocus(w);
    std::vector<std::pair<WPARAM, bool>> seen;
    Recorder::Hook() = [&](Hwnd, UINT m, WPARAM wParam, LPARAM, LRESULT&) {
        if (m == WM_KEYDOWN || m == WM_CHAR)
            seen.emplace_back(m == WM_CHAR ? 0x10000 + wParam : wParam, GetKeyState(VK_CONTROL) < 0);
        return false;
    };
    backends::KeyDown(VK_CONTROL);
    backends::Key('Q');
    backends::KeyUp(VK_CONTROL);
    backends::Key('Q');
    PumpUntilIdle();
    const std::vector<std::pair<WPARAM, bool>> expected{
        {VK_CONTROL, true}, {'Q', true}, {0x10000 + 17, true}, {'Q', false}, {0x10000 + 'q', false}};
    EXPECT_EQ(seen, expected);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(WindowTest, StylusGoesToTheDeepestWindowThatTakesIt) {
    struct Case {
        DWORD style;
        const char16_t* cls;
        bool childGetsIt;
    };
    const Case cases[] = {
        {0, u"STATIC", false},        // plain static: the tap goes through to the dialog
        {SS_NOTIFY, u"STATIC", true}, // notify static: it takes it
        {0, u"TestRecorder", true},   // any other control takes it
        {WS_DISABLED, u"TestRecorder", false},
    };
    for (const Case& c : cases) {
        const Hwnd dlg = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
        const Hwnd child = Child(dlg, 1014, 0, 0, 100, 100, c.style, c.cls);
        Recorder::Log().clear();
        backends::Tap(50, 50);
        PumpUntilIdle();
        EXPECT_EQ(Recorder::Count(child, WM_LBUTTONUP), c.childGetsIt ? 1 : 0) << int(c.style);
        EXPECT_EQ(Recorder::Count(dlg, WM_LBUTTONUP), c.childGetsIt ? 0 : 1) << int(c.style);
        DestroyWindow(dlg);
    }
}

TEST_F(WindowTest, DragStaysWithTheWindowThatWasPressed) {
    const Hwnd dlg = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    const Hwnd view = Child(dlg, 1, 0, 50, 100, 50);
    Recorder::Log().clear();
    backends::Drag(50, 60, 50, 10, 2); // ends above the view
    PumpUntilIdle();
    std::vector<Logged> seen;
    for (const auto& l : Recorder::Log())
        if (l.hwnd == view && (l.message == WM_MOUSEMOVE || l.message == WM_LBUTTONUP))
            seen.push_back(l);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back().message, WM_LBUTTONUP);
    EXPECT_EQ(HIWORD(WPARAM(seen.back().lParam)), 0); // held at the edge, never wrapped
}

TEST_F(WindowTest, UserMessagesMeanNothingToDefaultProcessing) {
    const Hwnd w = TopLevel(0, 0, 100, 100);
    EXPECT_EQ(DefWindowProcW(w, 1025, 1, 2), 0);
    EXPECT_EQ(DefWindowProcW(w, 1026, 1, 2), 0);
}

namespace {

class Counter : public CWindowImpl {
public:
    BOOL ProcessWindowMessage(Hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        if (message == WM_USER) {
            ++users;
            result = 42;
            return TRUE;
        }
        return FALSE;
    }
    void OnFinalMessage(Hwnd) override { finals++; }
    int users = 0;
    int finals = 0;
};

} // namespace

TEST_F(WindowTest, AttachedObjectSeesMessagesFirstAndGetsTheFinalMessage) {
    const Hwnd dlg = TopLevel(0, 0, 100, 100);
    const Hwnd ctl = Child(dlg, 1, 0, 0, 10, 10);
    Counter counter;
    ASSERT_TRUE(counter.Attach(ctl));
    EXPECT_EQ(SendMessageW(ctl, WM_USER, 0, 0), 42);
    Recorder::Log().clear();
    SendMessageW(ctl, WM_USER + 5, 0, 0); // not handled: reaches the old procedure
    EXPECT_EQ(Recorder::Count(ctl, WM_USER + 5), 1);
    DestroyWindow(dlg);
    EXPECT_EQ(counter.finals, 1);
    EXPECT_FALSE(counter.m_hWnd);
}

namespace {

// An object that destroys its window, and with it itself, in its handler.
template<class Base>
class SelfDestroying : public Base {
public:
    explicit SelfDestroying(bool& gone) : gone(gone) {}
    BOOL ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) override {
        if (message != WM_USER)
            return FALSE;
        DestroyWindow(hwnd);
        result = 7;
        return TRUE;
    }
    void OnFinalMessage(Hwnd) override {
        gone = true;
        delete this;
    }
    bool& gone;
};

} // namespace

TEST_F(WindowTest, ObjectThatDestroysItselfInItsHandlerIsNotTouchedAfterwards) {
    // A window procedure answers with the handler's result.
    bool windowGone = false;
    const Hwnd w = TopLevel(0, 0, 100, 100);
    ASSERT_TRUE((new SelfDestroying<CWindowImpl>(windowGone))->Attach(w));
    EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 7);
    EXPECT_TRUE(windowGone);
    EXPECT_FALSE(IsWindow(w));

    // A dialog's result would go through its window, which is gone.
    bool dialogGone = false;
    DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = 100;
    t.cy = 80;
    const Hwnd d = (new SelfDestroying<CDialogImplBase>(dialogGone))->Create(Hwnd(), &t);
    ASSERT_TRUE(d);
    EXPECT_EQ(SendMessageW(d, WM_USER, 0, 0), 0);
    EXPECT_TRUE(dialogGone);
    EXPECT_FALSE(IsWindow(d));
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsEmptyAndUpdateWindowPaintsAtOnce) {
    const Hwnd w = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    PumpUntilIdle();
    Recorder::Log().clear();
    InvalidateRect(w, nullptr, TRUE);
    PostMessageW(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, Hwnd(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER); // posted messages come first
    ASSERT_TRUE(PeekMessageW(&msg, Hwnd(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    // Taking WM_PAINT does not validate.
    ASSERT_TRUE(PeekMessageW(&msg, Hwnd(), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    UpdateWindow(w);
    EXPECT_EQ(Recorder::Count(w, WM_PAINT), 1);
    EXPECT_FALSE(PeekMessageW(&msg, Hwnd(), 0, 0, PM_NOREMOVE));
}

namespace {

std::vector<Hwnd> ZOrder() {
    std::vector<Hwnd> order;
    for (Hwnd h = FindWindowW(u"TestRecorder", nullptr); h && order.size() < 16;
         h = GetWindow(h, GW_HWNDNEXT))
        order.push_back(h);
    return order;
}

Hwnd TopLevelEx(DWORD exStyle, int x, int y, int w, int h, Hwnd owner = {}) {
    return CreateWindowExW(exStyle, u"TestRecorder", u"", WS_POPUP, x, y, w, h, owner, {}, {}, nullptr);
}

} // namespace

TEST_F(WindowTest, TopmostBandStaysInFrontOfWhateverComesUp) {
    const Hwnd band = TopLevelEx(WS_EX_TOPMOST, 0, 0, 240, 30);
    ShowWindow(band, SW_SHOWNA);
    const Hwnd screen = TopLevel(0, 0, 240, 320);
    ShowWindow(screen, SW_SHOW);
    const Hwnd owned = TopLevel(0, 0, 240, 100, screen); // above its owner, still below the band
    ShowWindow(owned, SW_SHOW);
    const Hwnd later = TopLevel(0, 0, 240, 320);
    ShowWindow(later, SW_SHOW);
    SetWindowPos(screen, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ZOrder(), (std::vector<Hwnd>{band, owned, screen, later}));

    // What a topmost window owns joins its band.
    const Hwnd bandPopup = TopLevel(0, 200, 50, 50, band);
    ShowWindow(bandPopup, SW_SHOWNA);
    SetActiveWindow(later);
    EXPECT_EQ(ZOrder(), (std::vector<Hwnd>{bandPopup, band, later, owned, screen}));

    // Hit-testing follows: the band takes taps over its area.
    Recorder::Log().clear();
    backends::Tap(10, 10);
    backends::Tap(10, 150);
    PumpUntilIdle();
    EXPECT_EQ(Recorder::Count(band, WM_LBUTTONDOWN), 1);
    EXPECT_EQ(Recorder::Count(later, WM_LBUTTONDOWN), 1);

    // Out of the band and back in, by position and by style.
    SetWindowPos(band, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(GetWindowLongW(band, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SetActiveWindow(screen);
    EXPECT_EQ(ZOrder().front(), owned);
    SetWindowLongW(band, GWL_EXSTYLE, WS_EX_TOPMOST);
    EXPECT_EQ(ZOrder(), (std::vector<Hwnd>{bandPopup, band, owned, screen, later}));
    SetWindowPos(later, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ZOrder().front(), later);
    SetWindowPos(later, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ZOrder(), (std::vector<Hwnd>{bandPopup, band, later, owned, screen})) << "bottom of its band";
}

TEST_F(WindowTest, WindowThatTakesNoActivationGetsItOnlyWhenAsked) {
    const Hwnd screen = TopLevel(0, 40, 240, 200);
    ShowWindow(screen, SW_SHOW);
    const Hwnd bar = TopLevelEx(WS_EX_NOACTIVATE, 0, 0, 240, 30);
    Recorder::Log().clear();
    ShowWindow(bar, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), screen);
    EXPECT_EQ(ZOrder().front(), bar) << "shown in front all the same";
    ShowWindow(bar, SW_HIDE);
    SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_EQ(GetActiveWindow(), screen);

    backends::Tap(10, 10);
    PumpUntilIdle();
    EXPECT_EQ(Recorder::Count(bar, WM_LBUTTONDOWN), 1);
    EXPECT_EQ(Recorder::Count(bar, WM_ACTIVATE), 0);
    EXPECT_EQ(Recorder::Count(screen, WM_ACTIVATE), 0);

    // Never the successor of a window that goes.
    const Hwnd other = TopLevel(0, 40, 240, 200);
    ShowWindow(other, SW_SHOW);
    ASSERT_EQ(ZOrder(), (std::vector<Hwnd>{other, bar, screen}));
    ShowWindow(other, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), screen);
    DestroyWindow(screen);
    EXPECT_FALSE(GetActiveWindow());

    EXPECT_EQ(SetActiveWindow(bar), Hwnd());
    EXPECT_EQ(GetActiveWindow(), bar);
}

namespace {

struct Hooked {
    int hook;
    Hwnd hwnd;
    UINT message;
    WPARAM key;
};
std::vector<Hooked>& HookLog() {
    static std::vector<Hooked> log;
    return log;
}
BOOL FirstHook(const MSG& m) {
    HookLog().push_back({1, m.hwnd, m.message, m.wParam});
    return FALSE;
}
BOOL SecondHook(const MSG& m) {
    HookLog().push_back({2, m.hwnd, m.message, m.wParam});
    return m.wParam == 'X' || m.wParam == 'x';
}

} // namespace

TEST_F(WindowTest, KeyHooksSeeInputAsItBecomesMessagesNewestFirst) {
    HookLog().clear();
    const Hhook first = SetKeyHook(&FirstHook);
    const Hhook second = SetKeyHook(&SecondHook);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    const Hwnd top = TopLevel(0, 0, 100, 100);
    ShowWindow(top, SW_SHOW);
    const Hwnd late = Child(top, 7, 0, 0, 50, 20); // made after the hooks
    SetFocus(late);
    Recorder::Log().clear();
    backends::Key('A');
    backends::Key('X');
    backends::Type(u"x");
    PumpUntilIdle();

    std::vector<std::pair<int, UINT>> seen;
    for (const Hooked& h : HookLog()) {
        EXPECT_EQ(h.hwnd, late);
        seen.push_back({h.hook, h.message});
    }
    const std::vector<std::pair<int, UINT>> expected{{2, WM_KEYDOWN}, {1, WM_KEYDOWN}, {2, WM_KEYUP},
                                                     {1, WM_KEYUP},   {2, WM_KEYDOWN}, {2, WM_KEYUP},
                                                     {2, WM_CHAR}};
    EXPECT_EQ(seen, expected) << "the character made from a key is not input and passes no hook";
    std::vector<WPARAM> reached;
    for (const auto& l : Recorder::Log())
        if (l.hwnd == late && (l.message == WM_KEYDOWN || l.message == WM_KEYUP || l.message == WM_CHAR))
            reached.push_back(l.wParam);
    EXPECT_EQ(reached, (std::vector<WPARAM>{'A', 'a', 'A'}));

    EXPECT_TRUE(RemoveKeyHook(second));
    EXPECT_FALSE(RemoveKeyHook(second));
    EXPECT_FALSE(SetKeyHook(nullptr));
    Recorder::Log().clear();
    backends::Key('X');
    PumpUntilIdle();
    EXPECT_EQ(Recorder::Count(late, WM_KEYDOWN), 1);
    EXPECT_TRUE(RemoveKeyHook(first));
}

namespace {

int hookDepth = 0;
BOOL PeekingHook(const MSG& m) {
    HookLog().push_back({0, m.hwnd, m.message, m.wParam});
    if (hookDepth < 3) {
        ++hookDepth;
        MSG next;
        PeekMessageW(&next, Hwnd(), 0, 0, PM_NOREMOVE); // makes the queue convert what is left
        --hookDepth;
    }
    return FALSE;
}

} // namespace

TEST_F(WindowTest, HookThatLooksAtTheQueueLosesAndRepeatsNoInput) {
    HookLog().clear();
    const Hhook hook = SetKeyHook(&PeekingHook);
    const Hwnd top = TopLevel(0, 0, 100, 100);
    ShowWindow(top, SW_SHOW);
    SetFocus(top);
    Recorder::Log().clear();
    backends::KeyDown('A');
    backends::KeyUp('A');
    backends::KeyDown('B');
    PumpUntilIdle();
    std::vector<std::pair<UINT, WPARAM>> hooked, reached;
    for (const Hooked& h : HookLog())
        hooked.push_back({h.message, h.key});
    for (const auto& l : Recorder::Log())
        if (l.hwnd == top && (l.message == WM_KEYDOWN || l.message == WM_KEYUP))
            reached.push_back({l.message, l.wParam});
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYDOWN, 'B'}};
    EXPECT_EQ(hooked, expected);
    EXPECT_EQ(reached, expected) << "in their order";
    RemoveKeyHook(hook);
}
