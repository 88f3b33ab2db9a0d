#include "app/MenuCommands.h"

#include "app/AboutDlg.h"
#include "app/BaseDlg.h"
#include "app/DatabaseCommands.h"
#include "app/ViewerApp.h"
#include "screens/OptionsDlg.h"

using namespace plat;

void InstallMenuCommands() {
    MenuCommandHandlers handlers;
    handlers.about = [](CBaseDlg& screen) {
        CAboutDlg about(CAboutDlg::Form::Normal);
        about.DoModal(screen.m_hWnd);
    };
    // The application-wide part of new choices comes first; the screen base
    // then calls the opening screen's own ApplyViewOptions.
    handlers.options = [](CBaseDlg& screen) -> LONG_PTR {
        COptionsDlg options;
        const LONG_PTR result = options.DoModal(screen.m_hWnd);
        if (result == IDOK || result == LONG_PTR(res::ID_OPTIONS_APPLIED))
            GetApp().ApplyViewOptions(&screen);
        return result;
    };
    handlers.beam = [](CBaseDlg&) {
        if (GetApp().IsOpen())
            BeamFile(GetApp().GetPath());
    };
    handlers.deleteDatabase = [](CBaseDlg& screen) { DeleteDatabase(screen); };
    handlers.refresh = [](CBaseDlg& screen) { Refresh(screen); };
    SetMenuCommandHandlers(std::move(handlers));
}
