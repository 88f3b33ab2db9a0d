#include "authoring/Images.h"
#include "content/FontTable.h"
#include "controls/BitmapCtrl.h"
#include "controls/HLCombo.h"
#include "controls/HLListViewCtrl.h"
#include "controls/HLStatic.h"
#include "controls/ReflectorWnd.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Paint.h"
#include "tests/platform/ui/controls/ControlsFixture.h"

#include <gtest/gtest.h>
#include <numeric>
#include <thread>

using namespace plat;
using namespace uitest;
using backends::Key;
using backends::PumpUntilIdle;
using backends::Tap;

namespace {

class ProgramControlsTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ForgetScreenDpi();
        CHLListViewCtrl::SetTitleSource(
            [](std::uint32_t r) { return plat::FormatText(u"Item %u", unsigned(r)); });
    }
    void TearDown() override {
        CHLListViewCtrl::SetTitleSource({});
        ControlsTest::TearDown();
    }

    // A paged list in a reflecting pop-up, its notifications going to `owner`.
    void MakeList(int count, bool paged) {
        items.resize(std::size_t(count));
        std::iota(items.begin(), items.end(), 0u);
        owner = TopLevel(0, 0, 10, 10);
        host.Create(Hwnd(), RECT{0, 0, 240, 300}, WS_POPUP | WS_VISIBLE);
        list.Create(host.m_hWnd, RECT{0, 0, 240, 300}, 0x50805005, 1001);
        LVCOLUMNW column;
        column.mask = LVCF_FMT | LVCF_TEXT;
        column.pszText = u"";
        SendMessageW(list.m_hWnd, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
        list.target = owner;
        if (paged)
            list.SetPaging(true, 8);
        list.SetItems(&items, nullptr);
        SetFocus(list.m_hWnd);
        PumpUntilIdle();
        Recorder::Log().clear();
    }

    nlohmann::json Rows() { return Describe(list.m_hWnd)["rows"]; }

    // The items chosen (NM_CLICK posted to the owner), in order.
    std::vector<int> Chosen() {
        std::vector<int> out;
        for (const Logged& l : Received(owner, WM_NOTIFY)) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(l.lParam);
            if (nm->hdr.code == NM_CLICK)
                out.push_back(nm->iItem);
        }
        return out;
    }

    void SelectRow(int row) {
        LVITEMW item;
        item.mask = LVIF_STATE;
        item.state = row < 0 ? 0 : (LVIS_SELECTED | LVIS_FOCUSED);
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list.m_hWnd, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
    }

    std::vector<std::uint32_t> items;
    Hwnd owner;
    CReflectorWnd host;
    CHLListViewCtrl list;
};

using Row = std::vector<std::string>;

TEST_F(ProgramControlsTest, TwentyItemsInPagesOfEight) {
    MakeList(20, true);
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0].get<Row>(), (Row{"1", "Item 0"}));
    EXPECT_EQ(rows[8].get<Row>(), (Row{"9", "More..."}));

    Key('9'); // "More..." by its digit: the next page, no choice
    PumpUntilIdle();
    EXPECT_EQ(list.GetPage(), 1);
    EXPECT_EQ(Rows()[0].get<Row>(), (Row{"1", "Item 8"}));
    Key('3');
    PumpUntilIdle();
    EXPECT_EQ(Chosen(), std::vector<int>{10});

    Key('9');
    PumpUntilIdle();
    rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].get<Row>(), (Row{"4", "Item 19"}));
    Key('5'); // beyond the rows of the page
    PumpUntilIdle();
    EXPECT_EQ(Chosen().size(), 1u);

    Key(VK_F8); // star: a page back
    PumpUntilIdle();
    EXPECT_EQ(list.GetPage(), 1);
    Key(VK_F8);
    Key(VK_F8); // on page 0 nothing more
    PumpUntilIdle();
    EXPECT_EQ(list.GetPage(), 0);

    Key(VK_F9); // pound: the very last item, on its page
    PumpUntilIdle();
    EXPECT_EQ(list.GetPage(), 2);
    EXPECT_EQ(list.GetSelection(), 19);
    SelectRow(-1);
    EXPECT_EQ(list.GetSelection(), -1);
    Key(VK_RETURN); // nothing selected: nothing chosen
    PumpUntilIdle();
    EXPECT_EQ(Chosen().size(), 1u);

    list.ShowPage(0);
    SelectRow(8);
    Key(VK_RETURN); // Enter on "More...": the next page with its first item selected
    PumpUntilIdle();
    EXPECT_EQ(list.GetPage(), 1);
    EXPECT_EQ(list.GetSelection(), 8);
    Key(VK_RIGHT);
    PumpUntilIdle();
    EXPECT_EQ(Chosen(), (std::vector<int>{10, 8}));

    Key(VK_LEFT);
    PumpUntilIdle();
    const auto back = Received(owner, WM_USER + 2);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].wParam, 1001u);
}

