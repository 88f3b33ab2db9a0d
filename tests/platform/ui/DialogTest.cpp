#include "platform/ui/Dialog.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBoxWindow.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "tests/platform/ui/UiFixture.h"

using namespace plat;
using namespace uitest;
using backends::Key;
using backends::PumpUntilIdle;
using backends::Tap;

namespace {

std::vector<WPARAM> commands;
LONG_PTR endOnCancel(Hwnd h, UINT m, WPARAM w, LPARAM) {
    if (m == WM_INITDIALOG)
        return TRUE;
    if (m == WM_COMMAND) {
        commands.push_back(LOWORD(w));
        if (LOWORD(w) == IDCANCEL)
            EndDialog(h, 77);
        return TRUE;
    }
    return FALSE;
}

DialogTemplate ThreeControls() {
    DialogTemplate t;
    t.resourceId = 900;
    t.style = WS_POPUP | WS_BORDER | DS_SETFONT | DS_CENTER;
    t.cx = 120;
    t.cy = 80;
    t.pointSize = 10;
    t.items = {{1, u"TestRecorder", u"", 5, 5, 50, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP},
               {2, u"TestRecorder", u"", 5, 20, 50, 10, WS_VISIBLE},
               {3, u"TestRecorder", u"", 5, 35, 50, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP}};
    return t;
}

} // namespace

class DialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Recorder::Register();
        commands.clear();
    }
};

