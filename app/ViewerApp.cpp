#include "app/ViewerApp.h"

#include "controls/GlyphWnd.h"
#include "screens/DetailDlg.h"

#include "app/BaseDlg.h"
#include "app/MenuCommands.h"
#include "app/MessageBoxes.h"
#include "app/Startup.h"
#include "content/CharacterCache.h"
#include "content/FontTable.h"
#include "controls/GlyphWnd.h"
#include "controls/HLCombo.h"
#include "controls/HLListViewCtrl.h"
#include "platform/desktop/Trash.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Font.h"
#include "platform/kernel/Folder.h"
#include "platform/kernel/MessageBox.h"
#include "platform/ui/Display.h"
#include "platform/ui/Window.h"
#include "resources/Bitmaps.h"
#include "resources/StringTable.h"
#include "screens/HomeDlg.h"
#include "screens/IndexDlg.h"
#include "screens/RecordListDlg.h"
#include "screens/SearchResultsDlg.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace plat;

namespace {

CViewerApp* current = nullptr;
CViewerApp* made = nullptr;

ScreenMakers& Makers() {
    static ScreenMakers makers = ProgramScreenMakers();
    return makers;
}

// Makes a screen, stores it in its slot and creates its window; a screen
// whose window cannot be made is deleted and the slot stays empty.
template<class T, class Make>
T* CreateScreen(T*& slot, Make make) {
    T* screen = make();
    if (!screen)
        return nullptr;
    slot = screen;
    if (!screen->CreateModeless(GetMainWindow())) {
        if (slot == screen)
            slot = nullptr;
        delete screen;
        return nullptr;
    }
    return slot == screen ? screen : nullptr;
}

// Clears the slot before the window goes, so that nothing reaches the
// screen while it is being destroyed.
template<class T>
void DestroyScreen(T*& slot) {
    T* screen = slot;
    slot = nullptr;
    if (screen && screen->m_hWnd)
        DestroyWindow(screen->m_hWnd);
}

// Every window of the thread, top-level windows front first, each followed
// by its descendants.
void ForEachWindow(Hwnd start, const std::function<void(Hwnd)>& visit) {
    std::function<void(Hwnd)> walk = [&](Hwnd w) {
        visit(w);
        for (Hwnd c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            walk(c);
    };
    for (Hwnd w = GetWindow(start, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT))
        walk(w);
}

void ShowAndActivate(CBaseDlg* screen) {
    if (!screen || !screen->m_hWnd)
        return;
    ShowWindow(screen->m_hWnd, SW_SHOW);
    SetActiveWindow(screen->m_hWnd);
}

void Activate(CBaseDlg* screen) {
    if (screen && screen->m_hWnd)
        SetActiveWindow(screen->m_hWnd);
}

} // namespace

ScreenMakers ProgramScreenMakers() {
    ScreenMakers makers;
    makers.detail = [](std::vector<std::uint32_t>& records, int position) -> CBaseDlg* {
        return new CDetailDlg(records, position);
    };
    makers.searchResults = []() -> CBaseDlg* { return new CSearchResultsDlg(); };
    return makers;
}

void SetScreenMakers(ScreenMakers makers) {
    Makers() = std::move(makers);
}

// Made on first use. It is destroyed by an exit handler that the program
// entry registers last, so that it runs before the kernel's and window
// system's own statics are gone: closing the database needs them.

CViewerApp& GetApp() {
    if (current)
        return *current;
    made = new CViewerApp();
    return *made;
}

void DestroyAppAtExit() {
    std::atexit([] {
        // The screens end with the thread's windows, before the database
        // they show is closed.
        ResetWindowSystem();
        delete made;
        made = nullptr;
    });
}

bool HasApp() {
    return current != nullptr;
}

CViewerApp::CViewerApp() {
    if (!current)
        current = this;
    WatchForChanges();
    SetDamageHandler([mainWindow = GetMainWindow()] { PostMessageW(mainWindow, WM_DATABASE_GONE, 0, 0); });
    InstallFontFiles(FontFiles::Add);
    settings.Load(HKEY_CURRENT_USER, kSettingsKey);
    const bool clearType = settings.ValueOf(u"UseClearType").AsInteger() != 0;
    const LOGFONTW list = ListFontDescription(clearType ? ClearType::On : ClearType::Off);
    listFont = CreateFontIndirectW(&list);
    if (settings.ValueOf(u"MaxSearchItems").AsInteger() == 0) {
        settings.ValueOf(u"MaxSearchItems").SetInteger(100);
        settings.Save();
    }
    // Only a whole record is taken: a shorter value would leave the face
    // name without its terminator.
    if (const auto* bytes = settings.ValueOf(u"LogFont").AsBytes(); bytes && bytes->size() >= sizeof viewFont)
        std::memcpy(&viewFont, bytes->data(), sizeof viewFont);

    FontTable::SetOptionsSource([] {
        FontViewOptions options;
        if (HasApp()) {
            options.useClearType = GetApp().settings.ValueOf(u"UseClearType").AsInteger() != 0;
            options.viewFont = GetApp().viewFont;
        }
        return options;
    });
    CHLListViewCtrl::SetTitleSource(
        [](std::uint32_t record) { return HasApp() ? GetApp().GetRecordTitle(record) : std::u16string(); });
    GlyphWnd::SetDatabaseSource([]() -> const CPdbFile* { return HasApp() ? &GetApp() : nullptr; });
    CHLCombo::SetBitmapLoader([](int id) { return res::LoadBitmap(UINT(id)); });
    WireErrorReporting();
    // A deleted database can be restored from the trash.
    CPdbFile::SetFileRemover(MoveFileToTrashW);
    InstallMenuCommands();
}

CViewerApp::~CViewerApp() {
    InstallFontFiles(FontFiles::Remove);
    if (listFont)
        DeleteObject(listFont);
    if (current == this)
        current = nullptr;
}

bool CViewerApp::OpenDatabase(const std::optional<std::u16string>& path) {
    Discover(catalogue);
    if (!catalogue.empty()) {
        // Discovery has told of the files that fail; these opens do not again.
        constexpr auto once = ErrorBoxes::OncePerFile;
        bool opened = path && Open(*path, once) == Ok;
        if (!opened)
            opened = Open(settings.ValueOf(u"LastDB").AsText(), once) == Ok;
        for (std::size_t i = 0; !opened && i < catalogue.size(); ++i)
            opened = Open(catalogue[i].path, once) == Ok;
    }
    if (!home)
        CreateHome();
    return !catalogue.empty();
}

bool CViewerApp::SwitchDatabase(const std::u16string& path) {
    DestroySearchResults();
    if (catalogue.empty()) {
        settings.ValueOf(u"LastDB").SetText(u"");
    } else {
        const std::u16string previous = GetPath();
        Close();
        const int result = Open(path);
        if (result != Ok) {
            ReportOpenFailure(result);
            RestoreAfterFailedSwitch(previous);
            return false;
        }
        settings.ValueOf(u"LastDB").SetText(path);
    }
    settings.Save();
    RefreshHome();
    DestroyIndex();
    DestroyDetail();
    DestroyRecordList();
    return true;
}

bool CViewerApp::OpenNamedDatabase(const std::u16string& named) {
    Discover(catalogue);
    // A file that a scan found too keeps the catalogue's spelling of its path,
    // so that the database menu marks it.
    std::u16string path = named;
    if (const auto id = GetFileIdentity(named)) {
        for (const DatabaseInfo& d : catalogue) {
            if (GetFileIdentity(d.path) == id) {
                path = d.path;
                break;
            }
        }
    }
    DestroySearchResults();
    const std::u16string previous = GetPath();
    const int result = Open(path);
    if (result == Ok) {
        const bool listed = std::any_of(catalogue.begin(), catalogue.end(),
                                        [&](const DatabaseInfo& d) { return d.path == path; });
        if (!listed) {
            const std::size_t slash = path.find_last_of(u'/');
            DatabaseInfo info;
            info.path = path;
            info.displayName =
                NamedDisplayName(slash == std::u16string::npos ? path : path.substr(slash + 1));
            info.groupLabel = std::u16string(res::LoadString(res::IDS_OPENED_FILES));
            info.groupOrder = 0xFFFF;
            AddNamedDatabase(info);
            catalogue.push_back(info);
        }
        if (home)
            return SwitchDatabase(path);
        OpenDatabase(path);
        settings.ValueOf(u"LastDB").SetText(path);
        settings.Save();
        return true;
    }
    const bool hadHome = home != nullptr;
    ReportOpenFailure(result);
    if (hadHome) {
        RestoreAfterFailedSwitch(previous);
    } else if (!home) {
        // At start (unless a deletion started afresh already): as without the file.
        Close();
        OpenDatabase();
    }
    return false;
}

// The failure of the chosen database has been reported; the previous one
// is opened once more, and if that fails too (or there was none) no
// database stays open. It never reports again and never switches again, so
// it always ends.
void CViewerApp::RestoreAfterFailedSwitch(const std::u16string& previous) {
    DestroySearchResults();
    Close();
    if (!previous.empty() && Open(previous) == Ok)
        settings.ValueOf(u"LastDB").SetText(previous);
    else
        Close();
    settings.Save();
    RefreshHome();
    DestroyIndex();
    DestroyDetail();
    DestroyRecordList();
}

void CViewerApp::ReportOpenFailure(int result) {
    switch (result) {
    case OlderFormat:
    case NewerFormat: {
        ShowMessage(result == OlderFormat ? res::IDS_OLDER_FORMAT : res::IDS_NEWER_FORMAT,
                    MB_ICONEXCLAMATION);
        const std::u16string name = IsOpen() ? GetName() : u"";
        if (ShowFormattedMessage(res::IDS_DELETE_CONFIRM, res::IDS_APP_NAME, name,
                                 MB_ICONQUESTION | MB_OKCANCEL) != IDOK)
            return;
        if (!Delete()) {
            ShowFormattedMessage(res::IDS_DELETE_FAILED, res::IDS_CONFIRM_DELETE_CAPTION, name, MB_ICONHAND);
            return;
        }
        ShowFormattedMessage(res::IDS_DELETE_DONE, res::IDS_SUCCESS_CAPTION, name, MB_ICONINFORMATION);
        OpenDatabase();
        return;
    }
    case FileError:
        ShowMessage(res::IDS_CANNOT_OPEN, MB_ICONEXCLAMATION);
        return;
    default:
        return;
    }
}

void CViewerApp::ReloadDatabases() {
    DestroySearchResults();
    if (IsOpen())
        Close();
    if (!spvMode) {
        // A Home made just now by OpenDatabase refreshed itself already; a
        // second refresh would show its cover twice.
        const bool hadHome = home != nullptr;
        OpenDatabase();
        if (hadHome)
            RefreshHome();
    }
    DestroyBrowseScreens();
    if (spvMode) {
        home = nullptr;
        PostQuitMessage(0);
    }
}

void CViewerApp::OnDatabaseGone() {
    // A notice from a database since closed, or one that came while the box
    // below is open, has nothing left to say.
    if (!IsOpen() || !IsDamaged() || reportingGone)
        return;
    reportingGone = true;
    // The worker reads the mapping: it ends before anything else happens.
    DestroySearchResults();
    ShowMessage(res::IDS_CANNOT_OPEN, MB_ICONEXCLAMATION);
    reportingGone = false;
    if (IsOpen() && IsDamaged())
        ReloadDatabases();
}

void CViewerApp::Quit() {
    home = nullptr;
    DestroySearchResults();
    PostQuitMessage(0);
}

void CViewerApp::ExitProgram() {
    DestroySearchResults();
    PostQuitMessage(0);
}

void CViewerApp::ApplyViewOptions(const CBaseDlg* opener) {
    const bool clearType = settings.ValueOf(u"UseClearType").AsInteger() != 0;
    const LOGFONTW description = ListFontDescription(clearType ? ClearType::On : ClearType::Off);
    const Hfont previous = listFont;
    if (const Hfont made = CreateFontIndirectW(&description)) {
        listFont = made;
        const Hwnd start = GetMainWindow() ? GetMainWindow() : (home ? home->m_hWnd : Hwnd());
        ForEachWindow(start, [&](Hwnd w) {
            if (previous && SendMessageW(w, WM_GETFONT, 0, 0) == LRESULT(previous.value))
                SendMessageW(w, WM_SETFONT, WPARAM(made.value), TRUE);
        });
        if (previous)
            DeleteObject(previous);
    }
    if (detail) {
        if (detail != opener)
            detail->ApplyViewOptions();
    } else {
        FontTable::Get().DeleteFonts();
        CharacterCache::Get().Clear();
    }
}

void CViewerApp::DestroyBrowseScreens() {
    DestroyIndex();
    DestroyDetail();
    DestroyRecordList();
    DestroySearchResults();
}

void CViewerApp::CreateHome() {
    if (CreateScreen(home, [] { return new CHomeDlg(); }))
        Activate(home);
}

// Home in line with the open database, or a new Home when there is none.
void CViewerApp::RefreshHome() {
    if (home) {
        Activate(home);
        home->UpdateScreen();
        if (home)
            home->RebuildDatabaseMenu();
    } else if (CreateScreen(home, [] { return new CHomeDlg(); })) {
        ShowAndActivate(home);
    }
}

CMainDlg* CViewerApp::EnsureRecordList() {
    if (!recordList && CreateScreen(recordList, [] { return new CMainDlg(); }))
        Activate(recordList);
    return recordList;
}

void CViewerApp::DestroyIndex() {
    DestroyScreen(index);
}
void CViewerApp::DestroyDetail() {
    DestroyScreen(detail);
}
void CViewerApp::DestroyRecordList() {
    DestroyScreen(recordList);
}
void CViewerApp::DestroySearchResults() {
    DestroyScreen(searchResults);
}

void CViewerApp::ShowHome() {
    ShowAndActivate(home);
}

void CViewerApp::ShowCategory(std::uint32_t category) {
    if (!EnsureRecordList())
        return;
    ShowWindow(recordList->m_hWnd, SW_SHOWNORMAL);
    recordList->SetLocation(category);
}

void CViewerApp::ShowIndex() {
    if (!index)
        CreateScreen(index, [] { return new CIndexDlg(); });
    ShowAndActivate(index);
}

void CViewerApp::ShowSearch() {
    if (!searchResults && Makers().searchResults)
        CreateScreen(searchResults, [] { return Makers().searchResults(); });
    ShowAndActivate(searchResults);
}

void CViewerApp::IndexChosen(std::uint32_t record, std::uint8_t kind) {
    if (kind == RecordKind::LeafCategory) {
        DestroyDetail();
        if (EnsureRecordList()) {
            ShowAndActivate(recordList);
            recordList->SetLocation(record);
        }
    }
    DestroyIndex();
}

void CViewerApp::IndexHome() {
    DestroyRecordList();
    DestroyDetail();
    if (!home)
        CreateHome();
    ShowAndActivate(home);
    DestroyIndex();
}

void CViewerApp::IndexBack() {
    index = nullptr;
    if (detail)
        Activate(detail);
    else if (recordList)
        Activate(recordList);
    else
        Activate(home);
}

void CViewerApp::ListBack() {
    recordList = nullptr;
    ShowAndActivate(home);
}

void CViewerApp::ShowDetail(std::vector<std::uint32_t>& records, int position) {
    if (!detail && Makers().detail)
        CreateScreen(detail, [&] { return Makers().detail(records, position); });
    ShowAndActivate(detail);
}

void CViewerApp::DetailBack(int position) {
    detail = nullptr;
    if (recordList) {
        recordList->recordListCtrl.SelectItem(position);
        Activate(recordList);
    }
}

void CViewerApp::DetailHome() {
    if (!home)
        CreateHome();
    ShowAndActivate(home);
    DestroyDetail();
    DestroyRecordList();
}

// The detail screen goes first: it holds the record list's vector, which
// SetLocation rewrites, and a category with a single entry opens a detail
// screen of its own.
void CViewerApp::JumpToCategory(std::uint32_t category) {
    DestroyDetail();
    if (EnsureRecordList()) {
        ShowAndActivate(recordList);
        recordList->SetLocation(category);
    }
}

void CViewerApp::ShowSearchHit(std::uint32_t record) {
    std::uint16_t category = 0;
    if (!ReadRecordU16(record, 0, &category))
        return;
    // As for a category link: the detail screen holds the vector SetLocation rewrites.
    DestroyDetail();
    if (!EnsureRecordList())
        return;
    recordList->SetLocation(category);
    if (!recordList)
        return;
    ShowAndActivate(recordList);
    auto& records = recordList->records;
    const auto found = std::find(records.begin(), records.end(), record);
    if (found == records.end())
        return;
    DestroyDetail();
    if (Makers().detail) {
        const int position = int(found - records.begin());
        CreateScreen(detail, [&] { return Makers().detail(records, position); });
        ShowAndActivate(detail);
    }
}

void CViewerApp::SearchBack() {
    if (index)
        Activate(index);
    else if (detail)
        Activate(detail);
    else if (recordList)
        Activate(recordList);
    else
        Activate(home);
}

void CViewerApp::SearchHome() {
    DestroyRecordList();
    DestroyDetail();
    DestroyIndex();
    if (!home)
        CreateHome();
    ShowAndActivate(home);
}

void CViewerApp::ForgetScreen(const CBaseDlg* screen) {
    if (home && static_cast<const CBaseDlg*>(home) == screen)
        home = nullptr;
    if (recordList && static_cast<const CBaseDlg*>(recordList) == screen)
        recordList = nullptr;
    if (detail == screen)
        detail = nullptr;
    if (index && static_cast<const CBaseDlg*>(index) == screen)
        index = nullptr;
    if (searchResults == screen)
        searchResults = nullptr;
}
