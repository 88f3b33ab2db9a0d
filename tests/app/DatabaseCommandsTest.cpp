// The "Menu" commands through the running program: Delete (to the trash),
// Beam (to a fake sender on PATH), Refresh, and About and Options on every
// screen that has the menu.
#include "app/AboutDlg.h"
#include "platform/desktop/Launcher.h"
#include "platform/kernel/MessageBox.h"
#include "screens/HomeDlg.h"
#include "screens/IndexDlg.h"
#include "screens/RecordListDlg.h"
#include "tests/app/ProgramFixture.h"

#include <deque>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace plat;
using programtest::ProgramTest;
using programtest::Subjects;
using testing_support::RecordedBox;
using testing_support::ScopedEnv;

namespace {

// Answers the boxes in turn (then with their default buttons) and keeps them.
class Answers {
public:
    explicit Answers(std::deque<int> answers) : answers(std::move(answers)) {
        previous = SetMessageBoxPresenter([this](const MessageBoxRequest& r) {
            boxes.push_back({std::u16string(r.text), std::u16string(r.caption), r.flags});
            if (this->answers.empty())
                return DefaultMessageBoxAnswer(r.flags);
            const int a = this->answers.front();
            this->answers.pop_front();
            return a;
        });
    }
    ~Answers() { SetMessageBoxPresenter(std::move(previous)); }
    std::vector<RecordedBox> boxes;

private:
    std::deque<int> answers;
    MessageBoxPresenter previous;
};

// Keeps what is launched instead of starting it.
class Launches {
public:
    Launches() {
        previous = SetLaunchFunction([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return 0;
        });
    }
    ~Launches() { SetLaunchFunction(std::move(previous)); }
    std::vector<std::vector<std::string>> launched;

private:
    LaunchFunction previous;
};

// A search results screen that notes whether the database was still open
// when it went.
class FakeResults : public CBaseDlg {
public:
    explicit FakeResults(std::optional<bool>& openAtEnd)
        : CBaseDlg(res::IDD_SEARCH_RESULTS), openAtEnd(openAtEnd) {}
    BOOL ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_DESTROY)
            openAtEnd = GetApp().IsOpen();
        return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
    std::optional<bool>& openAtEnd;
};

class CommandsTest : public ProgramTest {
protected:
    CMainDlg* ListOnFirstSubject() {
        App().ShowCategory(App().home->subjects.at(0));
        Pump();
        return App().recordList;
    }
    // A fake sender in a folder that PATH names alone: `kdeconnect-cli`
    // notes each call in calls.txt and answers the device listing with
    // `devices`.
    void FakeKdeConnect(const std::string& devices) {
        const std::string calls = (dir.path() / "calls.txt").string();
        const auto file = dir.Write("bin/kdeconnect-cli",
                                    "#!/bin/sh\necho \"$*\" >> '" + calls + "'\nprintf '" + devices + "'\n");
        chmod(file.c_str(), 0755);
    }
    std::vector<std::string> SenderCalls() const {
        std::ifstream in(dir.path() / "calls.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    ScopedEnv path{"PATH", (dir.path() / "bin").string()};
};

} // namespace

TEST_F(CommandsTest, DeleteSendsTheFileToTheTrashAndHomeOpensTheNextOrNone) {
    const auto alpha = Install(Subjects(2, "HL_Alpha"), "HL_Alpha.PDB");
    const auto beta = Install(Subjects(3, "HL_Beta"), "HL_Beta.PDB");
    std::optional<bool> openWhenSearchWent;
    SetScreenMakers({nullptr, [&]() -> CBaseDlg* { return new FakeResults(openWhenSearchWent); }});
    Start();
    ASSERT_EQ(App().GetPath(), alpha);
    App().ShowSearch();
    Pump();
    ASSERT_NE(App().searchResults, nullptr);
    {
        // From the record list: it goes, Home shows the next database.
        Answers boxes({IDOK});
        Command(ListOnFirstSubject(), res::ID_DELETE_DATABASE);
        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[0].text, u"\"HL_Alpha\"\nwill be removed!");
        EXPECT_EQ(boxes.boxes[0].caption, u"Confirm File Delete");
        EXPECT_EQ(boxes.boxes[0].flags, MB_OKCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(boxes.boxes[1].text, u"\"HL_Alpha\"\nwas successfully removed.");
        EXPECT_EQ(boxes.boxes[1].caption, u"Success!");
        EXPECT_EQ(boxes.boxes[1].flags, MB_ICONINFORMATION);
    }
    EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(alpha)));
    EXPECT_TRUE(testing_support::TrashedCopyOf(Utf16ToUtf8(alpha)));
    EXPECT_EQ(openWhenSearchWent, std::optional<bool>(true));
    EXPECT_EQ(App().searchResults, nullptr);
    EXPECT_EQ(App().recordList, nullptr);
    EXPECT_EQ(App().GetPath(), beta);
    ASSERT_NE(App().home, nullptr);
    EXPECT_EQ(App().home->subjects.size(), 3u);
    EXPECT_EQ(GetWindowTextW(App().home->m_hWnd), u"Beta");

    // From Home, the last one: Home without a database.
    Answers boxes({IDOK});
    Command(App().home, res::ID_DELETE_DATABASE);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(testing_support::TrashedCopyOf(Utf16ToUtf8(beta)));
    EXPECT_FALSE(App().IsOpen());
    EXPECT_TRUE(App().catalogue.empty());
    EXPECT_TRUE(Visible(App().home->noDatabaseText.m_hWnd));
    EXPECT_TRUE(MenuItemGrey(*App().home, res::ID_DELETE_DATABASE));
}

