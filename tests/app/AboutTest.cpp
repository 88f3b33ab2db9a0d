// The About screen through the running program: the program's and the
// database's lines, the hidden key codes, the legal form and the end on a
// storage-card notice.
#include "app/AboutDlg.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/ui/chrome/ChangeNotify.h"
#include "platform/ui/chrome/MenuBar.h"
#include "resources/StringTable.h"
#include "screens/HomeDlg.h"
#include "tests/app/ProgramFixture.h"

using namespace plat;
using programtest::ProgramTest;
using programtest::Subjects;

namespace {

authoring::PdbFile Typed(std::uint16_t type, std::uint16_t version, const std::string& name) {
    auto db = Subjects(1, name);
    authoring::AppInfo info;
    info.dbType = type;
    info.dbVersion = version;
    info.about = "Sample";
    db.appInfo = info.Build();
    return db;
}

DWORD StoredExitEnabled() {
    SettingsStore stored;
    stored.Load(HKEY_CURRENT_USER, kSettingsKey, SettingsStore::Access::ReadOnly);
    return stored.ValueOf(u"ExitEnabled").AsInteger();
}

std::u16string Text(Hwnd dialog, int id) {
    return GetWindowTextW(GetDlgItem(dialog, id));
}

class AboutTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        CAboutDlg::KeyBuffer().clear();
    }
    // Opens About on Home; `steps` run inside it, each when the one before
    // has been dealt with; the last one closes it.
    void OnAbout(std::vector<std::function<void(Hwnd)>> steps) {
        for (auto& step : steps)
            WhenIdle(std::move(step));
        Command(App().home, res::ID_ABOUT);
    }
    static std::function<void(Hwnd)> Keys(std::u16string_view keys) {
        return [keys = std::u16string(keys)](Hwnd) {
            for (const char16_t k : keys)
                backends::Key(UINT(k));
        };
    }
    static void Done(Hwnd about) { PostMessageW(about, WM_COMMAND, IDOK, 0); }
};

} // namespace

TEST_F(AboutTest, ShowsTheProgramAndTheOpenDatabasesNameVersionAndType) {
    const struct {
        std::uint16_t type, version;
        std::u16string line, about;
    } cases[] = {
        {2, 105, u"Guide v(1.05)", u"Retail Database\nSample"},
        {0, 7, u"Guide v(0.07)", u"Freeware Database\nSample"},
        {1, 1000, u"Guide v(10.00)", u"Shareware Database\nSample"},
        {3, 100, u"Guide v(1.00)", u"Demo Database\nSample"},
        {9, 105, u"Guide v(1.05)", u"\nSample"}, // no label for an unknown type
    };
    std::vector<std::u16string> paths;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        paths.push_back(
            Install(Typed(cases[i].type, cases[i].version, "HL_Guide"), "HL_" + std::to_string(i) + ".PDB"));
    Start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(App().SwitchDatabase(paths[i]));
        Pump();
        std::map<int, std::u16string> seen;
        int front = 0;
        OnAbout({[&](Hwnd about) {
            for (int id : {res::IDC_ABOUT_PRODUCT, res::IDC_ABOUT_VERSION, res::IDC_ABOUT_LEGAL_NOTICE,
                           res::IDC_ABOUT_DATABASE, res::IDC_ABOUT_TEXT})
                seen[id] = Text(about, id);
            front = GetDlgCtrlID(GetWindow(about, GW_CHILD));
            EXPECT_FALSE(Visible(GetDlgItem(about, res::IDC_ABOUT_EXIT_MESSAGE)));
            EXPECT_FALSE(Visible(GetDlgItem(about, res::IDC_ABOUT_LEGAL_BOX)));
            Done(about);
        }});
        EXPECT_EQ(seen[res::IDC_ABOUT_PRODUCT], u"Kestrelon Quillora");
        EXPECT_EQ(seen[res::IDC_ABOUT_VERSION], u"1.7.0.7");
        EXPECT_FALSE(seen[res::IDC_ABOUT_LEGAL_NOTICE].empty());
        EXPECT_EQ(seen[res::IDC_ABOUT_DATABASE], cases[i].line);
        EXPECT_EQ(seen[res::IDC_ABOUT_TEXT], cases[i].about);
        // The version text and the logo lie over the legal notice.
        EXPECT_EQ(front, res::IDC_ABOUT_VERSION);
    }
}

TEST_F(AboutTest, WithoutADatabaseOnlyTheProgramIsShown) {
    Start();
    std::u16string line = u"x", about = u"x", product;
    OnAbout({[&](Hwnd dlg) {
        line = Text(dlg, res::IDC_ABOUT_DATABASE);
        about = Text(dlg, res::IDC_ABOUT_TEXT);
        product = Text(dlg, res::IDC_ABOUT_PRODUCT);
        Done(dlg);
    }});
    EXPECT_EQ(line, u"");
    EXPECT_EQ(about, u"");
    EXPECT_EQ(product, u"Kestrelon Quillora");
}

