// The detail screen and the cross-reference pop-ups through the running
// program: stepping through the list's entries, the keys' edge rules, every
// kind of navigation link, nested pop-ups and their modality.
#include "screens/DetailDlg.h"

#include "authoring/Markup.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/ui/Clipboard.h"
#include "screens/FootNoteDlg.h"
#include "screens/HomeDlg.h"
#include "screens/RecordListDlg.h"
#include "tests/app/ProgramFixture.h"

using namespace plat;
using authoring::kNone;
using authoring::Markup;
using authoring::Paragraph;
using programtest::ProgramTest;

namespace {

// Old Town > Clock Tower (links), Guild Hall (short), Long Walk (long);
// Docks > Ferry Pier, its only entry; two footnotes outside the tree, the
// first with a lookup to the second and a category link to Docks.
struct Guide {
    authoring::PdbFile db;
    std::uint16_t oldTown, docks, clock, guild, walk, pier, note1, note2;
};

Guide Reading() {
    Guide g;
    authoring::ContentBuilder b("HL_Reading");
    g.oldTown = b.AddCategory(kNone, "Old Town");
    g.docks = b.AddCategory(kNone, "Docks");
    g.clock = b.AddEntry(g.oldTown, "Clock Tower");
    g.guild = b.AddEntry(g.oldTown, "Guild Hall");
    g.walk = b.AddEntry(g.oldTown, "Long Walk");
    g.pier = b.AddEntry(g.docks, "Ferry Pier");
    g.note1 = b.AddEntry(kNone, "Note one");
    g.note2 = b.AddEntry(kNone, "Note two");

    Markup clock;
    clock.Add(Paragraph().Lookup(g.note1).Text("footnote"));
    clock.Add(Paragraph().JumpRecord(g.walk).Text("the long walk"));
    clock.Add(Paragraph().JumpCategory(g.docks).Text("the docks"));
    b.SetEntryBody(g.clock, clock.Count(), clock.Bytes());
    Markup guild;
    guild.Add(Paragraph().Text("Built in 1402."));
    b.SetEntryBody(g.guild, guild.Count(), guild.Bytes());
    Markup walk;
    for (int i = 0; i < 60; ++i)
        walk.Add(Paragraph().Text("Step " + std::to_string(i) + " along the harbour wall."));
    b.SetEntryBody(g.walk, walk.Count(), walk.Bytes());
    Markup pier;
    pier.Add(Paragraph().Text("Boats leave on the hour."));
    b.SetEntryBody(g.pier, pier.Count(), pier.Bytes());
    Markup note1;
    note1.Add(Paragraph().Lookup(g.note2).Text("more"));
    note1.Add(Paragraph().JumpCategory(g.docks).Text("docks"));
    b.SetEntryBody(g.note1, note1.Count(), note1.Bytes());
    Markup note2;
    note2.Add(Paragraph().Text("The second note."));
    b.SetEntryBody(g.note2, note2.Count(), note2.Bytes());
    g.db = b.Build();
    return g;
}

class DetailTest : public ProgramTest {
protected:
    Guide g = Reading();

    void SetUp() override {
        ProgramTest::SetUp();
        Install(g.db, "HL_Reading.PDB");
        Start();
    }
    // The record list on Old Town with the entry at `position` open.
    CDetailDlg& Open(int position) {
        App().ShowCategory(g.oldTown);
        Pump();
        EXPECT_NE(App().recordList, nullptr);
        App().ShowDetail(App().recordList->records, position);
        Pump();
        EXPECT_NE(App().detail, nullptr);
        return *static_cast<CDetailDlg*>(App().detail);
    }
    CDetailDlg* Detail() { return static_cast<CDetailDlg*>(App().detail); }
    static CFootNoteDlg* PopUp() {
        return dynamic_cast<CFootNoteDlg*>(CWindowImpl::FromHandle(GetActiveWindow()));
    }
    // Runs `steps` one after the other inside whatever modal loop is open.
    void Steps(std::vector<std::function<void()>> steps) {
        for (auto& s : steps)
            display->Then(std::move(s));
        display->Then([] { PostQuitMessage(0); });
        loop->Run();
    }
};

} // namespace

