#include "platform/ui/chrome/Shell.h"

#include "platform/kernel/LastError.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Display.h"
#include "platform/ui/Menu.h"
#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/chrome/ShellState.h"

#include <unordered_map>
#include <utility>

namespace plat {

namespace shell {

namespace {

std::unordered_map<Hwnd, ScreenChrome>& Screens() {
    static std::unordered_map<Hwnd, ScreenChrome> screens;
    return screens;
}

ShellResources& InstalledResources() {
    static ShellResources resources;
    return resources;
}

std::uint64_t activationCounter = 0;
int chooserCalls = 0;
Hhook backKeyHook;

// The screen a Back press began in, with no pop-up menu open: only its
// release posts the hot key, and only while that screen still has the key,
// so that a press taken by a menu or a message box, or one whose key-down
// closed its screen, does not act a second time when the key comes up over
// another window.
Hwnd backPressScreen;

// The Back key of a screen's window or of any control in it, as host input
// becomes messages: with the screen's menu bar overriding the key, the
// screen sees only the hot key; otherwise the key goes on and its release
// also posts the hot key to the active window. Windows outside the screens,
// and keys while a pop-up menu is open, are left alone.
BOOL BackKeyHook(const MSG& m) {
    if (m.wParam != VK_TBACK)
        return FALSE;
    const Hwnd screen = GetAncestorRoot(m.hwnd);
    const bool ours = !GetTrackedMenu() && Find(screen);
    if (m.message == WM_KEYDOWN)
        backPressScreen = ours ? screen : Hwnd();
    const bool released = m.message == WM_KEYUP && std::exchange(backPressScreen, Hwnd()) == screen && screen;
    if (!ours)
        return FALSE;
    const BackOverride o = BackKeyOverride(screen);
    if (released) {
        const LPARAM hotKey = MAKELPARAM(MOD_KEYUP, WORD(VK_TBACK));
        if (o.noDefault) {
            if (o.notify)
                PostMessageW(screen, WM_HOTKEY, kBackHotKeyId, hotKey);
        } else if (const Hwnd active = GetActiveWindow()) {
            PostMessageW(active, WM_HOTKEY, kBackHotKeyId, hotKey);
        }
    }
    return o.noDefault ? TRUE : FALSE;
}

LRESULT ScreenProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ScreenChrome* c = Find(hwnd);
    const WNDPROC previous = c ? c->previous : nullptr;
    const LRESULT result = previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                                    : DefWindowProcW(hwnd, message, wParam, lParam);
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
    static const bool followsScreen = (AddScreenChangeListener(&FitToScreen), true);
    (void)followsScreen;
    SetWindowLongW(screen, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ScreenProc));
    if (!backKeyHook)
        backKeyHook = SetKeyHook(&BackKeyHook);
    EnsureTitleBar();
    return &Screens()[screen];
}

void FitToScreen() {
    FitTitleBar();
    FitMenuBars();
    const RECT work = GetWorkArea();
    std::vector<Hwnd> full;
    for (const auto& [hwnd, c] : Screens()) {
        if (c.initFlags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIZEDLG))
            full.push_back(hwnd);
    }
    // Each resize runs the screen's own code, which may end other screens.
    for (Hwnd hwnd : full) {
        if (Find(hwnd))
            SetWindowPos(hwnd, Hwnd(), work.left, work.top, work.right - work.left, work.bottom - work.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

const ShellResources& Resources() {
    return InstalledResources();
}

BackOverride BackKeyOverride(Hwnd anyWindow) {
    ScreenChrome* c = Find(GetAncestorRoot(anyWindow));
    if (!c || !IsWindow(c->menuBar))
        return {};
    return MenuBarOverride(c->menuBar, VK_TBACK);
}

void ResetKeyWatch() {
    if (backKeyHook)
        RemoveKeyHook(backKeyHook);
    backKeyHook = Hhook();
    backPressScreen = Hwnd();
    Screens().clear();
    activationCounter = 0;
    chooserCalls = 0;
}

void RegisterBarClass(std::u16string_view name) {
    WNDCLASSW probe;
    if (GetClassInfoW(Hinstance(), name, &probe))
        return;
    WNDCLASSW wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hCursor = LoadCursorW(Hinstance(), IDC_ARROW);
    wc.lpszClassName = name.data();
    RegisterClassW(&wc);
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
    // A full-screen dialog's title shows in the title bar, so its own
    // caption bar goes; its border stays.
    if (info->dwFlags & SHIDIF_SIZEDLGFULLSCREEN) {
        const DWORD style = DWORD(GetWindowLongW(info->hDlg, GWL_STYLE));
        if ((style & WS_CAPTION) == WS_CAPTION)
            SetWindowLongW(info->hDlg, GWL_STYLE, LONG_PTR(style & ~WS_DLGFRAME));
    }
    if (info->dwFlags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIZEDLG)) {
        const RECT work = GetWorkArea();
        SetWindowPos(info->hDlg, Hwnd(), work.left, work.top, work.right - work.left, work.bottom - work.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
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