TEST_F(ProgramControlsTest, NineItemsInPagesOfEightShowOnePageOfNineRows) {
    MakeList(9, true);
    ASSERT_EQ(Rows().size(), 9u);
    SelectRow(8);
    Key(VK_RETURN);
    PumpUntilIdle();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].get<Row>(), (Row{"1", "Item 8"}));
    EXPECT_EQ(list.GetSelection(), 8);
}

TEST_F(ProgramControlsTest, QuickChoicesKeepTheirOwnNotificationRecords) {
    MakeList(20, true);
    Key('1');
    Key('2'); // both keys are queued before the first choice is handled
    PumpUntilIdle();
    EXPECT_EQ(Chosen(), (std::vector<int>{0, 1}));
}

TEST_F(ProgramControlsTest, WithoutPagingStarAndPoundReachTheListView) {
    MakeList(20, false);
    EXPECT_EQ(Rows()[0].get<Row>(), (Row{"Item 0"}));
    Key(VK_END);
    PumpUntilIdle();
    EXPECT_EQ(list.GetSelection(), 19); // the list view's own End
    Key(VK_F8);
    Key('3');
    PumpUntilIdle();
    EXPECT_EQ(list.GetSelection(), 19);
    EXPECT_TRUE(Chosen().empty());
    Key(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(Chosen(), std::vector<int>{19});
}

TEST_F(ProgramControlsTest, ItemsGrowingOnAWorkerReachTheRowCountByPost) {
    MakeList(0, false);
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    list.SetItems(&items, &lock);
    std::thread worker([&] {
        for (std::uint32_t i = 0; i < 50; ++i) {
            {
                CriticalSectionLock hold(lock);
                items.push_back(i);
            }
            list.ItemCountChanged();
        }
    });
    worker.join();
    EXPECT_EQ(SendMessageW(list.m_hWnd, LVM_GETITEMCOUNT, 0, 0), 0); // nothing applied off the queue
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(list.m_hWnd, LVM_GETITEMCOUNT, 0, 0), 50);
    EXPECT_EQ(list.GetItemText(49), u"Item 49");
    EXPECT_EQ(list.GetItemText(50), u""); // beyond the array: not read
    list.SetItems(nullptr, nullptr);
    DeleteCriticalSection(&lock);
}

class ChooserTest : public ProgramControlsTest {
protected:
    void MakeChooser(int count, int y) {
        items.resize(std::size_t(count));
        std::iota(items.begin(), items.end(), 0u);
        dialog = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
        const Hwnd placeholder = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 10, y, 200, 16,
                                                 dialog, Hmenu(1000), {}, nullptr);
        ASSERT_TRUE(combo.Attach(placeholder));
        listFont = CreateFontIndirectW(ListFontDescription(ClearType::Off));
        combo.SetFont(listFont, FALSE);
        combo.list.SetItems(&items, nullptr);
        combo.LayoutDropDown();
        combo.DropDown(false);
        PumpUntilIdle();
    }
    void TearDown() override {
        ResetWindowSystem();
        if (listFont)
            DeleteObject(listFont);
        ProgramControlsTest::TearDown();
    }
    int ChoicesSent() {
        int n = 0;
        for (const Logged& l : Received(dialog, WM_COMMAND))
            n += l.wParam == MAKEWPARAM(1000, CBN_SELCHANGE) && l.lParam == LPARAM(combo.m_hWnd.value);
        return n;
    }
    void TapCaption() {
        RECT r;
        GetWindowRect(combo.caption.m_hWnd, &r);
        Tap(r.left + 5, (r.top + r.bottom) / 2);
        PumpUntilIdle();
    }

    Hwnd dialog;
    CHLCombo combo;
    Hfont listFont;
};

