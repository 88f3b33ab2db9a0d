// The cover, Home, Index and record list screens through the running
// program: paging, titles, the three chooser levels, back requests and the
// ways the cover is dismissed.
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Surface.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/chrome/ChangeNotify.h"
#include "platform/ui/chrome/Shell.h"
#include "screens/CoverDlg.h"
#include "screens/HomeDlg.h"
#include "screens/IndexDlg.h"
#include "screens/RecordListDlg.h"
#include "tests/app/ProgramFixture.h"
#include "tests/screens/ScreenFixtures.h"

#include <fstream>

using namespace plat;
using authoring::kNone;
using programtest::ProgramTest;
using programtest::Subjects;
using screen_fixtures::Deep;
using screen_fixtures::Tree;

namespace {

class ScreensTest : public ProgramTest {
protected:
    std::vector<std::pair<int, std::size_t>> detailsOpened;

    void InstallDetailRecorder() {
        SetScreenMakers({[this](std::vector<std::uint32_t>& records, int position) -> CBaseDlg* {
                             detailsOpened.emplace_back(position, records.size());
                             return nullptr;
                         },
                         nullptr});
    }
    CMainDlg& ListOn(std::uint32_t category) {
        App().ShowCategory(category);
        Pump();
        EXPECT_NE(App().recordList, nullptr);
        return *App().recordList;
    }
    static std::u16string Caption(CHLCombo& c) { return GetWindowTextW(c.caption.m_hWnd); }
    static bool Shown(CHLCombo& c) { return IsWindowVisible(c.m_hWnd) != FALSE; }
};

} // namespace

TEST_F(ScreensTest, HomePagesElevenSubjectsAndTheBackKeyTurnsBack) {
    Install(Subjects(11), "HL_Eleven.PDB");
    Start();
    CHomeDlg& home = *App().home;
    ASSERT_EQ(home.subjects.size(), 11u);
    EXPECT_EQ(SendMessageW(home.subjectList.m_hWnd, LVM_GETITEMCOUNT, 0, 0), 9); // 8 and "More..."
    home.subjectList.ShowPage(1);
    EXPECT_EQ(SendMessageW(home.subjectList.m_hWnd, LVM_GETITEMCOUNT, 0, 0), 3);

    // The tenth subject is the second row of page 2.
    home.subjectList.SelectItem(9);
    NMHDR click{home.subjectList.m_hWnd, 1007, NM_CLICK};
    SendMessageW(home.m_hWnd, WM_NOTIFY, 1007, LPARAM(&click));
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_EQ(App().recordList->path[0], home.subjects[9]);
    EXPECT_EQ(App().recordList->records.size(), 2u);
    Command(App().recordList, res::ID_BACK);

    const Hwnd h = home.m_hWnd;
    Drive([h] { PostMessageW(h, WM_HOTKEY, kBackHotKeyId, 0x001B1000); });
    EXPECT_EQ(home.subjectList.GetPage(), 0);
    Drive([h] { PostMessageW(h, WM_HOTKEY, kBackHotKeyId, 0x001B1000); });
    EXPECT_EQ(home.subjectList.GetPage(), 0);
    EXPECT_NE(App().home, nullptr);
}

// One Back press is one Back, on the screen that had the key when it was
// pressed: the record list or the Index closes, and Home, active when the key
// comes up, does not page back as well.
TEST_F(ScreensTest, OneBackPressClosesOneScreen) {
    Install(Subjects(11), "HL_Eleven.PDB");
    Start();
    CHomeDlg& home = *App().home;
    for (const bool index : {false, true}) {
        SCOPED_TRACE(index ? "Index" : "record list");
        home.subjectList.ShowPage(1);
        if (index)
            Command(App().home, res::ID_INDEX);
        else
            App().ShowCategory(home.subjects[9]);
        Pump();
        ASSERT_TRUE(index ? App().index != nullptr : App().recordList != nullptr);
        display->Then([] { backends::KeyDown(VK_ESCAPE); });
        display->Then([] { backends::KeyUp(VK_ESCAPE); });
        display->Then([] { PostQuitMessage(0); });
        loop->Run();
        EXPECT_EQ(index ? App().index : static_cast<CBaseDlg*>(App().recordList), nullptr);
        EXPECT_EQ(GetActiveWindow(), home.m_hWnd);
        EXPECT_EQ(home.subjectList.GetPage(), 1);
    }
}