TEST_F(CommandsTest, CancellingTheDeleteChangesNothing) {
    const auto alpha = Install(Subjects(2, "HL_Alpha"), "HL_Alpha.PDB");
    Start();
    CMainDlg* list = ListOnFirstSubject();
    Answers boxes({IDCANCEL});
    Command(list, res::ID_DELETE_DATABASE);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(Utf16ToUtf8(alpha)));
    EXPECT_EQ(App().GetPath(), alpha);
    EXPECT_EQ(App().recordList, list);
}

TEST_F(CommandsTest, AFileThatCannotBeRemovedGetsTheErrorBoxAndStaysOpen) {
    const auto alpha = Install(Subjects(2, "HL_Alpha"), "HL_Alpha.PDB");
    Start();
    CMainDlg* list = ListOnFirstSubject();
    testing_support::LockedFolder locked(dir.path() / "pf" / "Kestrelon");
    if (!locked.Usable())
        GTEST_SKIP() << "this user can change every folder here";
    Answers boxes({IDOK});
    Command(list, res::ID_DELETE_DATABASE);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].caption, u"Error");
    // The file, then why: read-only for this user, or immutable where
    // permissions do not bind it.
    EXPECT_TRUE(boxes.boxes[1].text == alpha + u"\n\nPermission denied" ||
                boxes.boxes[1].text == alpha + u"\n\nOperation not permitted")
        << Utf16ToUtf8(boxes.boxes[1].text);
    EXPECT_TRUE(std::filesystem::exists(Utf16ToUtf8(alpha)));
    EXPECT_TRUE(App().IsOpen());
    EXPECT_EQ(App().GetPath(), alpha);
    EXPECT_EQ(App().recordList, list);
}

TEST_F(CommandsTest, BeamWithoutASenderOrADeviceAsksAgainUntilCancelled) {
    std::filesystem::create_directories(dir.path() / "bin");
    Install(Subjects(2, "HL_Alpha"), "HL_Alpha.PDB");
    Start();
    Launches launches;
    {
        Answers boxes({IDRETRY, IDRETRY, IDCANCEL});
        Command(App().home, res::ID_BEAM_DATABASE);
        ASSERT_EQ(boxes.boxes.size(), 3u);
        for (const RecordedBox& b : boxes.boxes) {
            EXPECT_EQ(b.text, u"No devices were found.");
            EXPECT_EQ(b.caption, u"Quillora");
            EXPECT_EQ(b.flags, MB_RETRYCANCEL | MB_ICONINFORMATION);
        }
    }
    // A sender that sees nothing is asked again on each Retry.
    FakeKdeConnect("");
    Answers boxes({IDRETRY, IDCANCEL});
    Command(ListOnFirstSubject(), res::ID_BEAM_DATABASE);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(SenderCalls(), std::vector<std::string>(2, "--list-available --id-only"));
    EXPECT_TRUE(launches.launched.empty());
}

TEST_F(CommandsTest, BeamHandsTheWholePathToTheSender) {
    const auto guide = Install(Subjects(2, "HL_Old Town"), "HL_Old Town $(id).PDB");
    FakeKdeConnect("phone_7\\n");
    Start();
    Launches launches;
    Answers boxes({});
    Command(App().home, res::ID_BEAM_DATABASE);
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_EQ(launches.launched.size(), 1u);
    EXPECT_EQ(launches.launched[0], (std::vector<std::string>{"kdeconnect-cli", "--device", "phone_7",
                                                              "--share", Utf16ToUtf8(guide)}));
}

TEST_F(CommandsTest, RefreshRebuildsTheCatalogueOrOpensTheFirstDatabase) {
    Start();
    ASSERT_FALSE(App().IsOpen());
    Command(App().home, res::ID_REFRESH);
    EXPECT_FALSE(App().IsOpen()); // nothing found: nothing changes

    const auto alpha = Install(Subjects(2, "HL_Alpha"), "HL_Alpha.PDB");
    const Hcursor cursor = GetCursor();
    Command(App().home, res::ID_REFRESH);
    EXPECT_EQ(GetCursor(), cursor);
    EXPECT_EQ(App().GetPath(), alpha);
    ASSERT_NE(App().home, nullptr);
    EXPECT_EQ(App().home->subjects.size(), 2u);

    // With a database open only the catalogue and this screen's menu change.
    CMainDlg* list = ListOnFirstSubject();
    Install(Subjects(1, "HL_Beta"), "HL_Beta.PDB");
    Command(list, res::ID_REFRESH);
    EXPECT_EQ(App().catalogue.size(), 2u);
    EXPECT_EQ(GetMenuItemCount(list->databaseMenu), 2);
    EXPECT_EQ(App().recordList, list);
    EXPECT_EQ(App().GetPath(), alpha);
}

TEST_F(CommandsTest, EveryScreensMenuOpensAboutAndOptions) {
    Install(Subjects(2, "HL_Alpha"), "HL_Alpha.PDB");
    Start();
    CMainDlg* list = ListOnFirstSubject();
    App().ShowIndex();
    Pump();
    for (CBaseDlg* screen : {static_cast<CBaseDlg*>(App().home), static_cast<CBaseDlg*>(list),
                             static_cast<CBaseDlg*>(App().index)}) {
        ASSERT_NE(screen, nullptr);
        for (const auto& [command, control] : {std::pair{res::ID_ABOUT, res::IDC_ABOUT_PRODUCT},
                                               std::pair{res::ID_OPTIONS, res::IDC_OPTIONS_FONT}}) {
            bool opened = false;
            WhenIdle([&, control = control](Hwnd dialog) {
                opened = GetDlgItem(dialog, control) && GetParent(dialog) == screen->m_hWnd;
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            });
            Command(screen, command);
            EXPECT_TRUE(opened) << command;
        }
    }
}
