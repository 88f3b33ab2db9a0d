#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/TextOut.h"
#include "platform/ui/Paint.h"
#include "tests/platform/ui/controls/ControlsFixture.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace uitest;
using backends::PumpUntilIdle;

namespace {

Hwnd Control(Hwnd parent, const char16_t* cls, int id, int x, int y, int w, int h, DWORD style,
             const char16_t* text = u"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           Hmenu(std::uint32_t(id)), {}, nullptr);
}

int PosOf(Hwnd upDown) {
    return short(LOWORD(WPARAM(SendMessageW(upDown, UDM_GETPOS, 0, 0))));
}

} // namespace

TEST_F(ControlsTest, EditTakesTypedTextBackspaceAndSelection) {
    const Hwnd dlg = TopLevel(0, 0, 240, 100, {}, WS_VISIBLE);
    const Hwnd edit = Control(dlg, u"EDIT", 1053, 10, 10, 100, 20, ES_AUTOHSCROLL | WS_BORDER);
    SetFocus(edit);
    backends::Type(u"Héllo wörld, a long line");
    backends::Key(VK_BACK);
    backends::Key(VK_BACK);
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextW(edit), u"Héllo wörld, a long li");
    // The caret sits at the end, scrolled into view: the field is narrower than the text.
    EXPECT_EQ(Describe(edit)["caret"], 22);

    SendMessageW(edit, EM_SETSEL, 0, -1);
    backends::Type(u"x");
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextW(edit), u"x");
    backends::Key(VK_LEFT);
    backends::Key(VK_DELETE);
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextW(edit), u"");
    backends::Key(VK_BACK); // nothing left to erase
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextW(edit), u"");
}

TEST_F(ControlsTest, NumberFieldTakesDigitsAndOneLeadingMinus) {
    const Hwnd dlg = TopLevel(0, 0, 240, 100, {}, WS_VISIBLE);
    const Hwnd edit = Control(dlg, u"EDIT", 1045, 10, 10, 60, 20, ES_NUMBER);
    SetFocus(edit);
    backends::Type(u"1a2-");
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextW(edit), u"12");
    SendMessageW(edit, EM_SETSEL, 0, 0);
    backends::Type(u"--");
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextW(edit), u"-12");
}

TEST_F(ControlsTest, MultiLineReadOnlyWrapsAndScrolls) {
    const Hwnd dlg = TopLevel(0, 0, 240, 200, {}, WS_VISIBLE);
    std::u16string text;
    for (int i = 0; i < 12; ++i)
        text += u"Paragraph of the legal terms that wraps.\r\n\r\n";
    const Hwnd edit =
        Control(dlg, u"EDIT", 1032, 0, 0, 120, 80,
                ES_MULTILINE | ES_READONLY | ES_WANTRETURN | WS_VSCROLL | WS_BORDER, text.c_str());
    const int lines = int(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    EXPECT_GT(lines, 36); // every paragraph takes more than one line
    SetFocus(edit);
    backends::Type(u"x");
    backends::Key(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextW(edit), text);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
    EXPECT_EQ(si.nPos, 1);
    EXPECT_EQ(si.nMax, lines - 1);
}

TEST_F(ControlsTest, UpDownRangesNeverLeaveTheirLimits) {
    const Hwnd dlg = TopLevel(0, 0, 240, 100, {}, WS_VISIBLE);
    const Hwnd field = Control(dlg, u"EDIT", 1045, 10, 10, 60, 20, ES_NUMBER);
    // Aligned left: the arrows take x 10..50, the field 50..70.
    const Hwnd spin = Control(dlg, u"msctls_updown32", 1044, 80, 10, 40, 20, 0xFA);
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(WORD(short(-10)), 10)); // lower 10, upper -10
    SendMessageW(spin, UDM_SETPOS, 0, 0);
    Recorder::Log().clear();
    backends::Tap(45, 20); // the right arrow: toward the upper limit, -10
    PumpUntilIdle();
    EXPECT_EQ(PosOf(spin), -1);
    EXPECT_EQ(GetWindowTextW(field), u"-1");
    const auto scrolls = Received(dlg, WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 2u);
    EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_THUMBPOSITION);
    EXPECT_EQ(short(HIWORD(scrolls[0].wParam)), -1);
    EXPECT_EQ(scrolls[0].lParam, LPARAM(spin.value));
    EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL);
    for (int i = 0; i < 15; ++i)
        backends::Tap(45, 20);
    PumpUntilIdle();
    EXPECT_EQ(PosOf(spin), -10);
    for (int i = 0; i < 25; ++i)
        backends::Tap(15, 20);
    PumpUntilIdle();
    EXPECT_EQ(PosOf(spin), 10);

    // Maximum results: lower 500, upper 1.
    SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(1, 500));
    SendMessageW(spin, UDM_SETPOS, 0, 700);
    EXPECT_EQ(PosOf(spin), 500);
    backends::Tap(15, 20);
    PumpUntilIdle();
    EXPECT_EQ(PosOf(spin), 500);
    SendMessageW(spin, UDM_SETPOS, 0, 1);
    backends::Tap(45, 20);
    PumpUntilIdle();
    EXPECT_EQ(PosOf(spin), 1);
    backends::Tap(15, 20);
    PumpUntilIdle();
    EXPECT_EQ(PosOf(spin), 2);
}

