#include "platform/ui/WindowImpl.h"

#include <unordered_map>

namespace plat {

namespace {

std::unordered_map<Hwnd, CWindowImpl*>& Objects() {
    static std::unordered_map<Hwnd, CWindowImpl*> map;
    return map;
}

// The object whose Create is running, for StartWindowProc's first message.
thread_local CWindowImpl* creating = nullptr;

} // namespace

CWindowImpl::~CWindowImpl() {
    if (m_hWnd && IsWindow(m_hWnd))
        Detach();
}

WNDPROC CWindowImpl::GetWindowProc() {
    return &CWindowImpl::WindowProc;
}

void CWindowImpl::OnFinalMessage(Hwnd) {}

void CWindowImpl::Register(Hwnd hwnd) {
    Objects()[hwnd] = this;
}
void CWindowImpl::Unregister(Hwnd hwnd) {
    Objects().erase(hwnd);
}

CWindowImpl* CWindowImpl::FromHandle(Hwnd hwnd) {
    auto it = Objects().find(hwnd);
    return it == Objects().end() ? nullptr : it->second;
}

BOOL CWindowImpl::Attach(Hwnd hwnd) {
    if (!IsWindow(hwnd) || m_hWnd || FromHandle(hwnd))
        return FALSE;
    previousProc = reinterpret_cast<WNDPROC>(GetWindowLongW(hwnd, GWL_WNDPROC));
    SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(GetWindowProc()));
    m_hWnd = hwnd;
    Objects()[hwnd] = this;
    return TRUE;
}

Hwnd CWindowImpl::Detach() {
    const Hwnd hwnd = m_hWnd;
    if (!hwnd)
        return hwnd;
    if (IsWindow(hwnd) && previousProc && previousProc != &CWindowImpl::StartWindowProc)
        SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    Objects().erase(hwnd);
    m_hWnd = Hwnd();
    return hwnd;
}

Hwnd CWindowImpl::Create(std::u16string_view className, Hwnd parent, const RECT& rect,
                         std::u16string_view text, DWORD style, DWORD exStyle, int id, void* param) {
    if (m_hWnd)
        return Hwnd();
    creating = this;
    const Hwnd hwnd =
        CreateWindowExW(exStyle, className, text, style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, parent, Hmenu(std::uint32_t(id)), Hinstance(), param);
    creating = nullptr;
    if (hwnd && !m_hWnd)
        Attach(hwnd);
    return m_hWnd;
}

LRESULT CWindowImpl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!previousProc)
        return 0;
    return CallWindowProcW(previousProc, m_hWnd, message, wParam, lParam);
}

LRESULT CWindowImpl::DefWindowProc() {
    if (!currentMsg)
        return 0;
    return DefWindowProc(currentMsg->message, currentMsg->wParam, currentMsg->lParam);
}

LRESULT CWindowImpl::StartWindowProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWindowImpl* self = creating;
    if (!self || self->m_hWnd)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    creating = nullptr;
    self->m_hWnd = hwnd;
    self->previousProc = DefWindowProcW;
    Objects()[hwnd] = self;
    SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(self->GetWindowProc()));
    return self->GetWindowProc()(hwnd, message, wParam, lParam);
}

bool CWindowImpl::HandleMessage(CWindowImpl* self, Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                LRESULT& result, BOOL& handled) {
    const MSG msg{hwnd, message, wParam, lParam, 0, POINT{}};
    const MSG* outer = self->currentMsg;
    self->currentMsg = &msg;
    handled = self->ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    if (FromHandle(hwnd) != self)
        return false;
    self->currentMsg = outer;
    return true;
}

LRESULT CWindowImpl::WindowProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWindowImpl* self = FromHandle(hwnd);
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    BOOL handled = FALSE;
    // A window procedure answers with the handler's result, even for a
    // window that is gone.
    if (!HandleMessage(self, hwnd, message, wParam, lParam, result, handled))
        return result;
    if (message == WM_NCDESTROY) {
        if (!handled)
            result = self->DefWindowProc(message, wParam, lParam);
        if (FromHandle(hwnd) == self) {
            Objects().erase(hwnd);
            self->m_hWnd = Hwnd();
            self->OnFinalMessage(hwnd);
        }
        return result;
    }
    if (!handled)
        result = self->DefWindowProc(message, wParam, lParam);
    return result;
}

} // namespace plat
