// The application object through the running program: start-up, database
// switches and their failures, the database menu, the layering Back follows,
// the exit behaviour and storage-card notices.
#include "app/Startup.h"
#include "platform/ui/Window.h"
#include "platform/ui/chrome/ChangeNotify.h"
#include "screens/HomeDlg.h"
#include "screens/IndexDlg.h"
#include "screens/RecordListDlg.h"
#include "tests/app/ProgramFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>

using namespace plat;
using programtest::ProgramTest;
using programtest::Subjects;
using testing::ElementsAre;

namespace {

SettingsStore& StoredSettings(SettingsStore& store) {
    store.Load(HKEY_CURRENT_USER, kSettingsKey, SettingsStore::Access::ReadOnly);
    return store;
}

std::u16string Texts(const std::vector<testing_support::RecordedBox>& boxes) {
    std::u16string all;
    for (const auto& b : boxes)
        all += b.text + u"|";
    return all;
}

// A detail screen stand-in: template 139, back to the record list on OK,
// Cancel and Back.
class FakeDetail : public CBaseDlg {
public:
    FakeDetail(std::vector<std::uint32_t>& records, int position)
        : CBaseDlg(139), records(records), position(position) {}
    BOOL ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == res::ID_BACK)) {
            GetApp().DetailBack(position);
            Close(LOWORD(wParam));
            return TRUE;
        }
        if (message == WM_COMMAND && LOWORD(wParam) == res::ID_INDEX) {
            GetApp().ShowIndex();
            return TRUE;
        }
        return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
    std::vector<std::uint32_t>& records;
    int position;
};

} // namespace

