#include "controls/ShadowWnd.h"

#include "controls/ReflectorWnd.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/ui/Paint.h"

using namespace plat;

CShadowWnd::CShadowWnd() : brush(CreateSolidBrush(RGB(75, 75, 75))) {}

CShadowWnd::~CShadowWnd() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        const Hwnd h = m_hWnd;
        Detach();
        DestroyWindow(h);
    }
    if (brush)
        DeleteObject(brush);
}

Hwnd CShadowWnd::Create(Hwnd target, int x, int y) {
    RegisterControlWindowClasses();
    targetWindow = target;
    dx = x;
    dy = y;
    GetWindowRect(target, &rectangle);
    rectangle.left += dx;
    rectangle.right += dx;
    rectangle.top += dy;
    rectangle.bottom += dy;
    return CWindowImpl::Create(u"HLShadow", GetParent(target), rectangle, u"", WS_POPUP);
}

void CShadowWnd::Reposition() {
    if (!m_hWnd || !GetWindowRect(targetWindow, &rectangle))
        return;
    MoveWindow(m_hWnd, rectangle.left + dx, rectangle.top + dy, rectangle.right - rectangle.left,
               rectangle.bottom - rectangle.top, TRUE);
}

void CShadowWnd::Show(int command) {
    ShowWindow(m_hWnd, command);
    visible = command != SW_HIDE;
}

BOOL CShadowWnd::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_PAINT)
        return FALSE;
    PAINTSTRUCT ps;
    const Hdc dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    if (dc)
        FillRect(dc, &client, brush);
    EndPaint(hwnd, &ps);
    result = 0;
    return TRUE;
}
