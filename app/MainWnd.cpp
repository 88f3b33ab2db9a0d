#include "app/MainWnd.h"

#include "app/ViewerApp.h"
#include "platform/ui/controls/ListView.h"

using namespace plat;

namespace {

bool IsReflected(UINT message) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
        return true;
    default:
        return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}

} // namespace

bool ReflectNotification(Hwnd parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (!IsReflected(message))
        return false;
    Hwnd control;
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header)
            control = header->hwndFrom;
    } else if (message == WM_MEASUREITEM) {
        control = GetDlgItem(parent, int(wParam));
    } else {
        control = Hwnd(std::uint32_t(lParam));
    }
    // Only a child of this window: a stray handle in a parameter is not
    // sent anything.
    if (!control || !IsChild(parent, control))
        return false;
    result = SendMessageW(control, OCM__BASE + message, wParam, lParam);
    return true;
}

Hwnd CMainWnd::Create(std::u16string_view title) {
    WNDCLASSW existing;
    if (!GetClassInfoW(Hinstance(), kMainWindowClass, &existing)) {
        WNDCLASSW wc;
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = &CWindowImpl::StartWindowProc;
        wc.hCursor = LoadCursorW(Hinstance(), IDC_ARROW);
        wc.hbrBackground = COLOR_WINDOW + 1;
        wc.lpszClassName = kMainWindowClass.data();
        if (!RegisterClassW(&wc))
            return Hwnd();
    }
    return CWindowImpl::Create(kMainWindowClass, Hwnd(), RECT{0, 0, 0, 0}, title, WS_VISIBLE);
}

BOOL CMainWnd::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_DATABASE_GONE) {
        if (HasApp())
            GetApp().OnDatabaseGone();
        result = 0;
        return TRUE;
    }
    return ReflectNotification(hwnd, message, wParam, lParam, result) ? TRUE : FALSE;
}