TEST(SpvMode, OnlyTheExactFileNameInAnyCase) {
    const struct {
        const char16_t* path;
        bool spv;
    } cases[] = {
        {u"/opt/quillora/Quillora.spv.exe", true},
        {u"\\Windows\\QUILLORA.SPV.EXE", true},
        {u"quillora.Spv.Exe", true},
        {u"/opt/Quillora.spv.exe.bak", false},
        {u"/opt/Quillora.spv.exe/quillora", false},
        {u"/opt/quillora", false},
        {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSpvExecutableName(c.path), c.spv) << Utf16ToUtf8(c.path);
}

TEST_F(ProgramTest, StartWithMissingLastDbOpensFirstEntryAndKeepsTheSetting) {
    const auto alpha = Install(Subjects(2), "HL_Alpha.PDB");
    Install(Subjects(2), "HL_Beta.PDB");
    {
        SettingsStore s;
        s.Load(HKEY_CURRENT_USER, kSettingsKey);
        s.ValueOf(u"LastDB").SetText(u"/nowhere/HL_Gone.PDB");
        s.Save();
    }
    Start();
    EXPECT_EQ(App().GetPath(), alpha);
    ASSERT_NE(App().home, nullptr);
    EXPECT_EQ(GetWindowTextW(App().home->m_hWnd), u"Alpha");
    SettingsStore stored;
    StoredSettings(stored);
    EXPECT_EQ(stored.ValueOf(u"LastDB").AsText(), u"/nowhere/HL_Gone.PDB");
    EXPECT_EQ(stored.ValueOf(u"MaxSearchItems").GetKind(), SettingValue::Integer);
    EXPECT_EQ(stored.ValueOf(u"MaxSearchItems").AsInteger(), 100u);
}

TEST_F(ProgramTest, EmptyCatalogueGivesHomeItsNoDatabaseState) {
    Start();
    EXPECT_FALSE(App().IsOpen());
    CHomeDlg* home = App().home;
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(Visible(home->subjectList.m_hWnd));
    EXPECT_FALSE(Visible(home->prompt.m_hWnd));
    EXPECT_TRUE(Visible(home->noDatabaseText.m_hWnd));
    EXPECT_EQ(GetWindowTextW(home->titleLine1.m_hWnd), u"Powered by");
    EXPECT_EQ(GetWindowTextW(home->titleLine2.m_hWnd), u"Kestrelon®");
    for (UINT command : {res::ID_INDEX, res::ID_SEARCH, res::ID_HOME, res::ID_BEAM_DATABASE,
                         res::ID_DELETE_DATABASE, res::ID_OPTIONS})
        EXPECT_TRUE(MenuItemGrey(*home, command)) << command;
    EXPECT_FALSE(MenuItemGrey(*home, res::ID_EXIT));
    EXPECT_EQ(ButtonState(*home, res::ID_DATABASE_BUTTON), TBSTATE_INDETERMINATE);
    EXPECT_EQ(GetMenuItemCount(home->databaseMenu), 0);
    EXPECT_FALSE(App().OpenDatabase());
}

TEST_F(ProgramTest, SwitchToAVanishedFileReportsOnceAndReturnsToThePrevious) {
    const auto alpha = Install(Subjects(2), "HL_Alpha.PDB");
    const auto beta = Install(Subjects(3), "HL_Beta.PDB");
    Start();
    ASSERT_EQ(App().GetPath(), alpha);
    App().ShowCategory(App().home->subjects[0]);
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    std::filesystem::remove(Utf16ToUtf8(beta));
    testing_support::MessageBoxRecorder boxes(IDOK);
    Command(App().home, res::ID_FIRST_DATABASE + 1);
    EXPECT_EQ(Texts(boxes.boxes), u"Cannot open database.|");
    EXPECT_EQ(App().GetPath(), alpha);
    EXPECT_EQ(App().recordList, nullptr);
    ASSERT_NE(App().home, nullptr);
    EXPECT_EQ(App().home->subjects.size(), 2u);
    SettingsStore stored;
    EXPECT_EQ(StoredSettings(stored).ValueOf(u"LastDB").AsText(), alpha);
}

namespace {

// Three subjects of twelve entries of 600 bytes: past 8 KiB lie the entries
// of the last subject.
authoring::PdbFile Pages(const std::string& name) {
    authoring::ContentBuilder b(name);
    for (int s = 0; s < 3; ++s) {
        const auto subject = b.AddCategory(authoring::kNone, "Subject " + std::to_string(s));
        for (int e = 0; e < 12; ++e)
            b.AddEntry(subject, "Entry " + std::to_string(e), 1,
                       authoring::Bytes(600, std::uint8_t('a' + e)));
    }
    return b.Build();
}

} // namespace

// Another program cuts the open database short. Whether a read runs past the
// cut or only the file's watch notices, the program says once that the
// database cannot be opened, then finds and opens the databases again.
TEST_F(ProgramTest, ADatabaseCutShortUnderTheProgramIsReportedOnceAndReplaced) {
    for (const bool browse : {true, false}) {
        SCOPED_TRACE(browse ? "read past the cut" : "noticed by the watch");
        const auto alpha = Install(Pages("HL_Alpha"), "HL_Alpha.PDB");
        const auto beta = Install(Subjects(2, "HL_Beta"), "HL_Beta.PDB");
        Start();
        ASSERT_EQ(App().GetPath(), alpha);
        testing_support::MessageBoxRecorder boxes(IDOK);
        ASSERT_TRUE(testing_support::TruncateInAChild(Utf16ToUtf8(alpha), 8192));
        if (browse) {
            App().ShowCategory(App().home->subjects[2]);
            Pump();
        }
        for (int i = 0; i < 2000 && boxes.boxes.empty(); ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(Texts(boxes.boxes), u"Cannot open database.|");
        EXPECT_EQ(App().GetPath(), beta);
        EXPECT_EQ(App().recordList, nullptr);
        ASSERT_NE(App().home, nullptr);
        EXPECT_EQ(App().home->subjects.size(), 2u);
        session.reset();
        loop.reset();
        std::filesystem::remove(Utf16ToUtf8(alpha));
    }
}

// Files that fail to open are told of once each, naming the file and the
// reason, however often the databases are looked for again.
TEST_F(ProgramTest, DiscoveryAndOpenErrorsNameTheFileOnceEach) {
    const auto good = Install(Subjects(2), "HL_Alpha.PDB");
    const auto folder = dir.path() / "pf" / "Kestrelon";
    const std::filesystem::path empty = folder / "HL_Empty.PDB";
    const std::filesystem::path fifo = folder / "HL_Fifo.PDB";
    const std::filesystem::path loop = folder / "HL_Loop.PDB";
    std::ofstream(empty).close();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("HL_Loop.PDB", loop);
    testing_support::MessageBoxRecorder boxes(IDOK);
    {
        SettingsStore store; // the last database is one that fails
        store.Load(HKEY_CURRENT_USER, kSettingsKey);
        store.ValueOf(u"LastDB").SetText(Utf8ToUtf16Lenient(fifo.string()));
        store.Save();
    }
    Start();
    EXPECT_EQ(App().GetPath(), good);
    std::vector<std::u16string> texts;
    for (const auto& b : boxes.boxes)
        texts.push_back(b.text);
    std::sort(texts.begin(), texts.end());
    const auto told = [](const std::filesystem::path& p, std::u16string_view why) {
        return Utf8ToUtf16Lenient(p.string()) + u"\n\n" + std::u16string(why);
    };
    EXPECT_EQ(texts,
              (std::vector<std::u16string>{told(empty, u"No data available"), told(fifo, u"No such device"),
                                           told(loop, u"Too many levels of symbolic links")}));
    // Looking again tells nothing new.
    Command(App().home, res::ID_REFRESH);
    App().home->RebuildDatabaseMenu();
    EXPECT_EQ(boxes.boxes.size(), 3u);
}

TEST_F(ProgramTest, FailedSwitchWithNothingOpenBeforeLeavesNothingOpen) {
    const auto alpha = Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    App().Close();
    std::filesystem::remove(Utf16ToUtf8(alpha));
    testing_support::MessageBoxRecorder boxes(IDOK);
    EXPECT_FALSE(App().SwitchDatabase(alpha));
    Pump();
    EXPECT_EQ(Texts(boxes.boxes), u"Cannot open database.|");
    EXPECT_FALSE(App().IsOpen());
    ASSERT_NE(App().home, nullptr);
    EXPECT_TRUE(Visible(App().home->noDatabaseText.m_hWnd));
}

TEST_F(ProgramTest, OlderFormatOffersDeletionAndCancelKeepsTheFile) {
    const auto alpha = Install(Subjects(2), "HL_Alpha.PDB");
    auto old = Subjects(2, "HL_Old");
    authoring::AppInfo info;
    info.formatVersion = 4;
    old.appInfo = info.Build();
    const auto oldPath = Install(old, "HL_Old.PDB");
    Start();
    for (const int answer : {IDCANCEL, IDOK}) {
        testing_support::MessageBoxRecorder boxes(answer);
        EXPECT_FALSE(App().SwitchDatabase(oldPath));
        Pump();
        ASSERT_GE(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[0].flags, MB_ICONEXCLAMATION);
        EXPECT_THAT(Utf16ToUtf8(boxes.boxes[0].text), testing::StartsWith("This version of the database"));
        EXPECT_EQ(boxes.boxes[1].text, u"\"HL_Old\"\nwill be removed!");
        EXPECT_EQ(boxes.boxes[1].flags, MB_ICONQUESTION | MB_OKCANCEL);
        EXPECT_EQ(App().GetPath(), alpha);
        if (answer == IDCANCEL) {
            EXPECT_EQ(boxes.boxes.size(), 2u);
            EXPECT_TRUE(std::filesystem::exists(Utf16ToUtf8(oldPath)));
        } else {
            ASSERT_EQ(boxes.boxes.size(), 3u);
            EXPECT_EQ(boxes.boxes[2].text, u"\"HL_Old\"\nwas successfully removed.");
            EXPECT_EQ(boxes.boxes[2].caption, u"Success!");
            EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(oldPath)));
        }
    }
}

