// The Options screen through the running program: what it shows first, the
// spinners and typed numbers, what Done stores at 96 and 192 dpi, Cancel,
// the Back key, the separator on a size change, and what Done changes on the
// screens that exist.
#include "content/CharacterCache.h"
#include "content/FontTable.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/UpDown.h"
#include "screens/HomeDlg.h"
#include "screens/OptionsDlg.h"
#include "screens/RecordListDlg.h"
#include "tests/app/ProgramFixture.h"

#include <algorithm>

using namespace plat;
using programtest::ProgramTest;
using programtest::Subjects;

namespace {

// The settings as saved.
struct Stored {
    Stored() { store.Load(HKEY_CURRENT_USER, kSettingsKey, SettingsStore::Access::ReadOnly); }
    SettingValue& ValueOf(std::u16string_view name) { return store.ValueOf(name); }
    SettingsStore store;
};

std::optional<LOGFONTW> StoredLogFont() {
    Stored stored;
    const auto* bytes = stored.ValueOf(u"LogFont").AsBytes();
    if (!bytes)
        return std::nullopt;
    EXPECT_EQ(bytes->size(), kLogFontBytes);
    return ReadLogFont(bytes->data(), bytes->size());
}

int Pos(Hwnd upDown) {
    return short(LOWORD(WPARAM(SendMessageW(upDown, UDM_GETPOS, 0, 0))));
}

Hwnd Item(Hwnd dialog, int id) {
    return GetDlgItem(dialog, id);
}

void TapSide(Hwnd control, bool right) {
    RECT r;
    GetWindowRect(control, &r);
    const int w = r.right - r.left;
    backends::Tap(right ? r.right - 1 - w / 4 : r.left + w / 4, (r.top + r.bottom) / 2);
}

// Types over the field's text (the keys arrive once the step is over).
std::function<void(Hwnd)> Replace(int field, std::u16string text) {
    return [field, text](Hwnd dialog) {
        SetFocus(GetDlgItem(dialog, field));
        SendMessageW(GetDlgItem(dialog, field), EM_SETSEL, 0, -1);
        backends::Key(VK_DELETE);
        backends::Type(text);
    };
}

class OptionsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        ForgetScreenDpi();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        ForgetScreenDpi();
    }
    // Opens Options on a screen; `steps` run inside it in turn, the last one
    // closing it.
    void OnOptions(CBaseDlg* screen, std::vector<std::function<void(Hwnd)>> steps) {
        for (auto& step : steps)
            WhenIdle(std::move(step));
        Command(screen, res::ID_OPTIONS);
    }
    static std::function<void(Hwnd)> Close(UINT command) {
        return [command](Hwnd dialog) { PostMessageW(dialog, WM_COMMAND, command, 0); };
    }
};

class OptionsAt192Test : public OptionsTest {
protected:
    testing_support::ScopedEnv big{"QUILLORA_SCREEN", std::string("480x640@192")};
};

} // namespace

TEST_F(OptionsTest, FirstOpeningShowsDatabaseDefaultNoAdjustmentAndAHundredResults) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    std::vector<std::u16string> items;
    OnOptions(App().home,
              {[&](Hwnd dlg) {
                   items = ListBoxItems(Item(dlg, res::IDC_OPTIONS_FONT));
                   EXPECT_EQ(SendMessageW(Item(dlg, res::IDC_OPTIONS_FONT), LB_GETCURSEL, 0, 0), 0);
                   EXPECT_EQ(GetWindowTextW(Item(dlg, res::IDC_OPTIONS_SIZE)), u"0");
                   EXPECT_EQ(GetWindowTextW(Item(dlg, res::IDC_OPTIONS_RESULTS)), u"100");
                   EXPECT_EQ(Pos(Item(dlg, res::IDC_OPTIONS_SIZE_SPIN)), 0);
                   EXPECT_EQ(Pos(Item(dlg, res::IDC_OPTIONS_RESULTS_SPIN)), 100);
                   EXPECT_EQ(SendMessageW(Item(dlg, res::IDC_OPTIONS_CLEARTYPE), BM_GETCHECK, 0, 0), 0);
                   EXPECT_EQ(GetWindowTextW(Item(dlg, res::IDC_OPTIONS_TITLE)), u"Options");
                   EXPECT_EQ(GetWindowTextW(Item(dlg, res::IDC_OPTIONS_SIZE_LABEL)), u"Size Adjustment:");
                   EXPECT_EQ(GetWindowTextW(Item(dlg, res::IDC_OPTIONS_RESULTS_LABEL)), u"Maximum Results:");
                   EXPECT_EQ(GetWindowTextW(Item(dlg, res::IDC_OPTIONS_FONT_LABEL)), u"Font:");
                   // The arrows beside their fields, never over them.
                   RECT spin, field;
                   GetWindowRect(Item(dlg, res::IDC_OPTIONS_SIZE_SPIN), &spin);
                   GetWindowRect(Item(dlg, res::IDC_OPTIONS_SIZE), &field);
                   EXPECT_LE(spin.right, field.left);
               },
               Close(IDCANCEL)});
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], u"Database Default");
    // Each family once, in code-unit order.
    const std::vector<std::u16string> faces(items.begin() + 1, items.end());
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
    EXPECT_EQ(std::adjacent_find(faces.begin(), faces.end()), faces.end());
    EXPECT_NE(std::find(faces.begin(), faces.end(), u"DejaVu Serif"), faces.end());
}