// "More..." leads to the next page however it is chosen: a tap on it turns
// the page as Enter does, and chooses nothing.
TEST_F(ScreensTest, TappingMoreTurnsThePage) {
    Install(Subjects(11), "HL_Eleven.PDB");
    InstallDetailRecorder();
    Start();
    CHomeDlg& home = *App().home;
    ASSERT_EQ(home.subjectList.GetPage(), 0);
    RECT more{LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageW(home.subjectList.m_hWnd, LVM_GETITEMRECT, 8, LPARAM(&more)));
    POINT centre{(more.left + more.right) / 2, (more.top + more.bottom) / 2};
    ClientToScreen(home.subjectList.m_hWnd, &centre);
    Drive([centre] { backends::Tap(centre.x, centre.y); });
    EXPECT_EQ(home.subjectList.GetPage(), 1);
    EXPECT_EQ(home.subjectList.GetSelection(), 8);
    EXPECT_EQ(App().recordList, nullptr);
    EXPECT_TRUE(detailsOpened.empty());

    // A tap on a subject still chooses it.
    RECT first{LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageW(home.subjectList.m_hWnd, LVM_GETITEMRECT, 1, LPARAM(&first)));
    POINT at{(first.left + first.right) / 2, (first.top + first.bottom) / 2};
    ClientToScreen(home.subjectList.m_hWnd, &at);
    Drive([at] { backends::Tap(at.x, at.y); });
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_EQ(App().recordList->path[0], home.subjects[9]);
}

TEST_F(ScreensTest, HomeTitleIsTheImageOrTheTwoAppInfoLines) {
    auto withImage = Subjects(2, "HL_Image");
    withImage.records.push_back({12, programtest::SmallJpeg()});
    authoring::AppInfo info;
    info.titleLine1 = "Line one";
    info.titleLine2 = "Line two";
    info.titleImage = std::uint16_t(withImage.records.size() - 1);
    withImage.appInfo = info.Build();
    const auto imagePath = Install(withImage, "HL_Image.PDB");
    auto plain = withImage;
    info.titleImage = 0;
    plain.appInfo = info.Build();
    const auto plainPath = Install(plain, "HL_Plain.PDB");
    Start();
    CHomeDlg& home = *App().home;
    for (const bool image : {true, false}) {
        ASSERT_TRUE(App().SwitchDatabase(image ? imagePath : plainPath));
        Pump();
        EXPECT_EQ(Visible(home.titleImage.m_hWnd), image);
        EXPECT_EQ(Visible(home.icon), !image);
        EXPECT_EQ(Visible(home.titleLine1.m_hWnd), !image);
        if (image) {
            EXPECT_FALSE(home.titleImage.picture.Empty());
        } else {
            EXPECT_EQ(GetWindowTextW(home.titleLine1.m_hWnd), u"Line one");
            EXPECT_EQ(GetWindowTextW(home.titleLine2.m_hWnd), u"Line two");
        }
    }
}

TEST_F(ScreensTest, CtrlQOnHomeEndsTheProgram) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    // All three at once, as a script or a busy user-interface thread has them.
    display->Then([] {
        backends::KeyDown(VK_CONTROL);
        backends::Key('Q');
        backends::KeyUp(VK_CONTROL);
    });
    EXPECT_EQ(loop->Run(), 0);
    EXPECT_EQ(App().home, nullptr);
}

