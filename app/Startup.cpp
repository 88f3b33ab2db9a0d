#include "app/Startup.h"

#include "app/MainWnd.h"
#include "app/ViewerApp.h"
#include "controls/ReflectorWnd.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/Display.h"
#include "platform/ui/Menu.h"
#include "platform/ui/chrome/SingleInstance.h"
#include "platform/ui/controls/CommonControls.h"
#include "resources/Bitmaps.h"
#include "resources/Menus.h"
#include "resources/StringTable.h"
#include "screens/HomeDlg.h"

#include <string>

using namespace plat;

bool spvMode = false;

namespace {

Hwnd mainWindow;

// Never destroyed: a second copy finds this one by its window until the
// process ends.
CMainWnd* mainWnd = nullptr;

} // namespace

bool IsSpvExecutableName(std::u16string_view path) {
    const std::size_t cut = path.find_last_of(u"\\/");
    const std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    return EqualsIgnoreCase(name, u"Quillora.spv.exe");
}

Hwnd GetMainWindow() {
    return mainWindow;
}

void SetMainWindow(Hwnd hwnd) {
    mainWindow = hwnd;
}

Hmenu LoadMenuResource(UINT id) {
    const auto resource = res::FindMenu(id);
    if (!resource)
        return Hmenu();
    const Hmenu bar = CreateMenu();
    const Hmenu sub = CreatePopupMenu();
    for (const res::MenuItem& item : resource->items) {
        if (item.text)
            AppendMenuW(sub, MF_STRING, item.id, item.text);
        else
            AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
    }
    AppendMenuW(bar, MF_POPUP, sub.value, std::u16string(resource->title).c_str());
    return bar;
}

void InstallProgramResources() {
    ShellResources resources;
    resources.menuBar = [](UINT id) {
        const auto words = res::FindMenuBar(id);
        return std::vector<WORD>(words.begin(), words.end());
    };
    resources.loadMenu = LoadMenuResource;
    resources.loadString = [](UINT id) { return std::u16string(res::LoadString(id)); };
    resources.programName = res::LoadString(res::IDS_APP_NAME);
    SetShellResources(std::move(resources));
}

bool CheckSingleInstance(const std::optional<std::u16string>& file) {
    static HANDLE instanceMutex;
    CSingleInstance::Options options;
    if (file)
        options.openPath = *file;
    const CSingleInstance::Result r = CSingleInstance::Check(options);
    if (r.outcome != CSingleInstance::Outcome::OnlyCopy)
        return false;
    instanceMutex = r.mutex;
    return true;
}

namespace {

// Databases that later launches handed over, opened from the main loop when
// it is idle, so never under a modal loop whose screens the open replaces.
class HandedOverDatabases final : public CIdleHandler {
public:
    BOOL OnIdle() override {
        while (const auto path = CSingleInstance::TakeHandedOverPath())
            GetApp().OpenNamedDatabase(*path);
        return FALSE;
    }
};

// The window keeps its size from one run to the next, in device pixels.
void UseLastWindowSize() {
    Hkey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != 0)
        return;
    char16_t text[32] = {};
    DWORD type = 0, bytes = sizeof text - sizeof(char16_t);
    const LONG read = RegQueryValueExW(key, kWindowSizeSetting, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    if (read != 0 || type != REG_SZ)
        return;
    const ScreenProfile& p = GetScreenProfile();
    const auto saved = ParseScreenProfile(Utf16ToUtf8(text) + "@" + std::to_string(p.dpiY));
    if (saved)
        SetScreenSize(saved->width, saved->height);
}

void KeepWindowSize() {
    const ScreenProfile& p = GetScreenProfile();
    const std::u16string size = Utf8ToUtf16Lenient(std::to_string(p.width) + "x" + std::to_string(p.height));
    SettingValue& value = GetApp().settings.ValueOf(kWindowSizeSetting);
    if (value.AsText() == size)
        return;
    value.SetText(size);
    GetApp().settings.Save();
}

void ShowProgramIcon() {
    Display* display = GetDisplay();
    if (const auto icon = display ? res::DrawIcon(64) : std::nullopt)
        display->SetIcon(icon->Data(), icon->Width(), icon->Height());
}

} // namespace

int Run(const std::optional<std::u16string>& file) {
    const Hcursor previous = SetCursor(LoadCursorW(Hinstance(), IDC_WAIT));
    CMessageLoop loop;
    Module().AddMessageLoop(&loop);
    HandedOverDatabases handedOver;
    loop.AddIdleHandler(&handedOver);

    int result = 0;
    if (!mainWnd)
        mainWnd = new CMainWnd();
    if (mainWnd->m_hWnd || mainWnd->Create(res::LoadString(res::IDS_APP_NAME))) {
        SetMainWindow(mainWnd->m_hWnd);
        spvMode = IsSpvExecutableName(Utf8ToUtf16Lenient(paths::ExecutablePath().string()));
        if (file)
            GetApp().OpenNamedDatabase(*file);
        else
            GetApp().OpenDatabase();
        SetCursor(previous);
        result = loop.Run();
    } else {
        SetCursor(previous);
    }
    loop.RemoveIdleHandler(&handedOver);
    Module().RemoveMessageLoop();
    return result;
}

int ProgramEntry(Hinstance instance, const StartOptions& options) {
    if (!CheckSingleInstance(options.file))
        return 0;
    if (!options.screenGiven)
        UseLastWindowSize();
    const ScreenProfile startScreen = GetScreenProfile();
    if (options.openDisplay && !options.openDisplay())
        return 1;
    ShowProgramIcon();
    INITCOMMONCONTROLSEX init;
    init.dwSize = 8;
    init.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_COOL_CLASSES;
    InitCommonControlsEx(&init);
    RegisterControlWindowClasses();
    InstallProgramResources();
    Module().Init(instance);
    CSingleInstance::Listen(u"HLQuillora");
    const int result = Run(options.file);
    CSingleInstance::StopListening();
    if (!options.screenGiven && !(GetScreenProfile() == startScreen) && HasApp())
        KeepWindowSize();
    Module().Term();
    DestroyAppAtExit();
    return result;
}

void ExitBehaviour() {
    CViewerApp& app = GetApp();
    if (app.settings.ValueOf(u"ExitEnabled").AsInteger() == 1 || spvMode) {
        if (app.home && app.home->m_hWnd)
            DestroyWindow(app.home->m_hWnd);
        return;
    }
    StepAsideForDesktop();
}