TEST_F(ChooserTest, ThreeItemsOpenFourRowsAndAChoiceIsSentOnce) {
    MakeChooser(3, 40);
    EXPECT_EQ(GetWindowTextW(combo.caption.m_hWnd), u"Please choose here");
    EXPECT_EQ(Received(dialog, WM_USER + 1).size(), 1u);
    ASSERT_GT(combo.GetRowHeight(), 0);

    TapCaption();
    ASSERT_TRUE(combo.IsOpen());
    EXPECT_TRUE(IsWindowVisible(combo.GetDropDownWindow()));
    EXPECT_TRUE(IsWindowVisible(combo.GetShadowWindow()));
    EXPECT_EQ(GetFocus(), combo.list.m_hWnd);
    const RECT drop = combo.GetDropRect();
    EXPECT_EQ(drop.bottom - drop.top, ScaleForScreen(9) + 4 * combo.GetRowHeight());
    EXPECT_EQ(Describe(combo.list.m_hWnd)["rows"].size(), 3u);
    RECT shadow, dropWindow;
    GetWindowRect(combo.GetShadowWindow(), &shadow);
    GetWindowRect(combo.GetDropDownWindow(), &dropWindow);
    EXPECT_EQ(shadow.left - dropWindow.left, ScaleForScreen(3, ScreenAxis::Horizontal));
    EXPECT_EQ(shadow.top - dropWindow.top, ScaleForScreen(5));

    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    PumpUntilIdle();
    EXPECT_FALSE(combo.IsOpen());
    EXPECT_FALSE(IsWindowVisible(combo.GetDropDownWindow()));
    EXPECT_FALSE(IsWindowVisible(combo.GetShadowWindow()));
    EXPECT_EQ(GetWindowTextW(combo.caption.m_hWnd), u"Item 1");
    EXPECT_EQ(ChoicesSent(), 1);
    EXPECT_EQ(combo.list.GetSelection(), 1);
}

TEST_F(ChooserTest, ATapOnARowChoosesItATapElsewhereOnlyCloses) {
    MakeChooser(3, 40);
    TapCaption();
    RECT row{};
    SendMessageW(combo.list.m_hWnd, LVM_GETITEMRECT, 2, LPARAM(&row));
    POINT p{row.left + 30, (row.top + row.bottom) / 2};
    ClientToScreen(combo.list.m_hWnd, &p);
    Tap(p.x, p.y);
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextW(combo.caption.m_hWnd), u"Item 2");
    EXPECT_EQ(ChoicesSent(), 1);

    TapCaption();
    ASSERT_TRUE(combo.IsOpen());
    Tap(120, 300); // on the dialog, away from the drop-down
    PumpUntilIdle();
    EXPECT_FALSE(combo.IsOpen());
    EXPECT_FALSE(IsWindowVisible(combo.GetDropDownWindow()));
    EXPECT_EQ(ChoicesSent(), 1);
    EXPECT_EQ(GetWindowTextW(combo.caption.m_hWnd), u"Item 2");
}

TEST_F(ChooserTest, EscapeAndBackCloseWithoutAChoice) {
    MakeChooser(3, 40);
    TapCaption();
    Key(VK_ESCAPE);
    PumpUntilIdle();
    EXPECT_FALSE(combo.IsOpen());
    TapCaption();
    Key(VK_LEFT);
    PumpUntilIdle();
    EXPECT_FALSE(combo.IsOpen());
    const auto back = Received(dialog, WM_USER + 2);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].wParam, 1000u);
    EXPECT_EQ(back[0].lParam, LPARAM(combo.m_hWnd.value));
    EXPECT_EQ(ChoicesSent(), 0);
}

TEST_F(ChooserTest, TwentyItemsShowAtMostEightAPageFewerLowOnTheScreen) {
    MakeChooser(20, 40);
    EXPECT_EQ(combo.GetVisibleRows(), 8);
    TapCaption();
    const auto rows = Describe(combo.list.m_hWnd)["rows"];
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[8][1], "More...");
}

TEST_F(ChooserTest, LowOnTheScreenFewerRowsButNeverNone) {
    MakeChooser(20, 230);
    EXPECT_LT(combo.GetVisibleRows(), 8);
    EXPECT_GE(combo.GetVisibleRows(), 1);
    combo.Select(5);
    EXPECT_EQ(GetWindowTextW(combo.caption.m_hWnd), u"Item 5");
    EXPECT_EQ(combo.list.GetSelection(), 5);
}

TEST_F(ProgramControlsTest, LabelsFitTheirText) {
    const Hwnd dialog = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    struct Case {
        DWORD style;
        bool keepsLeft, keepsRight;
    };
    const Case cases[] = {{SS_LEFT, true, false}, {SS_RIGHT, false, true}, {SS_CENTER, true, true}};
    for (const Case& c : cases) {
        CHLStatic label;
        label.Create(dialog, RECT{100, 10, 200, 30}, u"Short", WS_CHILD | WS_VISIBLE | c.style, 1010);
        label.SetLabelFont(CHLStatic::Weight::Bold, 0, CHLStatic::Underlined::No, RGB(0, 0, 128));
        RECT before;
        GetWindowRect(label.m_hWnd, &before);
        label.SetText(u"A label much longer than its first text");
        RECT after;
        GetWindowRect(label.m_hWnd, &after);
        EXPECT_EQ(after.left == before.left, c.keepsLeft) << c.style;
        EXPECT_EQ(after.right == before.right, c.keepsRight) << c.style;
        EXPECT_EQ(after.bottom - after.top, 20) << c.style;
        if (c.style != SS_CENTER) {
            EXPECT_GT(after.right - after.left, before.right - before.left) << c.style;
        }
        DestroyWindow(label.m_hWnd);
    }
}