TEST_F(ScreensTest, RecordListOnEachLevel) {
    const Tree t = Deep();
    Install(t.db, "HL_Deep.PDB");
    Start();

    // A top-level leaf: one chooser, its entries, the focus in the list.
    CMainDlg& list = ListOn(t.parks);
    EXPECT_TRUE(Shown(list.level1));
    EXPECT_FALSE(Shown(list.level2));
    EXPECT_FALSE(Shown(list.level3));
    EXPECT_EQ(Caption(list.level1), u"Parks");
    EXPECT_EQ(list.records.size(), 1u);

    // A third-level category: all three choosers show the path.
    ListOn(t.oldTown);
    EXPECT_EQ(Caption(list.level1), u"Cities");
    EXPECT_EQ(Caption(list.level2), u"Harbourton");
    EXPECT_EQ(Caption(list.level3), u"Old Town");
    EXPECT_TRUE(Shown(list.level3));
    EXPECT_EQ(list.records.size(), 2u);
    EXPECT_EQ(GetFocus(), list.recordListCtrl.m_hWnd);

    // A top-level kind-1 category: level 2 dropped down, asking, list empty.
    ListOn(t.museums);
    EXPECT_TRUE(Shown(list.level2));
    EXPECT_FALSE(Shown(list.level3));
    EXPECT_TRUE(list.level2.IsOpen());
    EXPECT_EQ(Caption(list.level2), u"Please choose here");
    EXPECT_EQ(SendMessageW(list.recordListCtrl.m_hWnd, LVM_GETITEMCOUNT, 0, 0), 0);
    list.level2.DropDown(false);
}

TEST_F(ScreensTest, ChoosingKindOneOnLevelOneAfterADeepPathAsksForLevelTwo) {
    const Tree t = Deep();
    Install(t.db, "HL_Deep.PDB");
    Start();
    CMainDlg& list = ListOn(t.oldTown);
    list.level1.list.SelectItem(2); // Museums
    SendMessageW(list.m_hWnd, WM_COMMAND, MAKEWPARAM(1000, CBN_SELCHANGE), LPARAM(list.level1.m_hWnd.value));
    Pump();
    EXPECT_EQ(list.path[0], t.museums);
    EXPECT_FALSE(Shown(list.level3));
    EXPECT_TRUE(list.level2.IsOpen());
    EXPECT_EQ(Caption(list.level2), u"Please choose here");
    EXPECT_EQ(SendMessageW(list.recordListCtrl.m_hWnd, LVM_GETITEMCOUNT, 0, 0), 0);
    list.level2.DropDown(false);
}

TEST_F(ScreensTest, ACategoryWithOneEntryOpensItAtOnce) {
    const Tree t = Deep();
    Install(t.db, "HL_Deep.PDB");
    InstallDetailRecorder();
    Start();
    ListOn(t.docks);
    ASSERT_EQ(detailsOpened.size(), 1u);
    EXPECT_EQ(detailsOpened[0], std::make_pair(0, std::size_t(1)));
    ListOn(t.oldTown);
    EXPECT_EQ(detailsOpened.size(), 1u);
}

TEST_F(ScreensTest, BackRequestsReopenTheDeepestVisibleChooser) {
    const Tree t = Deep();
    Install(t.db, "HL_Deep.PDB");
    Start();
    CMainDlg& list = ListOn(t.oldTown);
    SendMessageW(list.m_hWnd, res::WM_HL_BACK, 1004, 0);
    EXPECT_TRUE(list.level3.IsOpen());
    list.level3.DropDown(false);
    SendMessageW(list.m_hWnd, res::WM_HL_BACK, 1003, 0);
    EXPECT_TRUE(list.level2.IsOpen());
    list.level2.DropDown(false);
    ListOn(t.parks);
    SendMessageW(list.m_hWnd, res::WM_HL_BACK, 1004, 0);
    EXPECT_TRUE(list.level1.IsOpen());
    list.level1.DropDown(false);
}

TEST_F(ScreensTest, AParentLoopEndsTheClimb) {
    Install(screen_fixtures::ParentLoop(), "HL_Loop.PDB");
    Start();
    CMainDlg& list = ListOn(2);
    EXPECT_NE(list.path[0], CMainDlg::kNone);
    ListOn(1);
    EXPECT_NE(App().recordList, nullptr);
}

