// The resources as the window system reads them: every template makes its
// dialog with every control, of classes the platform has; menu bar word
// arrays are whole and point at menus and strings that exist; the bitmaps
// have their sizes, fit their statics and stay sharp.
#include "app/Startup.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/Screen.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/controls/CommonControls.h"
#include "resources/Bitmaps.h"
#include "resources/Dialogs.h"
#include "resources/Menus.h"
#include "resources/StringTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using namespace plat;
using testing_support::ScopedEnv;

constexpr UINT kTemplateIds[] = {130, 132, 133, 134, 135, 139, 161, 164, 165, 166};
constexpr UINT kMenuBarIds[] = {102, 103, 104, 105, 107, 145};

class ResourceWindowTest : public ::testing::TestWithParam<const char*> {
protected:
    ResourceWindowTest() : screen("QUILLORA_SCREEN", std::string(GetParam())) {}
    void SetUp() override {
        testing_support::UseTestFonts();
        ReloadScreenProfile();
        ResetWindowSystem();
        backends::InstallHeadless().SetStarveLimit(50);
        RegisterControlClasses();
    }
    void TearDown() override {
        ResetWindowSystem();
        ReloadScreenProfile();
    }
    ScopedEnv screen;
};

LONG_PTR IgnoreAll(Hwnd, UINT, WPARAM, LPARAM) {
    return FALSE;
}

TEST_P(ResourceWindowTest, EveryTemplateMakesItsDialogWithEveryControl) {
    for (const UINT id : kTemplateIds) {
        SCOPED_TRACE(id);
        const DialogTemplate* t = res::FindDialogTemplate(id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->resourceId, id);
        std::set<WORD> ids;
        for (const DialogItemTemplate& item : t->items) {
            WNDCLASSW wc;
            EXPECT_TRUE(GetClassInfoW(Hinstance(), item.className, &wc))
                << "control " << item.id << " names a class the platform lacks";
            EXPECT_TRUE(ids.insert(item.id).second) << "control id " << item.id << " twice";
        }
        const Hwnd dialog = CreateDialogIndirectParamW(Hinstance(), t, Hwnd(), &IgnoreAll, 0);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(DialogTemplateId(dialog), int(id));
        for (const DialogItemTemplate& item : t->items)
            EXPECT_TRUE(GetDlgItem(dialog, item.id)) << "control " << item.id;
        DestroyWindow(dialog);
    }
    EXPECT_EQ(res::FindDialogTemplate(131), nullptr);
}

// The logo is shown unscaled, so it must fit the static that shows it.
TEST_P(ResourceWindowTest, LogoFitsItsStaticInEveryTemplate) {
    const int dpi = GetScreenProfile().dpiY;
    const auto logo = res::DrawBitmap(res::IDB_LOGO, dpi);
    ASSERT_TRUE(logo);
    for (const UINT id : kTemplateIds) {
        const DialogTemplate* t = res::FindDialogTemplate(id);
        for (const DialogItemTemplate& item : t->items) {
            if (item.text != u"#131")
                continue;
            const RECT px = DialogUnitsToPixels(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy},
                                                DialogBaseUnits(t->faceName, t->pointSize));
            EXPECT_LE(logo->Width(), px.right - px.left) << "template " << id;
            EXPECT_LE(logo->Height(), px.bottom - px.top) << "template " << id;
        }
    }
    const Hbitmap loaded = res::LoadBitmap(res::IDB_LOGO);
    BITMAP bm;
    ASSERT_TRUE(loaded && GetObjectW(loaded, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, logo->Width());
    DeleteObject(loaded);
}

INSTANTIATE_TEST_SUITE_P(Screens, ResourceWindowTest, ::testing::Values("240x320@96", "480x640@192"));

TEST(MenuBarResources, WordArraysAreWholeAndPointAtWhatExists) {
    for (const UINT id : kMenuBarIds) {
        SCOPED_TRACE(id);
        const auto words = res::FindMenuBar(id);
        ASSERT_GE(words.size(), 2u);
        const WORD menuId = words[0];
        const std::size_t count = words[1];
        ASSERT_EQ(words.size(), 2 + 7 * count);
        const Hmenu menu = menuId ? LoadMenuResource(menuId) : Hmenu();
        EXPECT_EQ(menuId != 0, bool(menu));
        std::set<WORD> commands;
        for (std::size_t b = 0; b < count; ++b) {
            const WORD* w = &words[2 + 7 * b];
            EXPECT_EQ(w[0], 0xFFFE);
            EXPECT_TRUE(commands.insert(w[1]).second) << "command " << w[1] << " twice";
            EXPECT_EQ(w[2], 4);
            EXPECT_FALSE(res::LoadString(w[4]).empty()) << "label " << w[4];
            EXPECT_EQ(w[5], 0);
            if (w[3] == 0x18) {
                ASSERT_TRUE(menu);
                EXPECT_TRUE(GetSubMenu(menu, w[6])) << "drop-down of a missing sub-menu";
            } else {
                EXPECT_EQ(w[3], 0x10);
                EXPECT_EQ(w[6], 0xFFFF);
            }
        }
        if (menu)
            DestroyMenu(menu);
    }
    EXPECT_TRUE(res::FindMenuBar(106).empty());
}

