#include "app/DatabaseCommands.h"

#include "app/BaseDlg.h"
#include "app/MessageBoxes.h"
#include "app/ViewerApp.h"
#include "platform/desktop/Beam.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"
#include "resources/Ids.h"
#include "screens/HomeDlg.h"

using namespace plat;

void BeamFile(const std::u16string& path) {
    std::optional<BeamTarget> target;
    while (!(target = FindBeamTarget())) {
        if (ShowMessage(res::IDS_NO_DEVICES, MB_ICONINFORMATION | MB_RETRYCANCEL) != IDRETRY)
            return;
    }
    // The sender does the transfer and reports on it; a sender that does not
    // start is not reported, as on the device.
    BeamFileTo(*target, Utf16ToUtf8(path));
}

void DeleteDatabase(CBaseDlg& screen) {
    CViewerApp& app = GetApp();
    if (!app.IsOpen())
        return;
    const std::u16string name = app.GetName();
    if (ShowFormattedMessage(res::IDS_DELETE_CONFIRM, res::IDS_CONFIRM_DELETE_CAPTION, name,
                             MB_ICONQUESTION | MB_OKCANCEL) != IDOK)
        return;
    // The worker reads the mapping without locks: it ends before the file closes.
    app.DestroySearchResults();
    if (app.Delete())
        ShowFormattedMessage(res::IDS_DELETE_DONE, res::IDS_SUCCESS_CAPTION, name, MB_ICONINFORMATION);
    else if (app.IsOpen())
        return;
    // The browsing screens go, this one among them unless it is Home; Home
    // then reloads, wherever the command came from, so that it never shows
    // a database that is gone.
    const Hwnd self = screen.m_hWnd;
    app.DestroyBrowseScreens();
    const bool alive = IsWindow(self);
    if (alive)
        screen.OnDatabasesChanged();
    if (app.home && (!alive || app.home->m_hWnd != self))
        static_cast<CBaseDlg*>(app.home)->OnDatabasesChanged();
}

void Refresh(CBaseDlg& screen) {
    const Hcursor previous = SetCursor(LoadCursorW(Hinstance(), IDC_WAIT));
    CViewerApp& app = GetApp();
    if (!app.IsOpen()) {
        // May destroy this screen; it is not touched afterwards.
        if (app.OpenDatabase() && !app.catalogue.empty())
            app.SwitchDatabase(app.catalogue.front().path);
    } else {
        Discover(app.catalogue);
        screen.RebuildDatabaseMenu();
    }
    SetCursor(previous);
}