TEST_F(ProgramTest, DatabaseMenuHasGroupHeadersInCatalogueOrderAndChecksTheOpenOne) {
    auto inGroup = [](const std::string& name, const std::string& label, std::uint16_t order) {
        auto db = Subjects(1, name);
        authoring::AppInfo info;
        info.groupLabel = label;
        info.groupOrder = order;
        db.appInfo = info.Build();
        return db;
    };
    Install(inGroup("HL_Two", "Towns", 1), "HL_Two.PDB");
    Install(inGroup("HL_One", "Towns", 1), "HL_One.PDB");
    const auto three = Install(inGroup("HL_Three", "Coast", 2), "HL_Three.PDB");
    Start();
    const Hmenu menu = App().home->databaseMenu;
    std::vector<std::u16string> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        items.push_back(GetMenuStringW(menu, UINT(i), MF_BYPOSITION));
    EXPECT_THAT(items, ElementsAre(u"--Towns--", u"   One", u"   Two", u"--Coast--", u"   Three"));
    EXPECT_EQ(GetMenuItemID(menu, 0), 0u);
    EXPECT_TRUE(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, res::ID_FIRST_DATABASE, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(menu, res::ID_FIRST_DATABASE + 2, MF_BYCOMMAND) & MF_CHECKED);

    Command(App().home, res::ID_FIRST_DATABASE + 2);
    EXPECT_EQ(App().GetPath(), three);
    EXPECT_EQ(GetWindowTextW(App().home->m_hWnd), u"Three");
    EXPECT_TRUE(GetMenuState(App().home->databaseMenu, res::ID_FIRST_DATABASE + 2, MF_BYCOMMAND) &
                MF_CHECKED);
    SettingsStore stored;
    EXPECT_EQ(StoredSettings(stored).ValueOf(u"LastDB").AsText(), three);
}

