#include "controls/ReflectorWnd.h"

#include "controls/HLListViewCtrl.h"

using namespace plat;

void RegisterControlWindowClasses() {
    static const bool done = [] {
        for (const char16_t* name : {u"HLShadow", u"HLMsgReflector"}) {
            WNDCLASSW wc;
            wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
            wc.lpfnWndProc = &CWindowImpl::StartWindowProc;
            wc.hCursor = LoadCursorW(Hinstance(), IDC_ARROW);
            wc.hbrBackground = COLOR_WINDOW + 1;
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
        return true;
    }();
    (void)done;
}

Hwnd CReflectorWnd::Create(Hwnd parent, const RECT& rect, DWORD style) {
    RegisterControlWindowClasses();
    return CWindowImpl::Create(u"HLMsgReflector", parent, rect, u"", style);
}

BOOL CReflectorWnd::ProcessWindowMessage(Hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    Hwnd from;
    switch (message) {
    case WM_NOTIFY:
        if (lParam)
            from = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
        break;
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
        from = Hwnd(std::uint32_t(lParam));
        break;
    default:
        return FALSE;
    }
    if (!from || !IsWindow(from))
        return FALSE;
    result = SendMessageW(from, OCM__BASE + message, wParam, lParam);
    return TRUE;
}
