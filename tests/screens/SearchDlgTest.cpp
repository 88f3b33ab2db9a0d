// The search input dialog and the search results screen through the running
// program: the dialog's settings and Back key, the statuses and the second
// button while the worker runs, stopping, going back during a search,
// opening results, and a database switch that must stop the worker first.
#include "screens/SearchDlg.h"

#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Dc.h"
#include "platform/kernel/Thread.h"
#include "platform/ui/Messages.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "screens/HomeDlg.h"
#include "screens/RecordListDlg.h"
#include "screens/SearchResultsDlg.h"
#include "tests/app/ProgramFixture.h"

#include <atomic>
#include <chrono>
#include <memory>

using namespace plat;
using authoring::kNone;
using programtest::ProgramTest;

namespace {

// Dining (2) > Harbour Cafe, Tea House, Müller's Bakery; Sights (2) >
// Harbour Wall, Old Tower; Lanterns (2) > Lantern 1 ... Lantern 20; and an
// entry of Sights that is not in its chain.
struct Guide {
    authoring::PdbFile db;
    std::uint16_t dining = 0, sights = 0, lanterns = 0, harbourCafe = 0, stray = 0;
};

Guide MakeGuide(const std::string& name = "HL_Guide") {
    Guide g;
    authoring::ContentBuilder b(name);
    g.dining = b.AddCategory(kNone, "Dining");
    g.sights = b.AddCategory(kNone, "Sights");
    g.lanterns = b.AddCategory(kNone, "Lanterns");
    g.harbourCafe = b.AddEntry(g.dining, "Harbour Cafe");
    b.AddEntry(g.dining, "Tea House");
    b.AddEntry(g.dining, "M\xC3\xBCller's Bakery");
    b.AddEntry(g.sights, "Harbour Wall");
    b.AddEntry(g.sights, "Old Tower");
    for (int i = 1; i <= 20; ++i)
        b.AddEntry(g.lanterns, "Lantern " + std::to_string(i));
    g.stray =
        b.AddRecord(authoring::Kind::Entry, authoring::EntryRecord(g.sights, kNone, "Stray Post", 0, {}));
    g.db = b.Build();
    return g;
}

// Holds the worker at its n-th hit until it is released or the search is
// asked to stop. `left` is written by the worker and read by the test only
// after the worker has been waited for.
struct HitGate {
    explicit HitGate(std::size_t n) : holdAt(n) {}
    void Pass(SearchEngine& search) {
        if (++hits != holdAt)
            return;
        held = true;
        while (!release && !search.StopRequested())
            Sleep(1);
        left = true;
    }
    const std::size_t holdAt;
    std::atomic<std::size_t> hits{0};
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    bool left = false;
};

class SearchScreensTest : public ProgramTest {
protected:
    std::vector<std::pair<int, std::size_t>> detailsOpened;

    void InstallDetailRecorder() {
        ScreenMakers makers = ProgramScreenMakers();
        makers.detail = [this](std::vector<std::uint32_t>& records, int position) -> CBaseDlg* {
            detailsOpened.emplace_back(position, records.size());
            return nullptr;
        };
        SetScreenMakers(makers);
    }

    CSearchResultsDlg* Results() { return static_cast<CSearchResultsDlg*>(App().searchResults); }

    // The input dialog, once the loop it runs in is idle: `act` runs in it
    // (the dialog's window given), then the dialog is ended with `end`.
    void InDialog(std::function<void(Hwnd)> act, UINT end = IDOK) {
        display->Then([act] { act(GetActiveWindow()); });
        display->Then([end] { PostMessageW(GetActiveWindow(), WM_COMMAND, end, 0); });
    }
    // Types `text` over the selected last text and accepts.
    void Enter(std::u16string text, bool clickMatchCase = false) {
        InDialog([text, clickMatchCase](Hwnd dialog) {
            backends::Type(text);
            if (clickMatchCase)
                SendMessageW(GetDlgItem(dialog, res::IDC_SEARCH_MATCH_CASE), BM_CLICK, 0, 0);
        });
    }

    // The search command of `from`, with the dialog's part queued before.
    void Search(CBaseDlg* from) { Command(from, res::ID_SEARCH); }
    void NewSearch() { Command(Results(), res::ID_NEW_SEARCH); }