TEST_F(ProgramTest, EveryScreensDatabaseMenuShowsTheFoldersAsTheyAreWithoutReadingThemAgain) {
    namespace fs = std::filesystem;
    const fs::path card = dir.path() / "media" / "Card";
    fs::create_directories(card);
    Install(Subjects(2, "HL_Alpha"), "HL_Alpha.PDB");
    Start();
    auto listMenu = [&] {
        App().ShowCategory(App().home->subjects[0]);
        Pump();
        std::vector<std::u16string> items;
        if (CMainDlg* list = App().recordList) {
            for (int i = 0; i < GetMenuItemCount(list->databaseMenu); ++i)
                items.push_back(GetMenuStringW(list->databaseMenu, UINT(i), MF_BYPOSITION));
            Command(list, res::ID_BACK);
        }
        return items;
    };
    const fs::path kestrelon = dir.path() / "pf" / "Kestrelon";
    const struct {
        const char* change;
        std::function<void()> act;
        std::vector<std::u16string> menu;
    } steps[] = {
        {"none", [] {}, {u"   Alpha"}},
        {"a file added", [&] { Install(Subjects(1, "HL_Beta"), "HL_Beta.PDB"); }, {u"   Alpha", u"   Beta"}},
        {"a file renamed",
         [&] { fs::rename(kestrelon / "HL_Beta.PDB", kestrelon / "HL_Gamma.PDB"); },
         {u"   Alpha", u"   Gamma"}},
        // Not the open database: that one's going is told and reloads.
        {"a file removed", [&] { fs::remove(kestrelon / "HL_Gamma.PDB"); }, {u"   Alpha"}},
        {"a card's folder",
         [&] {
             fs::create_directories(card / "Kestrelon");
             Subjects(1, "HL_Card").WriteTo((card / "Kestrelon" / "HL_Card.PDB").string());
         },
         {u"   Alpha", u"   Card"}},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(listMenu(), step.menu) << step.change;
        // The next screen, with nothing changed, reads no folder for its menu.
        EXPECT_EQ(listMenu(), step.menu) << step.change;
        EXPECT_EQ(LastDiscoveryCounts().folders, 0u) << step.change;
    }
}

