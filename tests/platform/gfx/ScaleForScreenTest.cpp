// Sizes written for a 96-dpi screen, converted to the device's.
#include "platform/gfx/ScaleForScreen.h"

#include "platform/gfx/Screen.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using namespace plat;

TEST(ScaleForScreen, RoundsHalfAwayPerAxis) {
    setenv("QUILLORA_SCREEN", "240x320@96", 1);
    ReloadScreenProfile();
    ForgetScreenDpi();
    EXPECT_EQ(ScaleForScreen(17), 17);
    EXPECT_EQ(ScaleForScreen(-12, ScreenAxis::Horizontal), -12);
    ForgetScreenDpi();
    setenv("QUILLORA_SCREEN", "480x640@192", 1);
    ReloadScreenProfile();
    struct Case {
        int v, expected;
    };
    for (const Case c : {Case{17, 34}, Case{-3, -6}, Case{0, 0}, Case{19, 38}})
        EXPECT_EQ(ScaleForScreen(c.v), c.expected) << c.v;
    // The dpi is read once: a later change of the screen is not seen.
    setenv("QUILLORA_SCREEN", "240x320@96", 1);
    ReloadScreenProfile();
    EXPECT_EQ(ScaleForScreen(17), 34);
    for (const auto& [a, b, c, expected] : std::vector<std::tuple<int, int, int, int>>{
             {34, 96, 192, 17}, {-35, 96, 192, -18}, {5, 120, 96, 6}, {7, 1, 0, 0}})
        EXPECT_EQ(scale(a, b, c), expected);
}
