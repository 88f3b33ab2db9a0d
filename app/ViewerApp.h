// The application object: the open database (it is a CPdbFile), the
// catalogue of databases found, the settings, the user's view font, the
// list font every list shares, and one slot for each screen that can exist
// beside the pop-ups: Home, the record list, the detail screen, the Index
// and the search results. Screens never create one another; they ask this
// object, which keeps a fixed layering: Home below the record list, the
// record list below the detail screen, the Index and the search results
// above whatever is active. Back always goes down that layering.
//
// User-interface thread only. Every operation that closes or replaces the
// database destroys the search results screen first, because its worker
// reads the mapping without locks.
#pragma once

#include "app/SettingsStore.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/ui/Messages.h"
#include "store/Discovery.h"
#include "store/PdbFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CBaseDlg;
class CHomeDlg;
class CMainDlg;
class CIndexDlg;

inline constexpr std::u16string_view kSettingsKey = u"Software\\Harborlane\\Quillora";

// Posted to the main window when the open database's file changed under it
// (CPdbFile::IsDamaged); the main window calls OnDatabaseGone.
inline constexpr plat::UINT WM_DATABASE_GONE = plat::WM_APP + 0x102;

// How the detail and search results screens are made: the program's own
// screens unless a test installs stand-ins. Without a maker the screen is
// not opened.
struct ScreenMakers {
    std::function<CBaseDlg*(std::vector<std::uint32_t>& records, int position)> detail;
    std::function<CBaseDlg*()> searchResults;
};
ScreenMakers ProgramScreenMakers();
void SetScreenMakers(ScreenMakers makers);

class CViewerApp : public CPdbFile {
public:
    // The first constructed object becomes the one GetApp returns until
    // it is destroyed.
    CViewerApp();
    ~CViewerApp();

    std::vector<DatabaseInfo> catalogue;
    plat::LOGFONTW viewFont{};
    SettingsStore settings;
    plat::Hfont listFont;
    CHomeDlg* home = nullptr;
    CMainDlg* recordList = nullptr;
    CBaseDlg* detail = nullptr;
    CIndexDlg* index = nullptr;
    CBaseDlg* searchResults = nullptr;

    // Database operations.
    bool OpenDatabase(const std::optional<std::u16string>& path = std::nullopt);
    bool SwitchDatabase(const std::u16string& path);
    // A database the user names (the viewer's FILE, or one handed over by a
    // second launch), wherever it lies and whatever it is called: opened as
    // the database menu opens one, with the same failure messages, after
    // which the program goes on with what it had. One that opens and that no
    // scanned folder holds joins the catalogue for this run under its own
    // group; it becomes "LastDB". Before Home exists (at start) it is opened
    // in place of "LastDB" and Home is made for it.
    bool OpenNamedDatabase(const std::u16string& path);
    void ReportOpenFailure(int result);
    void ReloadDatabases();
    // The open database's file was cut short, written, moved or deleted by
    // another program: it is reported as a database that cannot be read, and
    // the databases are found and opened again.
    void OnDatabaseGone();
    void Quit();
    void DestroyBrowseScreens();
    // The "Exit" command: stops the search and posts the quit.
    void ExitProgram();
    // Destroys the search results screen, which stops its search, and
    // clears its slot.
    void DestroySearchResults();

    // After the Options screen stored new choices (opened on `opener`): every
    // window showing the list font takes one made with the new ClearType
    // setting; the content fonts are made afresh, through the detail
    // screen's ApplyViewOptions when it exists and did not open the Options
    // screen (then it runs its own), else by emptying the font and character
    // caches, which nothing shows then.
    void ApplyViewOptions(const CBaseDlg* opener);

    // Navigation.
    void ShowHome();
    void ShowCategory(std::uint32_t category);
    void ShowIndex();
    void ShowSearch();
    void IndexChosen(std::uint32_t record, std::uint8_t kind);
    void IndexHome();
    void IndexBack();
    void ListBack();
    void ShowDetail(std::vector<std::uint32_t>& records, int position);
    void DetailBack(int position);
    void DetailHome();
    void JumpToCategory(std::uint32_t category);
    void ShowSearchHit(std::uint32_t record);
    void SearchBack();
    void SearchHome();

    // A screen whose window is gone leaves no slot pointing at it.
    void ForgetScreen(const CBaseDlg* screen);

private:
    bool reportingGone = false;

    void CreateHome();
    void RefreshHome();
    CMainDlg* EnsureRecordList();
    void DestroyIndex();
    void DestroyDetail();
    void DestroyRecordList();
    void RestoreAfterFailedSwitch(const std::u16string& previous);
};

CViewerApp& GetApp();
// Has the object GetApp made destroyed by the runtime's exit handlers.
void DestroyAppAtExit();
// Whether GetApp has an object now (without making one).
bool HasApp();