TEST_F(OptionsAt192Test, OneStepTowardMinusTenStoresTwoPixelsLessAndReadsBackAsOne) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    ASSERT_EQ(ScreenDpi(ScreenAxis::Vertical), 192);
    std::u16string shown;
    OnOptions(App().home,
              {[](Hwnd dlg) { TapSide(Item(dlg, res::IDC_OPTIONS_SIZE_SPIN), true); },
               [&](Hwnd dlg) { shown = GetWindowTextW(Item(dlg, res::IDC_OPTIONS_SIZE)); }, Close(IDOK)});
    EXPECT_EQ(shown, u"-1");
    const auto stored = StoredLogFont();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lfHeight, -2);
    EXPECT_EQ(FaceName(*stored), u"");
    EXPECT_EQ(App().viewFont.lfHeight, -2);

    int position = 0;
    OnOptions(App().home, {[&](Hwnd dlg) {
                               shown = GetWindowTextW(Item(dlg, res::IDC_OPTIONS_SIZE));
                               position = Pos(Item(dlg, res::IDC_OPTIONS_SIZE_SPIN));
                           },
                           Close(IDCANCEL)});
    EXPECT_EQ(shown, u"-1");
    EXPECT_EQ(position, -1);
}

TEST_F(OptionsTest, AChosenFaceIsFoundAgainInAnyCaseAndDatabaseDefaultStoresNone) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    OnOptions(App().home,
              {[](Hwnd dlg) {
                   const Hwnd list = Item(dlg, res::IDC_OPTIONS_FONT);
                   SendMessageW(list, LB_SETCURSEL,
                                SendMessageW(list, LB_FINDSTRINGEXACT, 0, LPARAM(u"DejaVu Serif")), 0);
               },
               Close(IDOK)});
    auto stored = StoredLogFont();
    ASSERT_TRUE(stored);
    EXPECT_EQ(FaceName(*stored), u"DejaVu Serif");
    EXPECT_EQ(FaceName(App().viewFont), u"DejaVu Serif");

    SetFaceName(App().viewFont, u"dejavu SERIF");
    App().viewFont.lfHeight = 3;
    std::u16string selected;
    OnOptions(App().home, {[&](Hwnd dlg) {
                               const Hwnd list = Item(dlg, res::IDC_OPTIONS_FONT);
                               selected =
                                   ListBoxItems(list).at(std::size_t(SendMessageW(list, LB_GETCURSEL, 0, 0)));
                               SendMessageW(list, LB_SETCURSEL, 0, 0);
                           },
                           Close(IDOK)});
    EXPECT_EQ(selected, u"DejaVu Serif");
    stored = StoredLogFont();
    ASSERT_TRUE(stored);
    LOGFONTW onlyTheAdjustment{};
    onlyTheAdjustment.lfHeight = 3;
    EXPECT_EQ(WriteLogFont(*stored), WriteLogFont(onlyTheAdjustment));
}

TEST_F(OptionsTest, CancelStoresNothingAndChangesNothing) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    FontTable::Get().GetFont(0, Underline::No);
    const std::size_t cached = FontTable::Get().CachedCount();
    const Hfont listFont = App().listFont;
    for (const UINT cancel : {UINT(IDCANCEL), res::ID_STOP_SEARCH}) {
        OnOptions(App().home, {[](Hwnd dlg) {
                                   TapSide(Item(dlg, res::IDC_OPTIONS_SIZE_SPIN), true);
                                   SendMessageW(Item(dlg, res::IDC_OPTIONS_CLEARTYPE), BM_SETCHECK,
                                                BST_CHECKED, 0);
                                   SendMessageW(Item(dlg, res::IDC_OPTIONS_FONT), LB_SETCURSEL, 1, 0);
                               },
                               Close(cancel)});
        EXPECT_FALSE(StoredLogFont());
        EXPECT_EQ(Stored().ValueOf(u"UseClearType").AsInteger(), 0u);
        EXPECT_EQ(FaceName(App().viewFont), u"");
        EXPECT_EQ(App().viewFont.lfHeight, 0);
        EXPECT_EQ(App().listFont, listFont);
        EXPECT_EQ(FontTable::Get().CachedCount(), cached);
    }
}