TEST_F(DialogTest, TabEnterAndEscapeNavigateAModalDialog) {
    const Hwnd owner = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    const DialogTemplate t = ThreeControls();
    std::vector<int> focusIds;
    bool ownerDisabled = false;
    display->Then([&] {
        focusIds.push_back(GetDlgCtrlID(GetFocus()));
        ownerDisabled = !IsWindowEnabled(owner);
        Key(VK_TAB);
    });
    display->Then([&] {
        focusIds.push_back(GetDlgCtrlID(GetFocus()));
        Key(VK_TAB); // wraps to the first
    });
    display->Then([&] {
        focusIds.push_back(GetDlgCtrlID(GetFocus()));
        Key(VK_RETURN);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxIndirectParamW({}, &t, owner, &endOnCancel, 0), 77);
    EXPECT_EQ(focusIds, (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(commands, (std::vector<WPARAM>{IDOK, IDCANCEL}));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(DialogTest, ControlThatWantsArrowsKeepsThem) {
    const DialogTemplate t = ThreeControls();
    Recorder::Hook() = [](Hwnd h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == WM_GETDLGCODE && GetDlgCtrlID(h) == 1) {
            r = DLGC_WANTARROWS;
            return true;
        }
        return false;
    };
    Hwnd first;
    display->Then([&] {
        first = GetFocus();
        Key(VK_DOWN);
    });
    display->Then([&] { Key(VK_ESCAPE); });
    DialogBoxIndirectParamW({}, &t, Hwnd(), &endOnCancel, 0);
    EXPECT_EQ(Recorder::Count(first, WM_KEYDOWN), 1); // the arrow reached the control
}

TEST_F(DialogTest, ModalOverModalDisablesEachOwnerAndKeepsPostsFlowing) {
    const Hwnd main = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    const Hwnd bystander = TopLevel(0, 0, 10, 10);
    const DialogTemplate t = ThreeControls();
    LONG_PTR inner = 0;
    bool outerDisabled = false, mainDisabled = false;
    display->Then([&] {
        const Hwnd outer = GetActiveWindow();
        display->Then([&, outer] {
            outerDisabled = !IsWindowEnabled(outer);
            mainDisabled = !IsWindowEnabled(main);
            PostMessageW(bystander, 1025, 3, 0); // a worker's status, say
        });
        display->Then([] { Key(VK_ESCAPE); });
        inner = DialogBoxIndirectParamW({}, &t, outer, &endOnCancel, 0);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxIndirectParamW({}, &t, main, &endOnCancel, 0), 77);
    EXPECT_EQ(inner, 77);
    EXPECT_TRUE(outerDisabled);
    EXPECT_TRUE(mainDisabled);
    EXPECT_EQ(Recorder::Count(bystander, 1025), 1);
    EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(DialogTest, DialogWithoutFocusableControlsGetsTheKeysItself) {
    DialogTemplate t = ThreeControls();
    for (auto& item : t.items)
        item.style &= ~WS_TABSTOP;
    std::vector<WPARAM> keys;
    struct Proc {
        static std::vector<WPARAM>*& Keys() {
            static std::vector<WPARAM>* k = nullptr;
            return k;
        }
        static LONG_PTR Run(Hwnd h, UINT m, WPARAM w, LPARAM) {
            if (m == WM_INITDIALOG)
                return TRUE;
            if (m == WM_KEYDOWN)
                Keys()->push_back(w);
            if (m == WM_COMMAND && LOWORD(w) == IDCANCEL)
                EndDialog(h, 2);
            return FALSE;
        }
    };
    Proc::Keys() = &keys;
    display->Then([] {
        Key('4');
        Key('1');
        Key(VK_ESCAPE);
    });
    DialogBoxIndirectParamW({}, &t, Hwnd(), &Proc::Run, 0);
    EXPECT_EQ(keys, (std::vector<WPARAM>{'4', '1'}));
}

TEST_F(DialogTest, UserMessagesPassThroughDefaultDialogProcessing) {
    const DialogTemplate t = ThreeControls();
    const Hwnd dlg = CreateDialogIndirectParamW({}, &t, Hwnd(), &endOnCancel, 0);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(DialogTemplateId(dlg), 900);
    const Hwnd focused = GetFocus();
    EXPECT_EQ(SendMessageW(dlg, 1025, 1, 0), 0);
    EXPECT_EQ(SendMessageW(dlg, 1026, 1, 0), 0);
    EXPECT_EQ(GetFocus(), focused);     // no default-button or reposition side effects
    EXPECT_FALSE(IsWindowVisible(dlg)); // no WS_VISIBLE in the template
}

class MenuTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Recorder::Register();
        owner = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
        menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, u"--Guides--");
        AppendMenuW(menu, MF_STRING, 50000, u"   Harbourton");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 1008, u"Index");
        AppendMenuW(menu, MF_STRING, 40013, u"Exit");
        CheckMenuItem(menu, 50000, MF_BYCOMMAND | MF_CHECKED);
    }
    void TearDown() override {
        DestroyMenu(menu);
        UiTest::TearDown();
    }
    std::vector<WPARAM> CommandsTo(Hwnd h) {
        std::vector<WPARAM> out;
        for (const auto& l : Recorder::Log())
            if (l.hwnd == h && l.message == WM_COMMAND)
                out.push_back(LOWORD(l.wParam));
        return out;
    }
    Hwnd owner;
    Hmenu menu;
};

TEST_F(MenuTest, ChosenByKeySkippingGreyItemsAndArrivesAfterwards) {
    display->Then([] {
        Key(VK_DOWN); // Harbourton (the grey header is skipped)
        Key(VK_DOWN); // Exit (separator and grey Index skipped)
        Key(VK_RETURN);
    });
    ASSERT_TRUE(TrackPopupMenuEx(menu, TPM_BOTTOMALIGN, 0, 294, owner, nullptr));
    EXPECT_TRUE(CommandsTo(owner).empty()); // not yet: it is posted
    PumpUntilIdle();
    EXPECT_EQ(CommandsTo(owner), (std::vector<WPARAM>{40013}));
}

TEST_F(MenuTest, ChosenByTapAndGreyOrOutsideTapsChooseNothing) {
    auto tapItem = [](int index) {
        RECT r;
        ASSERT_TRUE(GetTrackedItemRect(index, &r));
        Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    display->Then([&] { tapItem(1); });
    TrackPopupMenuEx(menu, TPM_BOTTOMALIGN, 0, 294, owner, nullptr);
    display->Then([&] { tapItem(3); }); // grey: stays open
    display->Then([&] {
        EXPECT_TRUE(GetTrackedMenu());
        Tap(230, 10); // outside: closes
    });
    TrackPopupMenuEx(menu, TPM_BOTTOMALIGN, 0, 294, owner, nullptr);
    EXPECT_FALSE(GetTrackedMenu());
    PumpUntilIdle();
    EXPECT_EQ(CommandsTo(owner), (std::vector<WPARAM>{50000}));
    EXPECT_EQ(GetMenuState(menu, 50000, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

TEST_F(MenuTest, DeleteByPositionEmptiesTheMenuAndThenFails) {
    int deleted = 0;
    while (DeleteMenu(menu, 0, MF_BYPOSITION))
        ++deleted;
    EXPECT_EQ(deleted, 5);
    EXPECT_EQ(GetMenuItemCount(menu), 0);
    EXPECT_EQ(CheckMenuItem(menu, 50000, MF_CHECKED), DWORD(-1));
}

class MessageBoxTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Recorder::Register();
    }
};

TEST_F(MessageBoxTest, ModalBoxAnswersKeysAndTapsAndDisablesItsOwner) {
    const Hwnd owner = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    bool disabled = false;
    display->Then([&] {
        disabled = !IsWindowEnabled(owner);
        Key(VK_ESCAPE); // a Yes/No box has no Cancel: Back answers No
    });
    EXPECT_EQ(
        ShowModalMessageBox({owner, u"Would you like to call:\nHarbour Office\n555-0100", u"Quillora", 0x24}),
        IDNO);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(IsWindowEnabled(owner));

    display->Then([] {
        Key(VK_RIGHT);
        Key(VK_RETURN);
    });
    EXPECT_EQ(ShowModalMessageBox({owner, u"No devices were found.", u"Quillora", 0x45}), IDCANCEL);

    // A tap on the first button of an OK/Cancel box.
    display->Then([] {
        const Hwnd box = GetActiveWindow();
        RECT r;
        GetWindowRect(box, &r);
        // Buttons sit in the lower part, centred: the left one is left of centre.
        Tap((r.left + r.right) / 2 - 20, r.bottom - 15);
    });
    EXPECT_EQ(ShowModalMessageBox({owner, u"\"HL_A.PDB\"\nwill be removed!", u"Confirm File Delete", 0x21}),
              IDOK);
}

class PaintTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Recorder::Register();
    }
};

TEST_F(PaintTest, ScrollWindowExMovesPixelsAndInvalidatesWhatItUncovers) {
    const Hwnd w = TopLevel(0, 0, 100, 100, {}, WS_VISIBLE);
    int row = 0;
    Recorder::Hook() = [&](Hwnd h, UINT m, WPARAM, LPARAM, LRESULT&) {
        if (h != w || m != WM_PAINT)
            return false;
        PAINTSTRUCT ps;
        const Hdc dc = BeginPaint(h, &ps);
        // A black band at `row`.
        const RECT band{0, row, 100, row + 10};
        FillRect(dc, &ps.rcPaint, GetSysColorBrush(COLOR_WINDOW));
        FillRect(dc, &band, GetSysColorBrush(COLOR_WINDOWTEXT));
        EndPaint(h, &ps);
        return true;
    };
    row = 50;
    PumpUntilIdle();
    const FrameView frame = GetFrame();
    auto pixel = [&](int x, int y) { return frame.pixels[y * frame.stride + x]; };
    ASSERT_EQ(pixel(5, 55), 0u);
    ScrollWindowEx(w, 0, -20, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    EXPECT_EQ(pixel(5, 35), 0u);        // moved up by 20
    EXPECT_EQ(pixel(5, 55), 0xFFFFFFu); // where it was
    RECT update;
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_EQ(update, (RECT{0, 80, 100, 100}));

    // Down again by more than the band: rows are read before they are written.
    ScrollWindowEx(w, 0, 30, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    EXPECT_EQ(pixel(5, 65), 0u);
    EXPECT_EQ(pixel(5, 59), 0xFFFFFFu);
    EXPECT_EQ(pixel(5, 95), 0xFFFFFFu);
}

TEST_F(PaintTest, ScrollBarTapsAndDragsSendVerticalScroll) {
    const Hwnd w = TopLevel(0, 0, 100, 200, {}, WS_VISIBLE | WS_VSCROLL);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = 999;
    si.nPage = 200;
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 0);
    si.fMask = SIF_POS;
    si.nPos = 5000;
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), 800); // held at nMax - nPage + 1
    SetScrollPos(w, SB_VERT, 0, TRUE);
    PumpUntilIdle();
    Recorder::Log().clear();
    const int barX = 100 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    Tap(barX, 195); // down arrow
    PumpUntilIdle();
    std::vector<WORD> codes;
    for (const auto& l : Recorder::Log())
        if (l.message == WM_VSCROLL)
            codes.push_back(LOWORD(l.wParam));
    EXPECT_EQ(codes, (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL}));

    Recorder::Log().clear();
    backends::Drag(barX, 20, barX, 80, 3); // on the thumb, then down
    PumpUntilIdle();
    int lastTrack = -1;
    bool finished = false;
    for (const auto& l : Recorder::Log()) {
        if (l.message == WM_VSCROLL && LOWORD(l.wParam) == SB_THUMBTRACK)
            lastTrack = HIWORD(l.wParam);
        if (l.message == WM_VSCROLL && LOWORD(l.wParam) == SB_THUMBPOSITION)
            finished = HIWORD(l.wParam) == lastTrack;
    }
    EXPECT_GT(lastTrack, 0);
    EXPECT_TRUE(finished);
}