TEST_F(AboutTest, TheExitCodeSwitchesTheSettingEachWayAndSaysSo) {
    Install(Subjects(1), "HL_Alpha.PDB");
    Start();
    std::vector<std::pair<std::u16string, DWORD>> seen;
    auto look = [&](Hwnd about) {
        const Hwnd message = GetDlgItem(about, res::IDC_ABOUT_EXIT_MESSAGE);
        seen.emplace_back(Visible(message) ? GetWindowTextW(message) : u"(hidden)", StoredExitEnabled());
    };
    OnAbout({Keys(u"4139"), look, Keys(u"6"), look, Keys(u"41396"), look, Done});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::pair(std::u16string(u"(hidden)"), DWORD(0)));
    EXPECT_EQ(seen[1], std::pair(std::u16string(u"Exit enabled"), DWORD(1)));
    EXPECT_EQ(seen[2], std::pair(std::u16string(u"Exit disabled"), DWORD(0)));
}

TEST_F(AboutTest, OnlyTheLastFiveKeysCountAcrossAboutDialogs) {
    Install(Subjects(1), "HL_Alpha.PDB");
    Start();
    OnAbout({Keys(u"9413"), Done});
    EXPECT_EQ(StoredExitEnabled(), 0u);
    testing_support::MessageBoxRecorder boxes(IDOK);
    bool stillOpen = false;
    OnAbout({Keys(u"96"),
             [&](Hwnd about) {
                 EXPECT_EQ(Text(about, res::IDC_ABOUT_EXIT_MESSAGE), u"Exit enabled");
                 EXPECT_TRUE(boxes.boxes.empty());
             },
             Keys(u"53180"),
             [&](Hwnd about) {
                 stillOpen = GetDlgItem(about, res::IDC_ABOUT_PRODUCT) != Hwnd();
                 Done(about);
             }});
    EXPECT_EQ(StoredExitEnabled(), 1u);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, u"Processor ID");
    EXPECT_EQ(boxes.boxes[0].flags, MB_OK);
    EXPECT_TRUE(stillOpen);
}

TEST_F(AboutTest, TheLogoAndLegalOpenTheTermsWithATwoPixelMargin) {
    Install(Subjects(1), "HL_Alpha.PDB");
    Start();
    int legalForms = 0;
    auto checkLegal = [&](Hwnd legal) {
        ++legalForms;
        const Hwnd box = GetDlgItem(legal, res::IDC_ABOUT_LEGAL_BOX);
        EXPECT_TRUE(Visible(box));
        EXPECT_EQ(GetWindowTextW(box), res::LoadString(res::IDS_LEGAL_TERMS));
        RECT client, r;
        GetClientRect(legal, &client);
        GetWindowRect(box, &r);
        POINT corner{r.left, r.top};
        ScreenToClient(legal, &corner);
        EXPECT_EQ(corner.x, 2);
        EXPECT_EQ(corner.y, 2);
        EXPECT_EQ(r.right - r.left, client.right - 4);
        EXPECT_EQ(r.bottom - r.top, client.bottom - 4);
        for (int id : {res::IDC_ABOUT_PRODUCT, res::IDC_ABOUT_DATABASE, res::IDC_ABOUT_LEGAL_NOTICE,
                       res::IDC_ABOUT_TEXT, res::IDC_LOGO, res::IDC_ABOUT_VERSION})
            EXPECT_FALSE(Visible(GetDlgItem(legal, id))) << id;
        // Done only.
        EXPECT_EQ(SendMessageW(SHFindMenuBar(legal), TB_BUTTONCOUNT, 0, 0), 1);
    };
    Hwnd first;
    OnAbout({[&](Hwnd about) {
                 first = about;
                 RECT logo;
                 GetWindowRect(GetDlgItem(about, res::IDC_LOGO), &logo);
                 backends::Tap((logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2);
             },
             checkLegal, Keys(u"41396"), Done,
             [&](Hwnd about) {
                 EXPECT_EQ(about, first);
                 RECT legal;
                 ASSERT_TRUE(GetMenuBarButtonRect(SHFindMenuBar(about), res::ID_LEGAL, &legal));
                 backends::Tap((legal.left + legal.right) / 2, (legal.top + legal.bottom) / 2);
             },
             checkLegal, Done, Done});
    EXPECT_EQ(legalForms, 2);
    // Keys typed on the legal form are not counted.
    EXPECT_EQ(CAboutDlg::KeyBuffer(), u"");
    EXPECT_EQ(StoredExitEnabled(), 0u);
}

TEST_F(AboutTest, AStorageCardInsertedEndsAboutWithTwo) {
    Install(Subjects(1), "HL_Alpha.PDB");
    Start();
    std::filesystem::create_directories(dir.path() / "media" / "card1");
    bool stillOpen = false;
    CAboutDlg about;
    WhenIdle([](Hwnd) { SHChangeNotifyPost(SHCNE_MEDIAINSERTED, u"card1"); });
    WhenIdle([&](Hwnd active) {
        stillOpen = true;
        PostMessageW(active, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(about.DoModal(App().home->m_hWnd), 2);
    EXPECT_FALSE(stillOpen);
}