TEST_F(DetailTest, TheFirstActivationShowsTheChosenEntry) {
    CDetailDlg& d = Open(1);
    EXPECT_TRUE(d.loaded);
    EXPECT_EQ(d.view.Record(), g.guild);
    EXPECT_EQ(GetActiveWindow(), d.m_hWnd);
    EXPECT_EQ(GetWindowTextW(d.m_hWnd), u"Reading"); // the database's display name
}

TEST_F(DetailTest, LeftAndRightStepThroughTheListAndStopAtItsEnds) {
    CDetailDlg& d = Open(0);
    Drive([] { backends::Key(VK_LEFT); });
    EXPECT_EQ(d.position, 0);
    EXPECT_EQ(d.view.Record(), g.clock);
    Drive([] { backends::Key(VK_RIGHT); });
    Drive([] { backends::Key(VK_RIGHT); });
    EXPECT_EQ(d.position, 2);
    EXPECT_EQ(d.view.Record(), g.walk);
    Drive([] { backends::Key(VK_RIGHT); });
    EXPECT_EQ(d.position, 2);
    EXPECT_EQ(d.view.Record(), g.walk);
}

TEST_F(DetailTest, DownAtTheEndMovesOnOnlyWhenThePadMarkFollows) {
    CDetailDlg& d = Open(1); // short, no links
    Drive([] { backends::Key(VK_DOWN); });
    EXPECT_EQ(d.position, 1);
    Drive([] { backends::PadKey(VK_DOWN); });
    EXPECT_EQ(d.position, 2);
    EXPECT_EQ(d.view.Record(), g.walk);
    // Up at the top of an entry, with the mark: back to the previous one.
    Drive([] { backends::PadKey(VK_UP); });
    EXPECT_EQ(d.position, 1);
}

TEST_F(DetailTest, DownScrollsALongEntryInsteadOfMovingOn) {
    CDetailDlg& d = Open(2);
    ASSERT_GT(d.view.ContentSize().cy, 268);
    Drive([] { backends::PadKey(VK_DOWN); });
    EXPECT_EQ(d.position, 2);
    EXPECT_GT(d.view.ScrollPosition(), 0);
}

TEST_F(DetailTest, EnterWithoutAFocusedLinkReturnsToTheListOnTheEntry) {
    Open(1);
    Drive([] { backends::Key(VK_RETURN); });
    EXPECT_EQ(App().detail, nullptr);
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_EQ(App().recordList->recordListCtrl.GetSelection(), 1);
    EXPECT_EQ(GetActiveWindow(), App().recordList->m_hWnd);
}

TEST_F(DetailTest, ARecordLinkReplacesTheEntryAndRightGoesOnFromTheList) {
    CDetailDlg& d = Open(0);
    d.JumpToRecord(g.walk);
    EXPECT_EQ(d.view.Record(), g.walk);
    EXPECT_EQ(d.position, 0);
    Drive([] { backends::Key(VK_RIGHT); });
    EXPECT_EQ(d.view.Record(), g.guild);
}

TEST_F(DetailTest, EnterActivatesTheFocusedLink) {
    CDetailDlg& d = Open(0);
    // Down focuses the first link (the footnote), down again the record
    // link; Enter follows it. Keys queued behind a down key are dropped, so
    // each goes in a step of its own.
    Drive([] { backends::Key(VK_DOWN); });
    Drive([] { backends::Key(VK_DOWN); });
    EXPECT_EQ(d.view.Focus(), std::optional<std::size_t>(1));
    Drive([] { backends::Key(VK_RETURN); });
    EXPECT_EQ(d.view.Record(), g.walk);
    EXPECT_EQ(App().detail, &d);
}

TEST_F(DetailTest, ACategoryLinkOpensTheListThereAndItsOnlyEntry) {
    CDetailDlg& d = Open(0);
    d.JumpToCategory(g.docks);
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_EQ(App().recordList->records, std::vector<std::uint32_t>{g.pier});
    ASSERT_NE(Detail(), nullptr);
    EXPECT_EQ(Detail()->view.Record(), g.pier);
}

