// Host input as it becomes messages.
#include "platform/ui/Messages.h"
#include "tests/platform/ui/UiFixture.h"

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

} // namespace
