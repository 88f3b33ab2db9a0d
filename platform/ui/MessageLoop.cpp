#include "platform/ui/MessageLoop.h"

#include <algorithm>

namespace plat {

void CMessageLoop::AddMessageFilter(CMessageFilter* filter) {
    if (filter)
        filters.push_back(filter);
}

BOOL CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) {
    auto it = std::find(filters.begin(), filters.end(), filter);
    if (it == filters.end())
        return FALSE;
    filters.erase(it);
    return TRUE;
}

void CMessageLoop::AddIdleHandler(CIdleHandler* handler) {
    if (handler)
        idleHandlers.push_back(handler);
}

BOOL CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) {
    auto it = std::find(idleHandlers.begin(), idleHandlers.end(), handler);
    if (it == idleHandlers.end())
        return FALSE;
    idleHandlers.erase(it);
    return TRUE;
}

BOOL CMessageLoop::PreTranslateMessage(MSG* msg) {
    // A filter may remove itself or others while it runs: walk a copy and
    // skip the ones that are gone.
    const std::vector<CMessageFilter*> snapshot = filters;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        if (std::find(filters.begin(), filters.end(), *it) == filters.end())
            continue;
        if ((*it)->PreTranslateMessage(msg))
            return TRUE;
    }
    return FALSE;
}

BOOL CMessageLoop::OnIdle() {
    const std::vector<CIdleHandler*> snapshot = idleHandlers;
    for (CIdleHandler* h : snapshot) {
        if (std::find(idleHandlers.begin(), idleHandlers.end(), h) != idleHandlers.end())
            h->OnIdle();
    }
    return FALSE;
}

bool CMessageLoop::IsIdleMessage(const MSG* msg) {
    switch (msg->message) {
    case WM_MOUSEMOVE:
    case WM_PAINT:
    case WM_SYSTIMER:
        return false;
    default:
        return true;
    }
}

int CMessageLoop::Run() {
    bool idleDue = true;
    MSG msg;
    for (;;) {
        while (idleDue && !PeekMessageW(&msg, Hwnd(), 0, 0, PM_NOREMOVE)) {
            if (!OnIdle())
                idleDue = false;
        }
        const BOOL got = GetMessageW(&msg, Hwnd(), 0, 0);
        if (got == -1)
            continue;
        if (!got)
            break;
        if (!PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (IsIdleMessage(&msg))
            idleDue = true;
    }
    return int(msg.wParam);
}

} // namespace plat
