#include "platform/ui/shell/Shell.h"

#include "platform/kernel/LastError.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Display.h"
#include "platform/ui/shell/MenuBar.h"
#include "platform/ui/shell/ShellState.h"

#include <unordered_map>

namespace plat {

namespace shell {

namespace {

std::unordered_map<Hwnd, ScreenChrome>& Screens() {
    static std::unordered_map<Hwnd, ScreenChrome> screens;
    return screens;
}

std::unordered_map<Hwnd, WNDPROC>& Watched() {
    static std::unordered_map<Hwnd, WNDPROC> watched;
    return watched;
}

ShellResources& InstalledResources() {
    static ShellResources resources;
    return resources;
}

std::uint64_t activationCounter = 0;
int chooserCalls = 0;
// Set while a Back release is being handled, so that a control passing the
// key on to its parent does not post the hot key twice.
bool inBackRelease = false;

bool IsBackKey(UINT message, WPARAM wParam) {
    return (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) && wParam == VK_TBACK;
}

// What the Back key filter decided for one message.
struct KeyVerdict {
    bool swallow = false;
    LRESULT orDlgCode = 0; // bits added to the window's own WM_GETDLGCODE answer
};

KeyVerdict FilterBackKey(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    KeyVerdict v;
    if (message == WM_GETDLGCODE) {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m && IsBackKey(m->message, m->wParam) && BackKeyOverride(hwnd).noDefault)
            v.orDlgCode = DLGC_WANTMESSAGE; // keeps dialog navigation from turning it into IDCANCEL
        return v;
    }
    if (!IsBackKey(message, wParam))
        return v;
    const BackOverride o = BackKeyOverride(hwnd);
    v.swallow = o.noDefault;
    if (message != WM_KEYUP || inBackRelease)
        return v;
    const LPARAM hotKey = MAKELPARAM(MOD_KEYUP, WORD(VK_TBACK));
    if (o.noDefault) {
        if (o.notify)
            PostMessageW(GetAncestorRoot(hwnd), WM_HOTKEY, kBackHotKeyId, hotKey);
    } else if (const Hwnd active = GetActiveWindow()) {
        PostMessageW(active, WM_HOTKEY, kBackHotKeyId, hotKey);
    }
    return v;
}

LRESULT CallFiltered(WNDPROC previous, Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const KeyVerdict v = FilterBackKey(hwnd, message, wParam, lParam);
    if (v.swallow)
        return 0;
    const bool release = message == WM_KEYUP && wParam == VK_TBACK;
    const bool outer = release && !inBackRelease;
    if (outer)
        inBackRelease = true;
    const LRESULT result = previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                                    : DefWindowProcW(hwnd, message, wParam, lParam);
    if (outer)
        inBackRelease = false;
    return result | v.orDlgCode;
}

LRESULT WatchProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = Watched().find(hwnd);
    const WNDPROC previous = it == Watched().end() ? nullptr : it->second;
    if (message == WM_NCDESTROY)
        Watched().erase(hwnd);
    return CallFiltered(previous, hwnd, message, wParam, lParam);
}

LRESULT ScreenProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ScreenChrome* c = Find(hwnd);
    const WNDPROC previous = c ? c->previous : nullptr;
    const LRESULT result = CallFiltered(previous, hwnd, message, wParam, lParam);
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            if (ScreenChrome* s = Find(hwnd))
                s->activated = ++activationCounter;
        }
        ChromeChanged();
        break;
    case WM_SHOWWINDOW:
        // The menu bar is a window of its own: it goes and comes with its screen.
        if (ScreenChrome* s = Find(hwnd); s && IsWindow(s->menuBar))
            ShowWindow(s->menuBar, wParam ? SW_SHOWNA : SW_HIDE);
        ChromeChanged();
        break;
    case WM_SETTEXT:
    case WM_ENABLE:
        ChromeChanged();
        break;
    case WM_NCDESTROY:
        Screens().erase(hwnd);
        ChromeChanged();
        break;
    default:
        break;
    }
    return result;
}

void WatchTree(Hwnd window) {
    for (Hwnd c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const auto proc = reinterpret_cast<WNDPROC>(GetWindowLongW(c, GWL_WNDPROC));
        if (proc != &WatchProc && proc != &ScreenProc) {
            Watched()[c] = proc;
            SetWindowLongW(c, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProc));
        }
        WatchTree(c);
    }
}

} // namespace

