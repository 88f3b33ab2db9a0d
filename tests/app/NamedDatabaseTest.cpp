// A database the user names, on the command line or handed over by a second
// launch, wherever it lies and whatever it is: headless through the real
// queue.
#include "platform/ui/Display.h"
#include "platform/ui/Window.h"
#include "screens/HomeDlg.h"
#include "screens/RecordListDlg.h"
#include "tests/app/ProgramFixture.h"

#include <gmock/gmock.h>

using namespace plat;
using programtest::ProgramTest;
using programtest::Subjects;
using testing::ElementsAre;

namespace {

std::u16string Wide(const std::filesystem::path& p) {
    return Utf8ToUtf16Lenient(p.string());
}

std::u16string LastDb() {
    SettingsStore stored;
    stored.Load(HKEY_CURRENT_USER, kSettingsKey, SettingsStore::Access::ReadOnly);
    return stored.ValueOf(u"LastDB").AsText();
}

std::vector<std::u16string> MenuItems(Hmenu menu) {
    std::vector<std::u16string> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        items.push_back(GetMenuStringW(menu, UINT(i), MF_BYPOSITION));
    return items;
}

} // namespace

TEST_F(ProgramTest, AFileNamedAtStartOpensWhereverItLiesAndJoinsTheCatalogueForTheRun) {
    Install(Subjects(2), "HL_Alpha.PDB");
    // Outside every scanned folder, and not named as discovery's candidates are.
    const auto trip = dir.path() / "downloads" / "trip guide.pdb";
    std::filesystem::create_directories(trip.parent_path());
    ASSERT_TRUE(Subjects(3, "HL_Trip").WriteTo(trip.string()));
    testing_support::MessageBoxRecorder boxes;
    Start(Wide(trip));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(App().GetPath(), Wide(trip));
    EXPECT_EQ(App().home->subjects.size(), 3u);
    EXPECT_EQ(LastDb(), Wide(trip));
    // Its own group, after everything found.
    EXPECT_THAT(MenuItems(App().home->databaseMenu),
                ElementsAre(u"   Alpha", u"--Opened files--", u"   trip guide"));
    EXPECT_TRUE(GetMenuState(App().home->databaseMenu, res::ID_FIRST_DATABASE + 1, MF_BYCOMMAND) &
                MF_CHECKED);
    EXPECT_EQ(GetWindowTextW(App().home->m_hWnd), u"trip guide");
    EXPECT_EQ(GetHostTitle(), u"trip guide \u2014 Quillora");

    // Switching away and back keeps it listed for the run.
    Command(App().home, res::ID_FIRST_DATABASE);
    EXPECT_EQ(App().catalogue.size(), 2u);
    Command(App().home, res::ID_FIRST_DATABASE + 1);
    EXPECT_EQ(App().GetPath(), Wide(trip));
}

TEST_F(ProgramTest, AFileAScanFindsIsListedOnceUnderTheCataloguesSpelling) {
    const auto alpha = Install(Subjects(2), "HL_Alpha.PDB");
    Install(Subjects(2), "HL_Beta.PDB");
    const auto link = dir.path() / "elsewhere.PDB";
    std::filesystem::create_symlink(Utf16ToUtf8(alpha), link);
    Start(Wide(link));
    EXPECT_EQ(App().GetPath(), alpha);
    EXPECT_THAT(MenuItems(App().home->databaseMenu), ElementsAre(u"   Alpha", u"   Beta"));
    EXPECT_EQ(LastDb(), alpha);
}

TEST_F(ProgramTest, ANamedFileThatIsNoDatabaseOrMissingIsReportedAndTheProgramGoesOn) {
    const auto alpha = Install(Subjects(2), "HL_Alpha.PDB");
    const auto beta = Install(Subjects(3), "HL_Beta.PDB");
    {
        SettingsStore s;
        s.Load(HKEY_CURRENT_USER, kSettingsKey);
        s.ValueOf(u"LastDB").SetText(beta);
        s.Save();
    }
    const auto text = dir.Write("notes/HL_Notes.PDB", std::string(500, 'n'));
    for (const std::filesystem::path& named : {text, dir.path() / "HL_Gone.PDB"}) {
        SCOPED_TRACE(named.string());
        testing_support::MessageBoxRecorder boxes;
        Start(Wide(named));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, u"Cannot open database.");
        EXPECT_EQ(App().GetPath(), beta) << "what the settings named";
        EXPECT_EQ(LastDb(), beta);
        EXPECT_EQ(App().catalogue.size(), 2u);
        session.reset();
    }
    (void)alpha;
}

TEST_F(ProgramTest, AFileHandedOverReplacesTheScreensOrLeavesThemOnFailure) {
    const auto alpha = Install(Subjects(2), "HL_Alpha.PDB");
    const auto other = dir.path() / "other" / "HL_Other.PDB";
    std::filesystem::create_directories(other.parent_path());
    ASSERT_TRUE(Subjects(4, "HL_Other").WriteTo(other.string()));
    Start();
    App().ShowCategory(App().home->subjects[0]);
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_TRUE(App().OpenNamedDatabase(Wide(other)));
    Pump();
    EXPECT_EQ(App().GetPath(), Wide(other));
    EXPECT_EQ(App().recordList, nullptr);
    EXPECT_EQ(App().home->subjects.size(), 4u);
    EXPECT_EQ(GetActiveWindow(), App().home->m_hWnd);
    EXPECT_EQ(GetHostTitle(), u"Other \u2014 Quillora");

    testing_support::MessageBoxRecorder boxes;
    EXPECT_FALSE(App().OpenNamedDatabase(Wide(dir.path() / "HL_Gone.PDB")));
    Pump();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Cannot open database.");
    EXPECT_EQ(App().GetPath(), Wide(other));
    EXPECT_EQ(LastDb(), Wide(other));
    (void)alpha;
}
