// Making and destroying windows: the messages of creation, and destruction
// of owned pop-ups, then children, then the window itself.
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/DialogState.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace plat {

using ui::Activate;
using ui::NextActive;
using ui::RemoveFrom;
using ui::S;
using ui::WindowRecord;
using ui::WindowSystem;

Hwnd CreateWindowExW(DWORD exStyle, std::u16string_view className, std::u16string_view windowName,
                     DWORD style, int x, int y, int width, int height, Hwnd parent, Hmenu menuOrId,
                     Hinstance instance, void* param) {
    WindowSystem& s = S();
    const ui::ClassRecord* cls = s.FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return Hwnd();
    }
    if (parent && !s.Find(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return Hwnd();
    }
    if ((style & WS_CHILD) && !parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hwnd();
    }
    auto rec = std::make_unique<WindowRecord>();
    rec->className = cls->name;
    rec->wc = cls->wc;
    rec->proc = cls->wc.lpfnWndProc;
    rec->style = style & ~WS_VISIBLE;
    rec->exStyle = exStyle;
    // Pop-up menus open over the shell's bars when they are tall.
    if (!(style & WS_CHILD) && EqualsIgnoreCase(cls->name, u"#32768"))
        rec->exStyle |= WS_EX_TOPMOST;
    rec->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    rec->text = std::u16string(windowName);
    if (style & WS_CHILD) {
        rec->parent = parent;
        rec->id = LONG_PTR(menuOrId.value);
    } else if (parent) {
        rec->owner = s.TopLevelOf(parent);
    }
    const Hwnd hwnd = s.NewHandle(std::move(rec));
    if (!hwnd) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return Hwnd();
    }
    if (style & WS_CHILD) {
        s.Find(parent)->children.push_back(hwnd); // bottom of the siblings: template order is tab order
    } else {
        s.topLevels.insert(s.topLevels.begin(), hwnd);
        s.PartitionBands(); // hidden yet: nothing to repaint
    }

    std::u16string classCopy = std::u16string(className);
    std::u16string nameCopy = std::u16string(windowName);
    CREATESTRUCTW cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = LONG(style);
    cs.lpszName = nameCopy.c_str();
    cs.lpszClass = classCopy.c_str();
    cs.dwExStyle = exStyle;
    if (!ui::Send(hwnd, WM_NCCREATE, 0, LPARAM(&cs)) && s.Find(hwnd)) {
        // A class procedure that refuses WM_NCCREATE refuses the window;
        // DefWindowProcW accepts it.
        DestroyWindow(hwnd);
        return Hwnd();
    }
    if (!s.Find(hwnd) || ui::Send(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(hwnd);
        return Hwnd();
    }
    WindowRecord* w = s.Find(hwnd);
    if (!w)
        return Hwnd();
    w->created = true;
    RECT client;
    GetClientRect(hwnd, &client);
    ui::Send(hwnd, WM_SIZE, 0, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
    if ((style & WS_VISIBLE) && s.Find(hwnd))
        ShowWindow(hwnd, SW_SHOW);
    return s.Find(hwnd) ? hwnd : Hwnd();
}

BOOL DestroyWindow(Hwnd hwnd) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    if (w->destroying)
        return TRUE;
    w->destroying = true;
    const bool topLevel = !(w->style & WS_CHILD);

    if (topLevel) {
        // Owned pop-ups go first, so none outlives its owner.
        for (bool again = true; again;) {
            again = false;
            for (Hwnd t : s.topLevels) {
                WindowRecord* tr = s.Find(t);
                if (tr && tr->owner == hwnd && !tr->destroying) {
                    DestroyWindow(t);
                    again = true;
                    break;
                }
            }
        }
    }
    w = s.Find(hwnd);
    if (!w)
        return TRUE;
    const bool wasVisible = IsWindowVisible(hwnd) != 0;
    const RECT screen = s.ScreenRect(*w);
    const bool wasActive = s.active == hwnd;
    const Hwnd successor = wasActive ? NextActive(hwnd) : Hwnd();

    if (s.focus && s.IsDescendantOrSelf(hwnd, s.focus)) {
        const Hwnd old = s.focus;
        s.focus = Hwnd();
        ui::Send(old, WM_KILLFOCUS, 0, 0);
    }
    if (s.capture && s.IsDescendantOrSelf(hwnd, s.capture))
        s.capture = Hwnd();
    if (s.stylusTarget && s.IsDescendantOrSelf(hwnd, s.stylusTarget))
        s.stylusTarget = Hwnd();

    ui::Send(hwnd, WM_DESTROY, 0, 0);

    for (;;) {
        w = s.Find(hwnd);
        if (!w || w->children.empty())
            break;
        const Hwnd child = w->children.front();
        if (!DestroyWindow(child)) {
            RemoveFrom(w->children, child);
        } else if ((w = s.Find(hwnd)) != nullptr) {
            RemoveFrom(w->children, child);
        }
    }
    w = s.Find(hwnd);
    if (!w)
        return TRUE;
    if (topLevel) {
        RemoveFrom(s.topLevels, hwnd);
    } else if (WindowRecord* p = s.Find(w->parent)) {
        RemoveFrom(p->children, hwnd);
    }
    if (s.active == hwnd)
        s.active = Hwnd();
    if (wasVisible)
        s.ExposeScreen(screen);

    ui::Send(hwnd, WM_NCDESTROY, 0, 0);
    s.FreeHandle(hwnd);

    if (wasActive && !s.active && successor && s.Find(successor))
        Activate(successor, WA_ACTIVE);
    return TRUE;
}

BOOL IsWindow(Hwnd hwnd) {
    return S().Find(hwnd) ? TRUE : FALSE;
}

} // namespace plat