TEST_F(DetailTest, NestedPopUpsSitFourPixelsApartAndACategoryLinkClosesThemAll) {
    CDetailDlg& d = Open(0);
    const Hwnd detail = d.m_hWnd;
    RECT first{}, second{};
    Steps({
        [&] { d.ShowFootnote(g.note1); },
        [&] {
            ASSERT_NE(PopUp(), nullptr);
            EXPECT_EQ(CFootNoteDlg::Count(), 1);
            EXPECT_EQ(GetWindowTextW(PopUp()->m_hWnd), u" Cross Reference");
            EXPECT_EQ(PopUp()->view.Record(), g.note1);
            EXPECT_FALSE(IsWindowEnabled(detail));
            GetWindowRect(PopUp()->m_hWnd, &first);
            // The detail screen's keys do nothing while the pop-up is open.
            backends::Key(VK_RIGHT);
        },
        [&] {
            EXPECT_EQ(d.position, 0);
            PopUp()->ShowFootnote(g.note2);
        },
        [&] {
            ASSERT_NE(PopUp(), nullptr);
            EXPECT_EQ(CFootNoteDlg::Count(), 2);
            EXPECT_EQ(PopUp()->view.Record(), g.note2);
            GetWindowRect(PopUp()->m_hWnd, &second);
            PopUp()->JumpToCategory(g.docks);
        },
    });
    const int menu = GetSystemMetrics(SM_CYMENU);
    EXPECT_EQ(first.left, 2 + 4);
    EXPECT_EQ(first.top, 2 * menu + 4);
    EXPECT_EQ(first.right, GetSystemMetrics(SM_CXSCREEN) - 10 + 4);
    EXPECT_EQ(second.left, 2 + 8);
    EXPECT_EQ(second.top, 2 * menu + 8);
    EXPECT_EQ(CFootNoteDlg::Count(), 0);
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_EQ(App().recordList->records, std::vector<std::uint32_t>{g.pier});
    ASSERT_NE(Detail(), nullptr);
    EXPECT_EQ(Detail()->view.Record(), g.pier);
}

TEST_F(DetailTest, EnterInAPopUpWithoutAFocusedLinkClosesIt) {
    CDetailDlg& d = Open(0);
    Steps({
        [&] { d.ShowFootnote(g.note2); },
        [&] {
            ASSERT_NE(PopUp(), nullptr);
            backends::Key(VK_RETURN);
        },
        [&] { EXPECT_EQ(CFootNoteDlg::Count(), 0); },
    });
    EXPECT_EQ(App().detail, &d);
}

TEST_F(DetailTest, CtrlCCopiesTheEntrysText) {
    Open(1);
    Drive([] {
        backends::KeyDown(VK_CONTROL);
        backends::Key('C');
        backends::KeyUp(VK_CONTROL);
    });
    EXPECT_EQ(GetClipboardText(), u"Built in 1402.\n");
}

TEST_F(DetailTest, CommandsLeaveForTheirScreens) {
    Open(1);
    Command(App().detail, res::ID_HOME);
    EXPECT_EQ(App().detail, nullptr);
    EXPECT_EQ(App().recordList, nullptr);
    EXPECT_EQ(GetActiveWindow(), App().home->m_hWnd);

    Open(2);
    Command(App().detail, res::ID_BACK);
    EXPECT_EQ(App().detail, nullptr);
    EXPECT_EQ(App().recordList->recordListCtrl.GetSelection(), 2);
}

TEST_F(DetailTest, ConfirmedOptionsRebuildTheEntryFromItsTop) {
    CDetailDlg& d = Open(2);
    Drive([] { backends::Key(VK_DOWN); });
    ASSERT_GT(d.view.ScrollPosition(), 0);
    // Options opened on the record list: the detail screen rebuilds too.
    App().ApplyViewOptions(App().recordList);
    EXPECT_EQ(d.view.Record(), g.walk);
    EXPECT_EQ(d.view.ScrollPosition(), 0);
    // Opened on the detail screen itself: its own ApplyViewOptions does it.
    Drive([] { backends::Key(VK_DOWN); });
    d.ApplyViewOptions();
    EXPECT_EQ(d.view.ScrollPosition(), 0);
    EXPECT_EQ(d.view.Record(), g.walk);
}
