// Host input as it becomes messages: modifier state in a burst of keys, the
// wheel's routing, the directional pad's mark, the clipboard and the wait
// for animations.
#include "platform/ui/Clipboard.h"
#include "platform/ui/Describe.h"
#include "platform/ui/Messages.h"
#include "tests/platform/ui/UiFixture.h"

#include <nlohmann/json.hpp>
#include <thread>

using namespace plat;
using namespace uitest;
using plat::backends::PumpUntilIdle;

namespace {

class InputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Recorder::Register();
    }

    static std::vector<Logged> Wheels() {
        std::vector<Logged> out;
        for (const Logged& l : Recorder::Log())
            if (l.message == WM_MOUSEWHEEL)
                out.push_back(l);
        return out;
    }
};

TEST_F(InputTest, ModifierPressedInTheSameBurstIsDownForTheKeyItHolds) {
    const Hwnd w = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    SetFocus(w);
    std::vector<bool> controlAtC;
    Recorder::Hook() = [&](Hwnd, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_KEYDOWN && wp == 'C')
            controlAtC.push_back(GetKeyState(VK_CONTROL) < 0);
        return false;
    };
    // All four are queued before the first is taken.
    backends::KeyDown(VK_CONTROL);
    backends::Key('C');
    backends::KeyUp(VK_CONTROL);
    backends::Key('C');
    PumpUntilIdle();
    EXPECT_EQ(controlAtC, (std::vector<bool>{true, false}));
    std::vector<WPARAM> chars;
    for (const Logged& l : Recorder::Log())
        if (l.message == WM_CHAR)
            chars.push_back(l.wParam);
    EXPECT_EQ(chars, (std::vector<WPARAM>{0x03, 'c'}));
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
}

TEST_F(InputTest, WheelGoesUnderThePointerElseToTheFocusAndUpToTheParent) {
    // A screen with a view, a plain static (the wheel goes through it as the
    // stylus does) and a list with the focus; a bar that takes no activation.
    const Hwnd screen = TopLevel(0, 40, 240, 200, {}, WS_VISIBLE);
    const Hwnd view = Child(screen, 1028, 0, 0, 240, 100);
    Child(screen, 1012, 0, 100, 240, 20, 0, u"STATIC");
    const Hwnd list = Child(screen, 1007, 0, 120, 240, 80);
    CreateWindowExW(WS_EX_NOACTIVATE, u"TestRecorder", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 30, {}, {}, {},
                    nullptr);
    SetFocus(list);
    struct Case {
        const char* what;
        POINT pt;
        bool viewTakesIt;
        std::vector<Hwnd> receivers;
    };
    const Case cases[] = {
        {"over the view, unhandled", {20, 50}, false, {view, screen}},
        {"over the view, handled", {20, 50}, true, {view}},
        {"over the plain static", {20, 150}, false, {screen}},
        {"over no window", {20, 300}, false, {list, screen}},
        {"over the bar", {20, 10}, false, {list, screen}},
    };
    for (const Case& c : cases) {
        Recorder::Log().clear();
        Recorder::Hook() = [&](Hwnd h, UINT m, WPARAM, LPARAM, LRESULT&) {
            return c.viewTakesIt && h == view && m == WM_MOUSEWHEEL;
        };
        backends::Wheel(c.pt.x, c.pt.y, -2 * WHEEL_DELTA);
        PumpUntilIdle();
        const std::vector<Logged> got = Wheels();
        std::vector<Hwnd> receivers;
        for (const Logged& l : got) {
            receivers.push_back(l.hwnd);
            EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(l.wParam), -240) << c.what;
            EXPECT_EQ(GET_KEYSTATE_WPARAM(l.wParam), 0) << c.what;
            EXPECT_EQ(l.lParam, MAKELPARAM(WORD(c.pt.x), WORD(c.pt.y))) << c.what; // screen point
        }
        EXPECT_EQ(receivers, c.receivers) << c.what;
    }

    // The disabled owner of a modal loop gives it to the focus in the loop.
    const Hwnd popup = TopLevel(40, 200, 100, 40, screen, WS_VISIBLE);
    EnableWindow(screen, FALSE);
    SetFocus(popup);
    Recorder::Log().clear();
    Recorder::Hook() = nullptr;
    backends::KeyDown(VK_SHIFT);
    backends::Wheel(20, 50, WHEEL_DELTA);
    backends::KeyUp(VK_SHIFT);
    PumpUntilIdle();
    const std::vector<Logged> got = Wheels();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].hwnd, popup);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[0].wParam), WHEEL_DELTA);
    EXPECT_EQ(GET_KEYSTATE_WPARAM(got[0].wParam), MK_SHIFT);
}

TEST_F(InputTest, PadArrowLeavesItsMarkWaitingBehindTheArrow) {
    const Hwnd screen = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    const Hwnd view = Child(screen, 1, 0, 0, 100, 100);
    SetFocus(view);
    // What the detail screen's look-ahead sees when it handles the arrow.
    std::vector<WPARAM> waiting;
    Recorder::Hook() = [&](Hwnd, UINT m, WPARAM wp, LPARAM, LRESULT&) {
        if (m == WM_KEYDOWN && wp == VK_DOWN) {
            MSG next;
            waiting.push_back(PeekMessageW(&next, screen, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) ? next.wParam
                                                                                                : 0);
        }
        return false;
    };
    Recorder::Log().clear();
    backends::PadKey(VK_DOWN);
    backends::Key(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(waiting, (std::vector<WPARAM>{VK_DPAD_MARK, VK_DOWN}));
    std::vector<std::pair<UINT, WPARAM>> keys;
    for (const Logged& l : Recorder::Log())
        if (l.hwnd == view && l.message >= WM_KEYFIRST && l.message <= WM_KEYLAST)
            keys.emplace_back(l.message, l.wParam);
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, VK_DPAD_MARK}, {WM_KEYDOWN, VK_DOWN},
                                                           {WM_KEYUP, VK_DPAD_MARK},   {WM_KEYUP, VK_DOWN},
                                                           {WM_KEYDOWN, VK_DOWN},      {WM_KEYUP, VK_DOWN}};
    EXPECT_EQ(keys, expected); // and no character from the mark
}

TEST_F(InputTest, ClipboardKeepsTheTextAndTheDumpShowsIt) {
    EXPECT_EQ(GetClipboardText(), u"");
    EXPECT_TRUE(SetClipboardText(u"Harbour Caf\u00e9\n+1 555 0100"));
    EXPECT_EQ(GetClipboardText(), u"Harbour Caf\u00e9\n+1 555 0100");
    const auto dump = nlohmann::json::parse(DescribeScreen());
    EXPECT_EQ(dump["clipboard"], "Harbour Caf\xC3\xA9\n+1 555 0100");
}

TEST_F(InputTest, IdleLoopWaitsForARunningAnimationInsteadOfEnding) {
    const Hwnd w = TopLevel(0, 0, 10, 10);
    display->SetStarveLimit(10);
    BeginAnimation();
    std::thread mover([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PostMessageW(w, WM_USER, 1, 0);
        EndAnimation();
    });
    MSG msg;
    const BOOL got = GetMessageW(&msg, Hwnd(), 0, 0);
    mover.join();
    ASSERT_TRUE(got) << "the loop gave up while the animation ran";
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(RunningAnimations(), 0);
}

} // namespace