TEST_F(ProgramTest, BackFollowsTheLayeringFromEveryScreen) {
    Install(Subjects(3), "HL_Alpha.PDB");
    SetScreenMakers({[](std::vector<std::uint32_t>& records, int position) -> CBaseDlg* {
                         return new FakeDetail(records, position);
                     },
                     nullptr});
    Start();
    App().ShowCategory(App().home->subjects[0]);
    Pump();
    CMainDlg* list = App().recordList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetActiveWindow(), list->m_hWnd);

    // Index over the record list, twice the same screen; Back to the list.
    Command(list, res::ID_INDEX);
    CIndexDlg* index = App().index;
    ASSERT_NE(index, nullptr);
    Command(list, res::ID_INDEX);
    EXPECT_EQ(App().index, index);
    Command(index, res::ID_BACK);
    EXPECT_EQ(App().index, nullptr);
    EXPECT_EQ(GetActiveWindow(), list->m_hWnd);

    // Detail over the list; Index over the detail; Back to the detail, then the list.
    App().ShowDetail(list->records, 1);
    Pump();
    CBaseDlg* detail = App().detail;
    ASSERT_NE(detail, nullptr);
    Command(detail, res::ID_INDEX);
    Command(App().index, res::ID_BACK);
    EXPECT_EQ(GetActiveWindow(), detail->m_hWnd);
    Command(detail, res::ID_BACK);
    EXPECT_EQ(App().detail, nullptr);
    EXPECT_EQ(GetActiveWindow(), list->m_hWnd);
    EXPECT_EQ(list->recordListCtrl.GetSelection(), 1);

    // An entry chosen on the Index only closes it; the Index's Home goes home.
    Command(list, res::ID_INDEX);
    App().IndexChosen(list->records[0], RecordKind::Entry);
    Pump();
    EXPECT_EQ(App().index, nullptr);
    EXPECT_EQ(App().recordList, list);
    Command(list, res::ID_INDEX);
    Command(App().index, res::ID_HOME);
    EXPECT_EQ(App().index, nullptr);
    EXPECT_EQ(App().recordList, nullptr);
    EXPECT_EQ(GetActiveWindow(), App().home->m_hWnd);

    // The list's Back shows Home.
    App().ShowCategory(App().home->subjects[1]);
    Pump();
    Command(App().recordList, res::ID_BACK);
    EXPECT_EQ(App().recordList, nullptr);
    EXPECT_EQ(GetActiveWindow(), App().home->m_hWnd);
}

TEST_F(ProgramTest, HomeOkStepsAsideUnlessExitIsEnabled) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    const struct {
        std::optional<DWORD> exitEnabled;
        bool quits;
    } cases[] = {{std::nullopt, false}, {0, false}, {2, false}, {1, true}};
    for (const auto& c : cases) {
        display->background = false;
        if (c.exitEnabled)
            App().settings.ValueOf(u"ExitEnabled").SetInteger(*c.exitEnabled);
        ASSERT_NE(App().home, nullptr);
        Command(App().home, IDOK);
        EXPECT_EQ(App().home == nullptr, c.quits);
        EXPECT_EQ(display->background, !c.quits);
    }
}

TEST_F(ProgramTest, ExitCommandEndsTheProgramWhateverTheSetting) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    bool ended = false;
    display->Then([&] { PostMessageW(App().home->m_hWnd, WM_COMMAND, res::ID_EXIT, 0); });
    display->Then([&] { ended = true; });
    EXPECT_EQ(loop->Run(), 0);
    // The loop ended on the quit, before the next queued action could run.
    EXPECT_FALSE(ended);
    EXPECT_NE(App().home, nullptr);
    EXPECT_FALSE(display->background);
}

TEST_F(ProgramTest, StorageCardInsertedReloadsHome) {
    Install(Subjects(2), "HL_Alpha.PDB");
    Start();
    App().ShowCategory(App().home->subjects[0]);
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    const auto card = dir.path() / "media" / "card1";
    ASSERT_TRUE(Subjects(4, "HL_Card").WriteTo((card / "HL_Card.PDB").string()) ||
                (std::filesystem::create_directories(card) &&
                 Subjects(4, "HL_Card").WriteTo((card / "HL_Card.PDB").string())));
    SHChangeNotifyPost(SHCNE_MEDIAINSERTED, u"card1");
    Pump();
    EXPECT_EQ(App().recordList, nullptr);
    ASSERT_NE(App().home, nullptr);
    EXPECT_EQ(App().catalogue.size(), 2u);
}
