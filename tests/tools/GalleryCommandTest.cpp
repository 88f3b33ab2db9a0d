// The gallery run as the tool runs it, from its command line; and the
// up-down's arrows, which the gallery showed pointing the wrong way.
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/Screen.h"
#include "platform/ui/Display.h"
#include "platform/ui/controls/CommonControls.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"
#include "tools/Commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

const std::vector<std::string> kKinds{"static",   "button",    "edit",  "listbox", "updown",
                                      "listview", "pagedlist", "label", "chooser", "bitmap"};

int RunTool(std::vector<std::string> args) {
    CLI::App app;
    int exitCode = 0;
    tools::AddGalleryCommand(app, exitCode);
    std::vector<const char*> argv{"quillora-tool"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        return 2;
    }
    return exitCode;
}

class GalleryTest : public ::testing::Test {
protected:
    GalleryTest() : screen("QUILLORA_SCREEN", std::string("240x320@96")) {
        testing_support::UseTestFonts();
        plat::ReloadScreenProfile();
    }
    ~GalleryTest() override {
        plat::ResetWindowSystem();
        plat::ReloadScreenProfile();
    }

    ScopedEnv screen;
    TempDir dir;
};

TEST_F(GalleryTest, WritesEveryKindAtBothResolutionsAtTheScreenSize) {
    const fs::path out = dir.path() / "shots" / "new"; // made by the tool
    ASSERT_EQ(RunTool({"gallery", "--out", out.string()}), 0);
    for (const auto& [dpi, width, height] : {std::tuple{96, 240, 320}, std::tuple{192, 480, 640}}) {
        for (const std::string& kind : kKinds) {
            const fs::path file = out / ("controls-" + kind + "-" + std::to_string(dpi) + ".png");
            const std::optional<plat::Surface> png = plat::ReadPng(file);
            ASSERT_TRUE(png) << file;
            EXPECT_EQ(png->Width(), width) << file;
            EXPECT_EQ(png->Height(), height) << file;
        }
    }
    // The caller's profile is back.
    EXPECT_EQ(plat::GetScreenProfile().dpiY, 96);
}

bool Dark(std::uint32_t p) {
    return ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
}