TEST_F(OptionsTest, NumbersStayInTheirRangesWhetherSteppedOrTyped) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    // Stepped: toward 500 from 499 stops there.
    int position = 0;
    OnOptions(App().home,
              {[](Hwnd dlg) {
                   SendMessageW(Item(dlg, res::IDC_OPTIONS_RESULTS_SPIN), UDM_SETPOS, 0, 499);
                   for (int i = 0; i < 3; ++i)
                       TapSide(Item(dlg, res::IDC_OPTIONS_RESULTS_SPIN), false);
               },
               [&](Hwnd dlg) { position = Pos(Item(dlg, res::IDC_OPTIONS_RESULTS_SPIN)); }, Close(IDOK)});
    EXPECT_EQ(position, 500);
    EXPECT_EQ(Stored().ValueOf(u"MaxSearchItems").AsInteger(), 500u);

    // Typed: read on Done, held to the range; no number keeps the last one.
    const struct {
        std::u16string results, size;
        DWORD storedResults;
        LONG storedHeight;
    } cases[] = {{u"250", u"3", 250, 3},
                 {u"9999", u"-25", 500, -10},
                 {u"0", u"99999999999", 1, 10},
                 {u"", u"-", 1, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.results + u" " + c.size));
        OnOptions(App().home, {Replace(res::IDC_OPTIONS_RESULTS, c.results),
                               Replace(res::IDC_OPTIONS_SIZE, c.size), Close(IDOK)});
        EXPECT_EQ(Stored().ValueOf(u"MaxSearchItems").AsInteger(), c.storedResults);
        ASSERT_TRUE(StoredLogFont());
        EXPECT_EQ(StoredLogFont()->lfHeight, c.storedHeight);
    }
}

TEST_F(OptionsTest, BackErasesInANumberFieldAndTheSeparatorFollowsTheWidth) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    std::u16string text;
    bool open = false;
    int separatorRight = 0, clientRight = 0;
    OnOptions(App().home, {[](Hwnd dlg) {
                               const Hwnd field = Item(dlg, res::IDC_OPTIONS_RESULTS);
                               SetFocus(field);
                               SendMessageW(field, EM_SETSEL, 3, 3);
                               backends::Key(VK_TBACK);
                           },
                           [&](Hwnd dlg) {
                               open = GetDlgItem(dlg, res::IDC_OPTIONS_RESULTS) != Hwnd();
                               text = GetWindowTextW(Item(dlg, res::IDC_OPTIONS_RESULTS));
                               RECT r;
                               GetWindowRect(dlg, &r);
                               MoveWindow(dlg, r.left, r.top, r.right - r.left - 40, r.bottom - r.top, TRUE);
                               RECT client, line;
                               GetClientRect(dlg, &client);
                               GetWindowRect(Item(dlg, res::IDC_SEPARATOR), &line);
                               POINT corner{line.right, line.top};
                               ScreenToClient(dlg, &corner);
                               separatorRight = corner.x;
                               clientRight = client.right;
                           },
                           Close(IDCANCEL)});
    EXPECT_TRUE(open);
    EXPECT_EQ(text, u"10");
    EXPECT_EQ(separatorRight, clientRight);
}

TEST_F(OptionsTest, DoneGivesTheListsANewListFontAndEmptiesTheContentCaches) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    App().ShowCategory(App().home->subjects[0]);
    Pump();
    CMainDlg* list = App().recordList;
    ASSERT_NE(list, nullptr);
    for (const UINT done : {UINT(IDOK), res::ID_OPTIONS_APPLIED}) {
        SCOPED_TRACE(done);
        CachedFont* font = FontTable::Get().GetFont(0, Underline::No);
        CharacterCache::Get().GetCharacter(u'a', font, 0, nullptr);
        const Hfont before = App().listFont;
        OnOptions(list, {[](Hwnd dlg) {
                             const Hwnd box = Item(dlg, res::IDC_OPTIONS_CLEARTYPE);
                             SendMessageW(box, BM_SETCHECK, !SendMessageW(box, BM_GETCHECK, 0, 0), 0);
                         },
                         Close(done)});
        const bool clearType = Stored().ValueOf(u"UseClearType").AsInteger() != 0;
        EXPECT_NE(App().listFont, before);
        EXPECT_FALSE(IsValidObject(before));
        LOGFONTW lf;
        ASSERT_TRUE(GetObjectW(App().listFont, sizeof lf, &lf));
        EXPECT_EQ(lf.lfQuality, clearType ? CLEARTYPE_QUALITY : DEFAULT_QUALITY);
        for (const Hwnd shown :
             {App().home->subjectList.m_hWnd, list->recordListCtrl.m_hWnd, list->level1.list.m_hWnd})
            EXPECT_EQ(Hfont(std::uint32_t(SendMessageW(shown, WM_GETFONT, 0, 0))), App().listFont);
        EXPECT_EQ(FontTable::Get().CachedCount(), 0u);
        EXPECT_EQ(CharacterCache::Get().Size(), 0u);
    }
}