TEST_F(ControlsTest, UpDownStepsItsListBoxBuddyWrappingAndOpensTheFullList) {
    const Hwnd dlg = TopLevel(0, 0, 240, 300, {}, WS_VISIBLE);
    const Hwnd list = Control(dlg, u"LISTBOX", 1046, 10, 10, 80, 18, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT);
    // Aligned left: the arrows take x 10..50, the list 50..90.
    const Hwnd spin = Control(dlg, u"msctls_updown32", 1062, 100, 10, 40, 18, 0xFB);
    SetWindowLongW(spin, GWL_STYLE, GetWindowLongW(spin, GWL_STYLE) | UDS_EXPANDABLE);
    for (const char16_t* face : {u"Database Default", u"DejaVu Sans", u"DejaVu Serif"})
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(face));
    SendMessageW(list, LB_SETCURSEL, 2, 0);
    Recorder::Log().clear();
    backends::Tap(45, 18); // toward the next item: wraps to the first
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    const auto commands = Received(dlg, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1046, LBN_SELCHANGE));
    backends::Tap(15, 18); // back: wraps to the last
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);

    // A tap on the list box opens every item over the screen; a tap there chooses.
    backends::Tap(70, 18);
    PumpUntilIdle();
    const Hwnd picker = FindWindowW(u"PlatFullList", nullptr);
    ASSERT_TRUE(picker);
    const Hwnd full = GetWindow(picker, GW_CHILD);
    EXPECT_EQ(Describe(full)["items"].size(), 3u);
    RECT item;
    GetWindowRect(full, &item);
    backends::Tap(item.left + 20, item.top + 3); // the first row
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(picker));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ControlsTest, AlignedUpDownTakesItsBuddysEdgeAndNarrowsIt) {
    struct Case {
        DWORD style;
        bool setBuddy; // UDM_SETBUDDY instead of the automatic buddy
        RECT spin, field;
    };
    // The field at 10..110 x 10..30, the up-down made at 150, 12, 30 x 14.
    const Case cases[] = {
        {UDS_AUTOBUDDY | UDS_ALIGNLEFT, false, {10, 10, 40, 30}, {40, 10, 110, 30}},
        {UDS_AUTOBUDDY | UDS_ALIGNRIGHT, false, {80, 10, 110, 30}, {10, 10, 80, 30}},
        {UDS_ALIGNRIGHT, true, {80, 10, 110, 30}, {10, 10, 80, 30}},
        {UDS_AUTOBUDDY, false, {150, 12, 180, 26}, {10, 10, 110, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const Hwnd dlg = TopLevel(0, 0, 240, 100, {}, WS_VISIBLE);
        const Hwnd field = Control(dlg, u"EDIT", 1045, 10, 10, 100, 20, ES_NUMBER);
        const Hwnd spin = Control(dlg, u"msctls_updown32", 1044, 150, 12, 30, 14, c.style | UDS_HORZ);
        if (c.setBuddy)
            SendMessageW(spin, UDM_SETBUDDY, WPARAM(field.value), 0);
        // Taking the same buddy again must not narrow it twice.
        SendMessageW(spin, UDM_SETBUDDY, WPARAM(field.value), 0);
        RECT s, f;
        GetWindowRect(spin, &s);
        GetWindowRect(field, &f);
        EXPECT_EQ(std::vector<LONG>({s.left, s.top, s.right, s.bottom}),
                  std::vector<LONG>({c.spin.left, c.spin.top, c.spin.right, c.spin.bottom}));
        EXPECT_EQ(std::vector<LONG>({f.left, f.top, f.right, f.bottom}),
                  std::vector<LONG>({c.field.left, c.field.top, c.field.right, c.field.bottom}));
        DestroyWindow(dlg);
    }
}

// Without LBS_NOINTEGRALHEIGHT a list box shrinks to whole rows, at every
// size it is given; its scroll bar shows while the items overflow.
TEST_F(ControlsTest, ListBoxShowsWholeRowsAndItsScrollBarWhenItemsOverflow) {
    const Hwnd dlg = TopLevel(0, 0, 240, 300, {}, WS_VISIBLE);
    const Hwnd integral = Control(dlg, u"LISTBOX", 1046, 10, 10, 100, 70, LBS_NOTIFY);
    const Hwnd free = Control(dlg, u"LISTBOX", 1047, 120, 10, 100, 70, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT);
    auto clientHeight = [](Hwnd h) {
        RECT r;
        GetClientRect(h, &r);
        return int(r.bottom);
    };
    // A row is the font's line and one pixel.
    const Hdc dc = GetDC(Hwnd());
    const Hgdiobj old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)); // no WM_SETFONT came
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    SelectObject(dc, old);
    ReleaseDC(Hwnd(), dc);
    const int row = int(tm.tmHeight) + 1;
    const int given = clientHeight(free);
    for (int height : {70, 200, 71, 70}) {
        MoveWindow(integral, 10, 10, 100, height, TRUE);
        EXPECT_EQ(clientHeight(integral), (given + height - 70) / row * row) << height;
    }
    EXPECT_EQ(clientHeight(free), given);
    for (int i = 0; i < given / row; ++i)
        SendMessageW(integral, LB_ADDSTRING, 0, LPARAM(u"Harbour"));
    EXPECT_FALSE(GetWindowLongW(integral, GWL_STYLE) & WS_VSCROLL);
    SendMessageW(integral, LB_ADDSTRING, 0, LPARAM(u"Harbour"));
    EXPECT_TRUE(GetWindowLongW(integral, GWL_STYLE) & WS_VSCROLL);
    SendMessageW(integral, LB_RESETCONTENT, 0, 0);
    EXPECT_FALSE(GetWindowLongW(integral, GWL_STYLE) & WS_VSCROLL);
}