    // Dispatches until every search has reported its last status.
    static void WaitForSearch() {
        MSG msg;
        while (RunningWorkers() > 0 && GetMessageW(&msg, Hwnd(), 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Pump();
    }
    // Dispatches until the gate holds the worker, and what it posted so far.
    static void WaitUntilHeld(const HitGate& gate) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!gate.held && std::chrono::steady_clock::now() < deadline) {
            Pump();
            Sleep(1);
        }
        ASSERT_TRUE(gate.held) << "the worker never reached its hit " << gate.holdAt;
        Pump();
    }
    std::shared_ptr<HitGate> Hold(std::size_t n) {
        auto gate = std::make_shared<HitGate>(n);
        Results()->SetHitObserver([gate](SearchEngine& search) { gate->Pass(search); });
        return gate;
    }

    std::u16string Status() { return GetWindowTextW(Results()->status); }
    // The second button's command and label.
    std::pair<UINT, std::u16string> SecondButton() {
        for (const UINT command : {res::ID_NEW_SEARCH, res::ID_STOP_SEARCH}) {
            char16_t text[32] = {};
            TBBUTTONINFOW info;
            info.dwMask = TBIF_TEXT | TBIF_COMMAND;
            info.pszText = text;
            info.cchText = 32;
            if (SendMessageW(Results()->menuBar, TB_GETBUTTONINFO, command, LPARAM(&info)) == 1)
                return {UINT(info.idCommand), text};
        }
        return {0, u""};
    }
    // The rows of the list's page, titles only ("More..." included).
    std::vector<std::u16string> Rows() {
        CHLListViewCtrl& list = Results()->resultsList;
        std::vector<std::u16string> rows;
        const int count = int(SendMessageW(list.m_hWnd, LVM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < count; ++r) {
            const int item = list.GetPage() * CSearchResultsDlg::kPageSize + r;
            rows.push_back(r == CSearchResultsDlg::kPageSize ? u"More..." : list.GetItemText(item));
        }
        return rows;
    }
    std::size_t Hits() { return Results()->Search()->CopyResults().size(); }
};

const std::pair<UINT, std::u16string> kNewSearch{res::ID_NEW_SEARCH, u"New Search"};
const std::pair<UINT, std::u16string> kStopSearch{res::ID_STOP_SEARCH, u"Stop Search"};

} // namespace

TEST_F(SearchScreensTest, SearchFromHomeAsksAtOnceWithTheLastTextSelectedAndCancelKeepsNoResults) {
    Install(MakeGuide().db, "HL_Guide.PDB");
    Start();
    App().settings.ValueOf(u"SearchString").SetText(u"lantern");
    App().settings.ValueOf(u"SearchMatchCase").SetInteger(1);

    struct Seen {
        UINT templateId = 0;
        std::u16string text, status, title, label, checkText;
        DWORD selStart = 99, selEnd = 99;
        LRESULT checked = -1;
        Hwnd focus, textBox;
        std::u16string second;
    } seen;
    InDialog(
        [&](Hwnd dialog) {
            auto* input = static_cast<CSearchDlg*>(CWindowImpl::FromHandle(dialog));
            seen.templateId = input ? input->templateId : 0;
            seen.textBox = GetDlgItem(dialog, res::IDC_SEARCH_TEXT);
            seen.text = GetWindowTextW(seen.textBox);
            SendMessageW(seen.textBox, EM_GETSEL, WPARAM(&seen.selStart), LPARAM(&seen.selEnd));
            seen.checked = SendMessageW(GetDlgItem(dialog, res::IDC_SEARCH_MATCH_CASE), BM_GETCHECK, 0, 0);
            seen.checkText = GetWindowTextW(GetDlgItem(dialog, res::IDC_SEARCH_MATCH_CASE));
            seen.title = GetWindowTextW(GetDlgItem(dialog, res::IDC_SEARCH_TITLE));
            seen.label = GetWindowTextW(GetDlgItem(dialog, res::IDC_SEARCH_LABEL));
            seen.focus = GetFocus();
            seen.status = GetWindowTextW(Results()->status);
            if (input) {
                EXPECT_EQ(input->title.GetColour(), COLORREF(0x9A4F39));
                LOGFONTW font{};
                GetObjectW(input->title.GetFont(), sizeof font, &font);
                EXPECT_EQ(font.lfWeight, 700);
                EXPECT_EQ(font.lfHeight, 17); // 4 + 13 at 96 dpi
            }
        },
        IDCANCEL);
    Search(App().home);

    ASSERT_NE(Results(), nullptr);
    EXPECT_EQ(seen.templateId, res::IDD_SEARCH);
    EXPECT_EQ(seen.status, u"No Results");
    EXPECT_EQ(seen.text, u"lantern");
    EXPECT_EQ(seen.selStart, 0u);
    EXPECT_EQ(seen.selEnd, 7u);
    EXPECT_EQ(seen.focus, seen.textBox);
    EXPECT_EQ(seen.checked, LRESULT(BST_CHECKED));
    EXPECT_EQ(seen.title, u"Search");
    EXPECT_EQ(seen.label, u"Search for:");
    EXPECT_EQ(seen.checkText, u"Match case");

    // Cancel: nothing searched, nothing stored.
    EXPECT_EQ(GetActiveWindow(), Results()->m_hWnd);
    EXPECT_EQ(Status(), u"No Results");
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(Results()->Searching());
    EXPECT_EQ(SecondButton(), kNewSearch);
    SettingsStore stored;
    stored.Load(HKEY_CURRENT_USER, kSettingsKey);
    EXPECT_TRUE(stored.ValueOf(u"SearchString").AsText().empty());
}

TEST_F(SearchScreensTest, SearchesEndWithTheirStatusAndTheirHits) {
    Install(MakeGuide().db, "HL_Guide.PDB");
    Start();
    Enter(u"nothing like it");
    Search(App().home);
    WaitForSearch();
    EXPECT_EQ(Status(), u"Search Complete");
    EXPECT_TRUE(Rows().empty());

    // Clicking the box turns match case on or off; it opens as the search
    // before left it.
    struct Case {
        std::u16string text;
        bool clickMatchCase;
        DWORD maxItems;
        std::u16string status;
        std::vector<std::u16string> rows;
    };
    const Case cases[] = {
        {u"HARBOUR", false, 100, u"Search Complete", {u"Harbour Cafe", u"Harbour Wall"}},
        {u"HARBOUR", true, 100, u"Search Complete", {}}, // on
        {u"harbour", false, 100, u"Search Complete", {}},
        {u"Harbour", false, 100, u"Search Complete", {u"Harbour Cafe", u"Harbour Wall"}},
        {u"M\u00DCLLER", true, 100, u"Search Complete", {u"M\u00FCller's Bakery"}}, // off
        {u"lantern", false, 3, u"Search (max items returned)", {u"Lantern 1", u"Lantern 2", u"Lantern 3"}},
        {u"lantern",
         false,
         100,
         u"Search Complete",
         {u"Lantern 1", u"Lantern 2", u"Lantern 3", u"Lantern 4", u"Lantern 5", u"Lantern 6", u"Lantern 7",
          u"Lantern 8", u"More..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text) + (c.clickMatchCase ? " clicking match case" : ""));
        App().settings.ValueOf(u"MaxSearchItems").SetInteger(c.maxItems);
        Enter(c.text, c.clickMatchCase);
        NewSearch();
        EXPECT_EQ(Results()->searchText, c.text);
        WaitForSearch();
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(SecondButton(), kNewSearch);
        EXPECT_EQ(Rows(), c.rows);
    }
    EXPECT_EQ(Hits(), 20u);
    SettingsStore stored;
    stored.Load(HKEY_CURRENT_USER, kSettingsKey);
    EXPECT_EQ(stored.ValueOf(u"SearchString").AsText(), u"lantern");
    EXPECT_EQ(stored.ValueOf(u"SearchMatchCase").AsInteger(), 0u);

    // An empty text is stored, but nothing is searched: the hits stay.
    InDialog([](Hwnd) { backends::Key(VK_BACK); });
    NewSearch();
    EXPECT_EQ(Status(), u"Search Complete");
    EXPECT_EQ(Hits(), 20u);
    EXPECT_FALSE(Results()->Searching());
    stored.Load(HKEY_CURRENT_USER, kSettingsKey);
    EXPECT_EQ(stored.ValueOf(u"SearchString").AsText(), u"");
}

TEST_F(SearchScreensTest, StopSearchEndsCancelledAndKeepsTheHitsSoFar) {
    Install(MakeGuide().db, "HL_Guide.PDB");
    Start();
    std::shared_ptr<HitGate> gate;
    InDialog([&](Hwnd) {
        gate = Hold(3);
        backends::Type(u"lantern");
    });
    Search(App().home);
    WaitUntilHeld(*gate);
    EXPECT_EQ(Status(), u"Searching...");
    EXPECT_EQ(SecondButton(), kStopSearch);
    EXPECT_TRUE(Results()->Searching());
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Lantern 1", u"Lantern 2", u"Lantern 3"}));

    Command(Results(), res::ID_STOP_SEARCH);
    WaitForSearch();
    EXPECT_TRUE(gate->left);
    EXPECT_EQ(Status(), u"Search Cancelled");
    EXPECT_EQ(SecondButton(), kNewSearch);
    EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Lantern 1", u"Lantern 2", u"Lantern 3"}));
}

TEST_F(SearchScreensTest, DoneDuringASearchGoesBackAndSearchLaterShowsTheCompletedResults) {
    const Guide g = MakeGuide();
    Install(g.db, "HL_Guide.PDB");
    Start();
    App().ShowCategory(g.sights);
    Pump();
    CMainDlg* list = App().recordList;
    ASSERT_NE(list, nullptr);

    std::shared_ptr<HitGate> gate;
    InDialog([&](Hwnd) {
        gate = Hold(2);
        backends::Type(u"lantern");
    });
    Search(list);
    WaitUntilHeld(*gate);
    CSearchResultsDlg* results = Results();
    const Hwnd resultsWindow = results->m_hWnd;

    Command(results, IDOK);
    EXPECT_EQ(GetActiveWindow(), list->m_hWnd);
    EXPECT_EQ(App().searchResults, results);
    EXPECT_TRUE(results->Searching());
    gate->release = true;
    WaitForSearch();

    // The same screen comes back, with the whole search and without asking.
    Search(list);
    EXPECT_EQ(App().searchResults, results);
    EXPECT_EQ(results->m_hWnd, resultsWindow);
    EXPECT_EQ(GetActiveWindow(), resultsWindow);
    EXPECT_EQ(Status(), u"Search Complete");
    EXPECT_EQ(Hits(), 20u);
    EXPECT_EQ(SecondButton(), kNewSearch);

    // Back and Cancel go down the layering too; Home keeps the screen.
    Command(results, res::ID_BACK);
    EXPECT_EQ(GetActiveWindow(), list->m_hWnd);
    Search(list);
    Command(results, res::ID_HOME);
    EXPECT_EQ(App().recordList, nullptr);
    EXPECT_EQ(GetActiveWindow(), App().home->m_hWnd);
    EXPECT_EQ(App().searchResults, results);
}

TEST_F(SearchScreensTest, BackInTheTextBoxErasesACharacterAndLeavesTheDialogOpen) {
    Install(MakeGuide().db, "HL_Guide.PDB");
    Start();
    App().settings.ValueOf(u"SearchString").SetText(u"lantern");
    std::u16string afterBack;
    bool stillOpen = false;
    display->Then([] {
        backends::Key(VK_END);
        backends::Key(VK_TBACK);
    });
    InDialog([&](Hwnd dialog) {
        stillOpen = static_cast<CSearchDlg*>(CWindowImpl::FromHandle(dialog)) != nullptr;
        afterBack = GetWindowTextW(GetDlgItem(dialog, res::IDC_SEARCH_TEXT));
    });
    Search(App().home);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(afterBack, u"lanter");
    WaitForSearch();
    EXPECT_EQ(Results()->searchText, u"lanter");
    EXPECT_EQ(Hits(), 20u);
}

TEST_F(SearchScreensTest, AResultOpensTheRecordListOnItsCategoryWithItsDetailScreen) {
    const Guide g = MakeGuide();
    Install(g.db, "HL_Guide.PDB");
    InstallDetailRecorder();
    Start();
    Enter(u"harbour cafe");
    Search(App().home);
    WaitForSearch();
    ASSERT_EQ(Rows(), (std::vector<std::u16string>{u"Harbour Cafe"}));

    // Chosen by key: Enter on the selected row.
    Results()->resultsList.SelectItem(0);
    SetFocus(Results()->resultsList.m_hWnd);
    backends::Key(VK_RETURN);
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_EQ(App().recordList->path[0], g.dining);
    EXPECT_EQ(App().recordList->records.size(), 3u);
    EXPECT_EQ(detailsOpened, (std::vector<std::pair<int, std::size_t>>{{0, 3}}));
    EXPECT_EQ(GetActiveWindow(), App().recordList->m_hWnd);
    EXPECT_NE(App().searchResults, nullptr);

    // An entry outside its category's chain: the record list alone.
    Search(App().recordList);
    Enter(u"stray");
    NewSearch();
    WaitForSearch();
    ASSERT_EQ(Rows(), (std::vector<std::u16string>{u"Stray Post"}));
    Results()->resultsList.SelectItem(0);
    NMHDR click{Results()->resultsList.m_hWnd, res::IDC_RESULTS_LIST, NM_CLICK};
    SendMessageW(Results()->m_hWnd, WM_NOTIFY, res::IDC_RESULTS_LIST, LPARAM(&click));
    Pump();
    ASSERT_NE(App().recordList, nullptr);
    EXPECT_EQ(App().recordList->path[0], g.sights);
    EXPECT_EQ(detailsOpened.size(), 1u);
    EXPECT_EQ(GetActiveWindow(), App().recordList->m_hWnd);

    // No selection after a new search: nothing opens.
    Search(App().recordList);
    Enter(u"lantern");
    NewSearch();
    WaitForSearch();
    EXPECT_EQ(Results()->resultsList.GetSelection(), -1);
    SendMessageW(Results()->m_hWnd, WM_NOTIFY, res::IDC_RESULTS_LIST, LPARAM(&click));
    Pump();
    EXPECT_EQ(GetActiveWindow(), Results()->m_hWnd);
    EXPECT_EQ(detailsOpened.size(), 1u);
}

// Run under ThreadSanitizer in CI: the switch must wait for the worker
// before the database it reads is closed.
TEST_F(SearchScreensTest, SwitchingTheDatabaseWhileASearchRunsStopsIt) {
    Install(MakeGuide("HL_First").db, "HL_First.PDB");
    const std::u16string second = Install(MakeGuide("HL_Second").db, "HL_Second.PDB");
    Start();
    const std::u16string first = App().GetPath();
    ASSERT_NE(first, second);
    std::shared_ptr<HitGate> gate;
    InDialog([&](Hwnd) {
        gate = Hold(2);
        backends::Type(u"lantern");
    });
    Search(App().home);
    WaitUntilHeld(*gate);
    EXPECT_TRUE(Results()->Searching());

    ASSERT_TRUE(App().SwitchDatabase(App().GetPath() == second ? first : second));
    // The worker has ended: what it wrote after the stop is seen here.
    EXPECT_TRUE(gate->left);
    EXPECT_EQ(App().searchResults, nullptr);
    EXPECT_EQ(RunningWorkers(), 0);
    // Its last status and count change are still queued for windows that
    // are gone.
    Pump();
    EXPECT_NE(App().home, nullptr);

    // A switch while the input dialog is open ends the dialog and the
    // screen under it; nothing is searched.
    display->Then([&] { App().SwitchDatabase(App().GetPath() == second ? first : second); });
    Search(App().home);
    EXPECT_EQ(App().searchResults, nullptr);
    EXPECT_EQ(RunningWorkers(), 0);
    EXPECT_EQ(GetActiveWindow(), App().home->m_hWnd);

    // A search on the new database, ended by Exit while it runs.
    InDialog([&](Hwnd) {
        gate = Hold(1);
        backends::Type(u"lantern");
    });
    Search(App().home);
    WaitUntilHeld(*gate);
    App().ExitProgram();
    EXPECT_TRUE(gate->left);
    EXPECT_EQ(App().searchResults, nullptr);
    EXPECT_EQ(RunningWorkers(), 0);
}
