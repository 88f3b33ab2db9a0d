// The window class registry: registering classes, looking them up, removing
// them, and the class a window was made with.
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

namespace plat {

using ui::S;
using ui::WindowRecord;

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (S().FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto rec = std::make_unique<ui::ClassRecord>();
    rec->name = wc->lpszClassName;
    rec->wc = *wc;
    rec->wc.lpszClassName = nullptr;
    rec->wc.lpszMenuName = nullptr;
    S().classes.push_back(std::move(rec));
    return ATOM(0xC000 + S().classes.size());
}

BOOL UnregisterClassW(std::u16string_view className, Hinstance) {
    auto& classes = S().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (EqualsIgnoreCase((*it)->name, className)) {
            classes.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
}

BOOL GetClassInfoW(Hinstance, std::u16string_view className, WNDCLASSW* out) {
    const ui::ClassRecord* c = S().FindClass(className);
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    if (out) {
        *out = c->wc;
        out->lpszClassName = c->name.c_str();
    }
    return TRUE;
}

std::u16string GetClassNameW(Hwnd hwnd) {
    WindowRecord* w = S().FindOrFail(hwnd);
    return w ? w->className : std::u16string();
}

} // namespace plat
