#include "app/HeadlessSession.h"

#include "app/Startup.h"
#include "app/ViewerApp.h"
#include "controls/ReflectorWnd.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/Display.h"
#include "platform/ui/chrome/Shell.h"
#include "platform/ui/controls/CommonControls.h"
#include "resources/StringTable.h"
#include "store/Discovery.h"

using namespace plat;

CHeadlessSession::CHeadlessSession(CMessageLoop& loop, const std::optional<std::u16string>& file) {
    INITCOMMONCONTROLSEX init;
    init.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES;
    InitCommonControlsEx(&init);
    RegisterControlWindowClasses();
    InstallProgramResources();
    Module().Init(Hinstance(1));
    Module().AddMessageLoop(&loop);
    if (!mainWnd.Create(res::LoadString(res::IDS_APP_NAME)))
        return;
    SetMainWindow(mainWnd.m_hWnd);
    spvMode = IsSpvExecutableName(Utf8ToUtf16Lenient(paths::ExecutablePath().string()));
    app = std::make_unique<CViewerApp>();
    if (file)
        app->OpenNamedDatabase(*file);
    else
        app->OpenDatabase();
    started = true;
}

CHeadlessSession::~CHeadlessSession() {
    // The screens go before the database they show.
    ResetWindowSystem();
    ResetShell();
    app.reset();
    ForgetNamedDatabases();
    SetMainWindow(Hwnd());
    Module().RemoveMessageLoop();
    Module().Term();
}