// Width and height of the dark pixels' bounding box in rows [y0, y1).
std::pair<int, int> DarkExtent(const plat::Surface& s, int y0, int y1) {
    int left = s.Width(), right = -1, top = y1, bottom = -1;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < s.Width(); ++x) {
            if (Dark(s.Pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {right - left + 1, bottom - top + 1};
}

// The profile is switched inside one process: what the first resolution
// cached (the content's scale, the controls' scale) must not leak into the
// second. The first picture is 120 x 60 at 96 dpi, framed in black.
TEST_F(GalleryTest, PicturesScaleWithEachResolution) {
    const fs::path out = dir.path() / "out";
    ASSERT_EQ(RunTool({"gallery", "--out", out.string(), "--dpi", "96", "192"}), 0);
    const std::optional<plat::Surface> small = plat::ReadPng(out / "controls-bitmap-96.png");
    const std::optional<plat::Surface> large = plat::ReadPng(out / "controls-bitmap-192.png");
    ASSERT_TRUE(small && large);
    // Rows between the title bar and the second picture.
    EXPECT_EQ(DarkExtent(*small, 27, 150), std::make_pair(120, 60));
    EXPECT_EQ(DarkExtent(*large, 54, 300), std::make_pair(240, 120));
}

TEST_F(GalleryTest, FailuresGiveTheirExitCodes) {
    const fs::path blocked = dir.Write("file", std::string("not a folder"));
    EXPECT_EQ(RunTool({"gallery", "--out", (blocked / "under").string()}), 1);
    EXPECT_EQ(RunTool({"gallery", "--out", dir.path().string(), "--dpi", "120"}), 2);
    EXPECT_EQ(RunTool({"gallery"}), 2);
}

// Dark pixels per row of the frame's column band [x0, x1), rows [y0, y1).
std::vector<int> InkPerRow(const plat::FrameView& f, int x0, int x1, int y0, int y1) {
    std::vector<int> rows;
    for (int y = y0; y < y1; ++y) {
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = f.pixels[std::size_t(y) * std::size_t(f.stride) + std::size_t(x)];
            n += Dark(p);
        }
        if (n > 0)
            rows.push_back(n);
    }
    return rows;
}

TEST_F(GalleryTest, UpDownArrowsPointTowardTheirEnds) {
    plat::ResetWindowSystem();
    plat::backends::InstallHeadless().SetStarveLimit(50);
    plat::RegisterControlClasses();
    // Vertical: the upper half's arrow points up (its rows widen downward).
    const plat::Hwnd vertical =
        plat::CreateWindowExW(0, u"msctls_updown32", u"", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 30, 60,
                              plat::Hwnd(), plat::Hmenu(), {}, nullptr);
    const plat::Hwnd horizontal =
        plat::CreateWindowExW(0, u"msctls_updown32", u"", plat::WS_POPUP | plat::WS_VISIBLE | plat::UDS_HORZ,
                              100, 0, 60, 30, plat::Hwnd(), plat::Hmenu(), {}, nullptr);
    ASSERT_TRUE(vertical && horizontal);
    plat::backends::PumpUntilIdle();
    const plat::FrameView frame = plat::GetFrame();
    ASSERT_TRUE(frame.pixels);
    // Inside the boxes' frames.
    const std::vector<int> upper = InkPerRow(frame, 2, 28, 2, 28);
    const std::vector<int> lower = InkPerRow(frame, 2, 28, 32, 58);
    ASSERT_GE(upper.size(), 2u);
    ASSERT_GE(lower.size(), 2u);
    EXPECT_LT(upper.front(), upper.back());
    EXPECT_GT(lower.front(), lower.back());
    // Horizontal: the right half's arrow points right, so its columns narrow
    // to the right; read as rows of the transposed box, the widest row of the
    // left arrow comes last, of the right arrow first.
    auto inkPerColumn = [&](int x0, int x1) {
        std::vector<int> columns;
        for (int x = x0; x < x1; ++x) {
            const std::vector<int> c = InkPerRow(frame, x, x + 1, 2, 28);
            if (!c.empty())
                columns.push_back(int(c.size()));
        }
        return columns;
    };
    const std::vector<int> left = inkPerColumn(102, 128), right = inkPerColumn(132, 158);
    ASSERT_GE(left.size(), 2u);
    ASSERT_GE(right.size(), 2u);
    EXPECT_LT(left.front(), left.back());
    EXPECT_GT(right.front(), right.back());
}

// A checked box at each resolution: its frame follows a reloaded profile,
// and the tick stays off the frame (a gap of one line inside it).
TEST_F(GalleryTest, CheckBoxScalesAndKeepsItsTickInside) {
    plat::RegisterControlClasses();
    int heights[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const ScopedEnv profile("QUILLORA_SCREEN", std::string(i == 0 ? "240x320@96" : "480x640@192"));
        plat::ReloadScreenProfile();
        plat::ResetWindowSystem();
        plat::backends::InstallHeadless().SetStarveLimit(50);
        const plat::Hwnd box = plat::CreateWindowExW(
            0, u"BUTTON", u"", plat::WS_POPUP | plat::WS_VISIBLE | plat::BS_AUTOCHECKBOX, 0, 0, 60, 60,
            plat::Hwnd(), plat::Hmenu(), {}, nullptr);
        ASSERT_TRUE(box);
        plat::SendMessageW(box, plat::BM_SETCHECK, plat::BST_CHECKED, 0);
        plat::backends::PumpUntilIdle();
        const plat::FrameView f = plat::GetFrame();
        ASSERT_TRUE(f.pixels);
        auto dark = [&](int x, int y) {
            return Dark(f.pixels[std::size_t(y) * std::size_t(f.stride) + std::size_t(x)]);
        };
        int left = 60, right = -1, top = 60, bottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x)
                if (dark(x, y)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        heights[i] = bottom - top + 1;
        const int line = i + 1;
        for (int k = top + line; k <= bottom - line; ++k) {
            EXPECT_FALSE(dark(right - line, k)) << "right gap, row " << k << " at " << (i ? 192 : 96);
            EXPECT_FALSE(dark(left + line, k)) << "left gap, row " << k;
        }
        for (int k = left + line; k <= right - line; ++k)
            EXPECT_FALSE(dark(k, top + line)) << "top gap, column " << k;
    }
    EXPECT_EQ(heights[0], 12);
    EXPECT_EQ(heights[1], 24);
}

} // namespace