ScreenChrome* Find(Hwnd screen) {
    auto it = Screens().find(screen);
    if (it == Screens().end())
        return nullptr;
    if (!IsWindow(screen)) {
        Screens().erase(it);
        return nullptr;
    }
    return &it->second;
}

ScreenChrome* Adopt(Hwnd screen) {
    if (ScreenChrome* c = Find(screen))
        return c;
    if (!IsWindow(screen))
        return nullptr;
    ScreenChrome c;
    c.screen = screen;
    c.previous = reinterpret_cast<WNDPROC>(GetWindowLongW(screen, GWL_WNDPROC));
    if (GetActiveWindow() == screen)
        c.activated = ++activationCounter;
    Screens()[screen] = c;
    SetWindowLongW(screen, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ScreenProc));
    EnsureTitleBar();
    return &Screens()[screen];
}

const ShellResources& Resources() {
    return InstalledResources();
}

void WatchBackKey(Hwnd window) {
    if (IsWindow(window))
        WatchTree(window);
}

BackOverride BackKeyOverride(Hwnd anyWindow) {
    ScreenChrome* c = Find(GetAncestorRoot(anyWindow));
    if (!c || !IsWindow(c->menuBar))
        return {};
    return MenuBarOverride(c->menuBar, VK_TBACK);
}

void GiveBackActivation(Hwnd chrome, WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == WA_INACTIVE)
        return;
    const Hwnd other{std::uint32_t(lParam)};
    if (other != chrome && IsWindow(other))
        SetActiveWindow(other); // carried out once the change in progress is over
}

void ResetKeyWatch() {
    Watched().clear();
    Screens().clear();
    activationCounter = 0;
    chooserCalls = 0;
    inBackRelease = false;
}

} // namespace shell

void SetShellResources(ShellResources resources) {
    shell::InstalledResources() = std::move(resources);
}

BOOL SHInitDialog(const SHINITDLGINFO* info) {
    if (!info || !(info->dwMask & SHIDIM_FLAGS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    shell::ScreenChrome* c = shell::Adopt(info->hDlg);
    if (!c) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    c->initFlags = info->dwFlags;
    c->initialised = true;
    if (info->dwFlags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIZEDLG)) {
        const RECT work = GetWorkArea();
        SetWindowPos(info->hDlg, Hwnd(), work.left, work.top, work.right - work.left, work.bottom - work.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    shell::WatchBackKey(info->hDlg);
    shell::ChromeChanged();
    return TRUE;
}

BOOL SHHandleWMActivate(Hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
    if (!info || info->cbSize != sizeof(DWORD) * 3) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (LOWORD(wParam) == WA_INACTIVE)
        info->hwndLastFocus = GetFocus();
    return TRUE;
}

BOOL SHHandleWMSettingChange(Hwnd, WPARAM, LPARAM, SHACTIVATEINFO* info) {
    if (!info || info->cbSize != sizeof(DWORD) * 3) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

Hwnd ShellCurrentScreen() {
    Hwnd best;
    std::uint64_t bestOrder = 0;
    std::vector<Hwnd> dead;
    for (auto& [hwnd, c] : shell::Screens()) {
        if (!IsWindow(hwnd)) {
            dead.push_back(hwnd);
            continue;
        }
        if (!IsWindowVisible(hwnd))
            continue;
        if (!best || c.activated > bestOrder) {
            best = hwnd;
            bestOrder = c.activated;
        }
    }
    for (Hwnd h : dead)
        shell::Screens().erase(h);
    return best;
}

BOOL SHSendBackToFocusWindow(UINT, WPARAM, LPARAM) {
    const Hwnd focus = GetFocus();
    if (!focus)
        return FALSE;
    // A text box erases on the backspace character, as it does for the key.
    SendMessageW(focus, WM_CHAR, 0x08, 1);
    return TRUE;
}

BOOL SHChooserOpened(Hwnd, DWORD) {
    ++shell::chooserCalls;
    return TRUE;
}

int ChooserOpenedCalls() {
    return shell::chooserCalls;
}

void StepAsideForDesktop() {
    if (Display* d = GetDisplay())
        d->SetBackground(true);
}

void ResetShell() {
    shell::ResetMenuBars();
    shell::ResetTitleBar();
    shell::ResetKeyWatch();
}

} // namespace plat