TEST(MenuResources, Menu167HoldsTheCommandsInOrder) {
    const Hmenu menu = LoadMenuResource(167);
    ASSERT_TRUE(menu);
    const Hmenu sub = GetSubMenu(menu, 0);
    ASSERT_TRUE(sub);
    const UINT expected[] = {1005, 1008, 1037, 32831, 40012, 32792, 0, 32796, 0, 32790, 40013};
    ASSERT_EQ(GetMenuItemCount(sub), int(std::size(expected)));
    for (int i = 0; i < GetMenuItemCount(sub); ++i) {
        if (expected[i] == 0)
            EXPECT_TRUE(GetMenuState(sub, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) << i;
        else
            EXPECT_EQ(GetMenuItemID(sub, i), expected[i]) << i;
    }
    DestroyMenu(menu);
    EXPECT_FALSE(LoadMenuResource(168));
}

TEST(BitmapResources, SizesFollowHowEachIsShown) {
    struct Case {
        UINT id;
        int dpi;
        int side; // 0: none
    };
    const Case cases[] = {
        {res::IDB_LOGO, 96, 32},
        {res::IDB_LOGO, 192, 64},
        {res::IDB_LOGO, 120, 40},
        {res::IDB_ARROW_OPEN, 96, 13},
        {res::IDB_ARROW_OPEN, 192, 13},
        {res::IDB_ARROW_CLOSED, 192, 13},
        {130, 96, 0},
        {res::IDB_LOGO, 0, 0},
        {res::IDB_ARROW_OPEN, 2401, 0},
    };
    for (const Case& c : cases) {
        const auto s = res::DrawBitmap(c.id, c.dpi);
        if (!c.side) {
            EXPECT_FALSE(s) << c.id << "@" << c.dpi;
            continue;
        }
        ASSERT_TRUE(s) << c.id << "@" << c.dpi;
        EXPECT_EQ(s->Width(), c.side) << c.id << "@" << c.dpi;
        EXPECT_EQ(s->Height(), c.side) << c.id << "@" << c.dpi;
    }
}

// The chooser doubles the arrows with nearest neighbour: only whole pixels
// of two colours stay sharp. Closed points down, open up, both symmetric.
TEST(BitmapResources, ArrowsAreTwoColourMirrorImages) {
    const auto open = res::DrawBitmap(res::IDB_ARROW_OPEN, 96);
    const auto closed = res::DrawBitmap(res::IDB_ARROW_CLOSED, 96);
    ASSERT_TRUE(open && closed);
    const int n = open->Width();
    int inked = 0, topInk = -1, bottomInk = -1;
    for (int y = 0; y < n; ++y) {
        int rowInk = 0;
        for (int x = 0; x < n; ++x) {
            const std::uint32_t p = closed->Pixel(x, y);
            EXPECT_TRUE(p == 0xFFFFFF || p == closed->Pixel(n / 2, 4)) << x << "," << y;
            EXPECT_EQ(p, closed->Pixel(n - 1 - x, y)) << "not symmetric at " << x << "," << y;
            EXPECT_EQ(p, open->Pixel(x, n - 1 - y)) << "open is not closed flipped at " << x << "," << y;
            rowInk += p != 0xFFFFFF;
        }
        if (rowInk && topInk < 0)
            topInk = rowInk;
        if (rowInk)
            bottomInk = rowInk;
        inked += rowInk;
    }
    EXPECT_GT(inked, 0);
    EXPECT_GT(topInk, bottomInk); // wide at the top: pointing down
}

} // namespace

// The icon is the logo with the desktop showing through its rounded corners:
// over white it gives the logo's own pixels back, and the SVG names the same
// shapes and colours.
TEST(BitmapResources, TheIconIsTheLogoWithTransparentCorners) {
    const auto icon = res::DrawIcon(64);
    const auto logo = res::DrawBitmap(res::IDB_LOGO, 192); // 64 pixels too
    ASSERT_TRUE(icon && logo);
    ASSERT_EQ(icon->Width(), 64);
    auto alpha = [&](int x, int y) { return int(icon->Row(y)[x] >> 24); };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(63, 63), 0);
    EXPECT_EQ(alpha(32, 1), 255);
    EXPECT_EQ(alpha(32, 32), 255);
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t p = icon->Row(y)[x];
            const int a = int(p >> 24);
            for (int shift : {0, 8, 16}) {
                const int over = (int((p >> shift) & 0xFF) * a + 255 * (255 - a) + 127) / 255;
                worst = std::max(worst, std::abs(over - int((logo->Pixel(x, y) >> shift) & 0xFF)));
            }
        }
    }
    EXPECT_LE(worst, 2);
    EXPECT_FALSE(res::DrawIcon(0));
    EXPECT_FALSE(res::DrawIcon(1025));

    const std::string svg = res::LogoSvg();
    for (const char* part : {"viewBox=\"0 0 32 32\"", "rx=\"6\"", "#0B3F7E", "#105CB4", "#F0B428",
                             "points=\"16.5,18.5 19,16 27.5,25.5 25.5,27.5\""})
        EXPECT_NE(svg.find(part), std::string::npos) << part;

    std::vector<std::uint8_t> png;
    ASSERT_TRUE(plat::EncodePng(*icon, png, plat::PngAlpha::TopByte));
    EXPECT_EQ(png.at(25), 6) << "colour type RGBA";
    ASSERT_TRUE(plat::EncodePng(*logo, png));
    EXPECT_EQ(png.at(25), 2) << "colour type RGB";
}