TEST_F(ControlsTest, ListBoxFindsExactTextWithoutCaseFromTheNextItem) {
    const Hwnd dlg = TopLevel(0, 0, 240, 100, {}, WS_VISIBLE);
    const Hwnd list = Control(dlg, u"LISTBOX", 1046, 10, 10, 80, 18, LBS_NOTIFY);
    for (const char16_t* face : {u"Database Default", u"Arial", u"Tahoma", u"arial"})
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(face));
    struct Case {
        WPARAM start;
        const char16_t* text;
        LRESULT found;
    };
    const Case cases[] = {
        {0, u"TAHOMA", 2},
        {0, u"Arial", 1},
        {1, u"ARIAL", 3},
        {3, u"arial", 1},
        {0, u"database default", 0}, // wraps round to item 0
        {WPARAM(-1), u"Database Default", 0},
        {0, u"Verdana", LB_ERR},
        {0, u"Aria", LB_ERR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, c.start, LPARAM(c.text)), c.found)
            << int(c.start) << " " << c.found;
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), -1);
}

TEST_F(ControlsTest, CheckBoxTogglesOnTapAndSpace) {
    const Hwnd dlg = TopLevel(0, 0, 240, 100, {}, WS_VISIBLE);
    const Hwnd box =
        Control(dlg, u"BUTTON", 1075, 10, 10, 150, 20, BS_AUTOCHECKBOX | WS_TABSTOP, u"Enable ClearType");
    backends::Tap(20, 20);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    backends::Key(VK_SPACE);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    const auto clicks = Received(dlg, WM_COMMAND);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].wParam, MAKEWPARAM(1075, BN_CLICKED));
    // A press that ends outside the box is no click.
    backends::Drag(20, 20, 200, 80, 2);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlsTest, OwnerDataListAsksOnlyForTheRowsItDraws) {
    const Hwnd dlg = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    int asked = 0;
    Recorder::Hook() = [&](Hwnd, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_NOTIFY || reinterpret_cast<NMHDR*>(l)->code != LVN_GETDISPINFOW)
            return false;
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(l);
        static char16_t text[32];
        const std::u16string s = u"Row " + std::u16string(1, char16_t(u'0' + info->item.iItem % 10));
        std::copy(s.begin(), s.end(), text);
        text[s.size()] = 0;
        info->item.pszText = text;
        ++asked;
        r = 0;
        return true;
    };
    const Hwnd list = Control(dlg, u"SysListView32", 1001, 0, 0, 240, 200, 0x5005 | WS_BORDER);
    LVCOLUMNW column;
    column.mask = LVCF_WIDTH;
    column.cx = 200;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    SendMessageW(list, LVM_SETITEMCOUNT, 1000000, 0);
    PumpUntilIdle();
    const int perPage = int(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    EXPECT_GT(perPage, 5);
    EXPECT_GE(asked, perPage);
    EXPECT_LE(asked, perPage + 1);
    EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);

    // The End key moves to the last row and scrolls there; only those rows are asked for.
    SetFocus(list);
    asked = 0;
    backends::Key(VK_END);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 999999);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 1000000 - perPage);
    EXPECT_GE(asked, perPage);
    EXPECT_LE(asked, 2 * (perPage + 1));
    Recorder::Hook() = nullptr;
}