TEST_F(ScreensTest, IndexListsLeafCategoriesSevenAPageAndChoosesOne) {
    const Tree t = Deep();
    Install(t.db, "HL_Deep.PDB");
    Start();
    Command(App().home, res::ID_INDEX);
    CIndexDlg* index = App().index;
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(MenuItemGrey(*index, res::ID_INDEX));
    EXPECT_EQ(GetWindowTextW(index->title.m_hWnd), u"Index");
    EXPECT_EQ(index->indexList.GetPageSize(), 7);
    std::vector<std::uint32_t> expected;
    App().GetIndexList(expected);
    EXPECT_EQ(index->indexRecords, expected);
    const auto art = std::find(expected.begin(), expected.end(), t.art) - expected.begin();
    index->indexList.SelectItem(int(art));
    NMHDR click{index->indexList.m_hWnd, 1008, NM_CLICK};
    SendMessageW(index->m_hWnd, WM_NOTIFY, 1008, LPARAM(&click));
    Pump();
    EXPECT_EQ(App().index, nullptr);
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_EQ(App().recordList->path[0], t.museums);
    EXPECT_EQ(App().recordList->path[1], t.art);
    EXPECT_EQ(App().recordList->records.size(), 2u);
}

namespace {

CCoverDlg* FindCover() {
    for (Hwnd h = FindWindowW(u"#32770", nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        if (auto* cover = dynamic_cast<CCoverDlg*>(CWindowImpl::FromHandle(h)))
            return cover;
    return nullptr;
}

} // namespace

TEST_F(ScreensTest, CoverGoesOnTapEnterAndArrowsButNotOnLetters) {
    auto db = Subjects(2, "HL_Cover");
    db.records.push_back({12, programtest::SmallJpeg()});
    authoring::AppInfo info;
    info.coverImage = std::uint16_t(db.records.size() - 1);
    db.appInfo = info.Build();
    const auto path = Install(db, "HL_Cover.PDB");
    Start();
    const struct {
        const char* name;
        std::function<void()> act;
        bool dismisses;
    } cases[] = {
        {"letter", [] { backends::Key('A'); }, false},
        {"digit", [] { backends::Key('5'); }, false},
        {"tap", [] { backends::Tap(120, 150); }, true},
        {"enter", [] { backends::Key(VK_RETURN); }, true},
        {"left", [] { backends::Key(VK_LEFT); }, true},
        {"up", [] { backends::Key(VK_UP); }, true},
        {"right", [] { backends::Key(VK_RIGHT); }, true},
        {"down", [] { backends::Key(VK_DOWN); }, true},
        {"card", [] { SHChangeNotifyPost(SHCNE_MEDIAREMOVED, u"card"); }, true},
    };
    for (const auto& c : cases) {
        if (!FindCover()) {
            ASSERT_TRUE(App().SwitchDatabase(path));
            Pump();
        }
        CCoverDlg* cover = FindCover();
        ASSERT_NE(cover, nullptr) << c.name;
        const Hwnd shown = cover->m_hWnd;
        EXPECT_EQ(GetActiveWindow(), shown) << c.name;
        Drive(c.act);
        EXPECT_EQ(!IsWindow(shown), c.dismisses) << c.name;
        // Home reloads for a card as well, and its refresh brings a new cover.
        if (c.dismisses && !FindCover()) {
            EXPECT_EQ(GetActiveWindow(), App().home->m_hWnd) << c.name;
        }
    }
}

// A storage card comes or goes while the cover is shown: Home reloads and
// shows the cover again; one cover is left, in front, and it goes as usual.
TEST_F(ScreensTest, ACardNoticeUnderTheCoverLeavesOneCoverInFront) {
    auto db = Subjects(2, "HL_Cover");
    db.records.push_back({12, programtest::SmallJpeg()});
    authoring::AppInfo info;
    info.coverImage = std::uint16_t(db.records.size() - 1);
    db.appInfo = info.Build();
    Install(db, "HL_Cover.PDB");
    Start();
    for (const LONG event : {SHCNE_MEDIAINSERTED, SHCNE_MEDIAREMOVED}) {
        SCOPED_TRACE(event);
        ASSERT_NE(FindCover(), nullptr);
        Drive([event] { SHChangeNotifyPost(event, u"card"); });
        int covers = 0;
        for (Hwnd h = FindWindowW(u"#32770", nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
            covers += dynamic_cast<CCoverDlg*>(CWindowImpl::FromHandle(h)) != nullptr;
        EXPECT_EQ(covers, 1);
        CCoverDlg* cover = FindCover();
        ASSERT_NE(cover, nullptr);
        EXPECT_EQ(GetActiveWindow(), cover->m_hWnd);
        SetActiveWindow(App().home->m_hWnd);
        Pump();
        EXPECT_EQ(GetActiveWindow(), cover->m_hWnd) << "keeps itself in front";
    }
    const Hwnd last = FindCover()->m_hWnd;
    Drive([] { backends::Key(VK_RETURN); });
    EXPECT_FALSE(IsWindow(last));
    EXPECT_EQ(FindCover(), nullptr);
    EXPECT_EQ(GetActiveWindow(), App().home->m_hWnd);
}

TEST_F(ScreensTest, CoverTakesTheActivationBack) {
    auto db = Subjects(2, "HL_Cover");
    db.records.push_back({12, programtest::SmallJpeg()});
    authoring::AppInfo info;
    info.coverImage = std::uint16_t(db.records.size() - 1);
    db.appInfo = info.Build();
    Install(db, "HL_Cover.PDB");
    Start();
    CCoverDlg* cover = FindCover();
    ASSERT_NE(cover, nullptr);
    SetActiveWindow(App().home->m_hWnd);
    Pump();
    EXPECT_EQ(GetActiveWindow(), cover->m_hWnd);
}

namespace {

// Pixels inked in colour (an LCD fringe) and in grey within a window.
struct Inks {
    int coloured = 0, grey = 0;
};
Inks InksOf(Hwnd window) {
    RECT r;
    GetWindowRect(window, &r);
    Inks inks;
    const Surface& screen = ui::ScreenSurface();
    for (int y = std::max(0, int(r.top)); y < std::min(int(r.bottom), screen.Height()); ++y)
        for (int x = std::max(0, int(r.left)); x < std::min(int(r.right), screen.Width()); ++x) {
            const std::uint32_t p = screen.Pixel(x, y);
            const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
            if (red == 255 && green == 255 && blue == 255)
                continue;
            (red == green && green == blue ? inks.grey : inks.coloured) += 1;
        }
    return inks;
}

BYTE QualityOf(Hfont font) {
    LOGFONTW lf;
    return GetObjectW(font, sizeof lf, &lf) ? lf.lfQuality : BYTE(0xFF);
}

} // namespace

// The qualities the fonts are made with: labels and chooser captions always
// ClearType, lists only with "UseClearType"; each control draws in the one
// it is given.
class QualityTest : public ScreensTest {
protected:
    void Check(bool clearType) {
        std::filesystem::create_directories(dir.path() / "config/quillora");
        std::ofstream(dir.path() / "config/quillora/registry.reg")
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n\"UseClearType\"=dword:"
               "0000000"
            << (clearType ? 1 : 0) << "\n";
        Install(Subjects(3), "HL_Subjects.PDB");
        Start();
        CHomeDlg& home = *App().home;
        EXPECT_EQ(QualityOf(home.prompt.GetFont()), CLEARTYPE_QUALITY);
        const Hfont listFont(std::uint32_t(SendMessageW(home.subjectList.m_hWnd, WM_GETFONT, 0, 0)));
        EXPECT_EQ(listFont, App().listFont);
        EXPECT_EQ(QualityOf(listFont), clearType ? CLEARTYPE_QUALITY : DEFAULT_QUALITY);
        LVITEMW none; // no row lit: the highlight is not ink
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        none.state = 0;
        SendMessageW(home.subjectList.m_hWnd, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&none));
        Pump();
        const Inks prompt = InksOf(home.prompt.m_hWnd);
        const Inks rows = InksOf(home.subjectList.m_hWnd);
        EXPECT_GT(prompt.coloured, prompt.grey);
        if (clearType)
            EXPECT_GT(rows.coloured, rows.grey / 2);
        else
            EXPECT_EQ(rows.coloured, 0);

        CMainDlg& list = ListOn(0);
        EXPECT_EQ(QualityOf(list.level1.caption.GetFont()), CLEARTYPE_QUALITY);
        Pump();
        EXPECT_GT(InksOf(list.level1.caption.m_hWnd).coloured, 0);
    }
};

TEST_F(QualityTest, WithoutClearTypeListsAreGreyLabelsClearType) {
    Check(false);
}

TEST_F(QualityTest, WithClearTypeEverythingIsClearType) {
    Check(true);
}
