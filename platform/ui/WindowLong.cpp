// Window longs (procedure, id, styles, user data and the dialog slots) and
// calling a saved procedure.
#include "platform/kernel/LastError.h"
#include "platform/ui/DialogState.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

namespace plat {

using ui::InvalidateTree;
using ui::S;
using ui::WindowRecord;

LRESULT CallWindowProcW(WNDPROC proc, Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongW(Hwnd hwnd, int index) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_ID:
        return w->id;
    case GWL_STYLE:
        return LONG_PTR(w->style);
    case GWL_EXSTYLE:
        return LONG_PTR(w->exStyle);
    case GWL_USERDATA:
        return w->userData;
    default:
        break;
    }
    if (w->dialog) {
        if (index == 0)
            return w->dialog->msgResult;
        if (index == 4)
            return reinterpret_cast<LONG_PTR>(w->dialog->proc);
        if (index == 8)
            return w->dialog->user;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG_PTR SetWindowLongW(Hwnd hwnd, int index, LONG_PTR value) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return 0;
    LONG_PTR old = 0;
    switch (index) {
    case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWL_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWL_STYLE: {
        old = LONG_PTR(w->style);
        // Visibility changes go through ShowWindow; the rest takes effect
        // at once, the client area included.
        const DWORD keep = w->style & WS_VISIBLE;
        w->style = (DWORD(value) & ~WS_VISIBLE) | keep;
        if ((DWORD(old) ^ w->style) & (WS_VSCROLL | WS_BORDER | WS_CAPTION))
            InvalidateTree(hwnd);
        return old;
    }
    case GWL_EXSTYLE:
        old = LONG_PTR(w->exStyle);
        w->exStyle = DWORD(value);
        if (((DWORD(old) ^ w->exStyle) & WS_EX_TOPMOST) && !(w->style & WS_CHILD))
            S().SortBands();
        return old;
    case GWL_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        break;
    }
    if (w->dialog) {
        if (index == 0) {
            old = w->dialog->msgResult;
            w->dialog->msgResult = value;
            return old;
        }
        if (index == 4) {
            old = reinterpret_cast<LONG_PTR>(w->dialog->proc);
            w->dialog->proc = reinterpret_cast<ui::DLGPROC_>(value);
            return old;
        }
        if (index == 8) {
            old = w->dialog->user;
            w->dialog->user = value;
            return old;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

} // namespace plat