TEST_F(ControlsTest, ListDestroyedByItsParentWhileAskingForARowEndsItsPaint) {
    const Hwnd dlg = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    int asked = 0;
    Recorder::Hook() = [&](Hwnd, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m != WM_NOTIFY || reinterpret_cast<NMHDR*>(l)->code != LVN_GETDISPINFOW)
            return false;
        ++asked;
        DestroyWindow(reinterpret_cast<NMHDR*>(l)->hwndFrom);
        r = 0;
        return true;
    };
    const Hwnd list = Control(dlg, u"SysListView32", 1001, 0, 0, 240, 200, 0x5005);
    LVCOLUMNW column;
    column.mask = LVCF_WIDTH;
    column.cx = 200;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    SendMessageW(list, LVM_SETITEMCOUNT, 5, 0);
    PumpUntilIdle();
    Recorder::Hook() = nullptr;
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(IsWindow(list));

    // The dialog and a new list still paint.
    const Hwnd next = Control(dlg, u"SysListView32", 1002, 0, 0, 240, 200, 0x5005);
    SendMessageW(next, LVM_SETITEMCOUNT, 5, 0);
    PumpUntilIdle();
    RECT pending{};
    EXPECT_FALSE(GetUpdateRect(next, &pending, FALSE));
}

TEST_F(ControlsTest, ListSelectionSurvivesACountThatStillHoldsIt) {
    const Hwnd dlg = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    const Hwnd list = Control(dlg, u"SysListView32", 1001, 0, 0, 240, 200, 0x5005);
    SendMessageW(list, LVM_SETITEMCOUNT, 9, 0);
    LVITEMW item;
    item.mask = LVIF_STATE;
    item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, 6, LPARAM(&item)));
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMSTATE, 9, LPARAM(&item)));
    SendMessageW(list, LVM_SETITEMCOUNT, 7, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), 6);
    SendMessageW(list, LVM_SETITEMCOUNT, 4, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED), -1);
    RECT r{};
    EXPECT_FALSE(SendMessageW(list, LVM_GETITEMRECT, 4, LPARAM(&r)));
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 3, LPARAM(&r)));
    EXPECT_GT(r.bottom - r.top, 10);
}

TEST_F(ControlsTest, NotifyStaticReportsTapsPlainStaticLetsThemThrough) {
    const Hwnd dlg = TopLevel(0, 0, 240, 100, {}, WS_VISIBLE);
    const Hwnd plain = Control(dlg, u"STATIC", 1014, 0, 0, 100, 50, 0, u"plain");
    const Hwnd notify = Control(dlg, u"STATIC", 1013, 120, 0, 100, 50, SS_NOTIFY, u"notify");
    (void)plain;
    backends::Tap(50, 25);
    backends::Tap(170, 25);
    PumpUntilIdle();
    EXPECT_EQ(Recorder::Count(dlg, WM_LBUTTONUP), 1);
    const auto commands = Received(dlg, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(1013, STN_CLICKED));
    EXPECT_EQ(commands[0].lParam, LPARAM(notify.value));
}