// The fitted width never passes the label's box; a move from outside
// changes the box by as much as it changes the width, and the label fits
// its text again within it.
TEST_F(ProgramControlsTest, LabelsFitTheirTextWithinTheirBox) {
    const Hwnd dialog = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    CHLStatic label;
    label.Create(dialog, RECT{10, 10, 110, 30}, u"Short", WS_CHILD | WS_VISIBLE, 1010);
    label.SetLabelFont(CHLStatic::Weight::Bold, 13, CHLStatic::Underlined::No, RGB(0, 0, 0));
    auto width = [&] {
        RECT r;
        GetWindowRect(label.m_hWnd, &r);
        return int(r.right - r.left);
    };
    const int shortWidth = width();
    EXPECT_LT(shortWidth, 100);
    label.SetText(u"A label much longer than the box it was given in its template");
    EXPECT_EQ(width(), 100);
    MoveWindow(label.m_hWnd, 10, 10, 80, 20, TRUE); // a layout narrows it by 20
    EXPECT_EQ(width(), 80);
    label.SetText(u"Short");
    EXPECT_EQ(width(), shortWidth);
    MoveWindow(label.m_hWnd, 10, 10, shortWidth + 60, 20, TRUE); // widened by 60: the box is 140
    EXPECT_EQ(width(), shortWidth);
    label.SetText(u"A label much longer than the box it was given in its template");
    EXPECT_EQ(width(), 140);
    DestroyWindow(label.m_hWnd);
}

class BitmapCtrlTest : public ProgramControlsTest {
protected:
    // Red picture of w x h in a control of cw x ch at the screen's top-left.
    void Show(int w, int h, int cw, int ch) {
        dialog = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
        const Hwnd stat = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, cw, ch, dialog,
                                          Hmenu(1014), {}, nullptr);
        ASSERT_TRUE(control.Attach(stat));
        const auto bmp = authoring::EncodeBmp(authoring::Image(w, h, {255, 0, 0}));
        ASSERT_TRUE(control.picture.LoadBmp(bmp.data(), bmp.size()));
        InvalidateRect(stat, nullptr, TRUE);
        PumpUntilIdle();
    }
    std::uint32_t Pixel(int x, int y) {
        const FrameView f = GetFrame();
        return f.pixels[std::size_t(y) * std::size_t(f.stride) + std::size_t(x)] & 0xFFFFFF;
    }
    Hwnd dialog;
    CBitmapCtrl control;
};

constexpr std::uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

TEST_F(BitmapCtrlTest, AWidePictureShrinksToFitCentredVertically) {
    Show(240, 100, 120, 200); // drawn 120 x 50 at y 75
    EXPECT_EQ(Pixel(60, 74), kWhite);
    EXPECT_EQ(Pixel(60, 75), kRed);
    EXPECT_EQ(Pixel(0, 100), kRed);
    EXPECT_EQ(Pixel(119, 124), kRed);
    EXPECT_EQ(Pixel(60, 125), kWhite);
}

TEST_F(BitmapCtrlTest, ASmallPictureIsDrawnUnscaledInTheMiddle) {
    Show(50, 40, 100, 100); // at (25, 30)
    EXPECT_EQ(Pixel(24, 50), kWhite);
    EXPECT_EQ(Pixel(25, 30), kRed);
    EXPECT_EQ(Pixel(74, 69), kRed);
    EXPECT_EQ(Pixel(75, 50), kWhite);
    EXPECT_EQ(Pixel(50, 70), kWhite);
}

TEST_F(BitmapCtrlTest, EnterAndArrowsSendOkToTheDialog) {
    Show(10, 10, 100, 100);
    SetFocus(control.m_hWnd);
    Recorder::Log().clear();
    for (UINT vk : {VK_RETURN, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, UINT('A')})
        Key(vk);
    PumpUntilIdle();
    int oks = 0;
    for (const Logged& l : Received(dialog, WM_COMMAND))
        oks += l.wParam == MAKEWPARAM(IDOK, 0);
    EXPECT_EQ(oks, 5);
}

} // namespace
