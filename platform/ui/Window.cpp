#include "platform/ui/Window.h"

#include "platform/gfx/Screen.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/DialogState.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace plat {

using ui::WindowRecord;
using ui::WindowSystem;

namespace {

WindowSystem& S() {
    return WindowSystem::Get();
}

void RemoveFrom(std::vector<Hwnd>& list, Hwnd h) {
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

// Marks a window and its visible descendants for a full repaint.
void InvalidateTree(Hwnd hwnd) {
    WindowRecord* w = S().Find(hwnd);
    if (!w)
        return;
    w->ncDirty = true;
    RECT client;
    GetClientRect(hwnd, &client);
    w->update.Clear();
    w->update.Add(client);
    w->erase = true;
    const std::vector<Hwnd> children = w->children;
    for (Hwnd c : children)
        InvalidateTree(c);
}

bool Visible(const WindowRecord& w) {
    return (w.style & WS_VISIBLE) != 0;
}

// Whether the window system may hand the window the activation of its own
// accord (a tap, a show, a successor).
bool TakesActivation(const WindowRecord& w) {
    return !(w.exStyle & WS_EX_NOACTIVATE);
}

// The next window to activate when `leaving` stops being active: its owner
// when that can take it, else the topmost shown and enabled top-level.
Hwnd NextActive(Hwnd leaving) {
    WindowRecord* w = S().Find(leaving);
    if (w && w->owner) {
        WindowRecord* o = S().Find(w->owner);
        if (o && Visible(*o) && !(o->style & WS_DISABLED) && !o->destroying && TakesActivation(*o)) {
            const Hwnd popup = GetLastActivePopup(w->owner);
            WindowRecord* p = S().Find(popup);
            if (popup == leaving || !p || !TakesActivation(*p))
                return w->owner;
            return popup;
        }
    }
    for (Hwnd t : S().topLevels) {
        WindowRecord* tr = S().Find(t);
        if (t != leaving && tr && Visible(*tr) && !(tr->style & WS_DISABLED) && !tr->destroying &&
            !ui::Empty(tr->rect) && TakesActivation(*tr))
            return t;
    }
    return Hwnd();
}

Hwnd Activate(Hwnd target, WORD how);

void NoteActivePopup(Hwnd hwnd) {
    for (Hwnd h = hwnd; WindowRecord* w = S().Find(h);) {
        if (!w->owner)
            break;
        if (WindowRecord* o = S().Find(w->owner))
            o->lastActivePopup = hwnd;
        h = w->owner;
    }
}

Hwnd Activate(Hwnd target, WORD how) {
    WindowSystem& s = S();
    if (s.activationDepth > 0) {
        // A request from inside an activation change: carried out after it.
        s.pendingActivation = target;
        return s.active;
    }
    const Hwnd result = s.active;
    Hwnd next = target;
    WORD state = how;
    for (int round = 0; round < 4; ++round) {
        WindowRecord* n = next ? s.Find(next) : nullptr;
        if (next && (!n || n->destroying))
            break;
        if (next == s.active) {
            s.RaiseTopLevel(next);
            break;
        }
        ++s.activationDepth;
        const Hwnd old = s.active;
        if (s.Find(old))
            ui::Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(next.value));
        if (s.Find(next)) {
            s.active = next;
            s.RaiseTopLevel(next);
            NoteActivePopup(next);
            ui::Send(next, WM_ACTIVATE, MAKEWPARAM(state, 0), LPARAM(old.value));
        } else {
            s.active = Hwnd();
        }
        --s.activationDepth;
        if (!s.pendingActivation)
            break;
        next = *s.pendingActivation;
        s.pendingActivation.reset();
        state = WA_ACTIVE;
    }
    s.pendingActivation.reset();
    return result;
}

bool AncestorsEnabled(Hwnd hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        WindowRecord* w = S().Find(hwnd);
        if (!w)
            return false;
        if (w->style & WS_DISABLED)
            return false;
        if (!(w->style & WS_CHILD))
            return true;
        hwnd = w->parent;
    }
    return false;
}

} // namespace

namespace ui {
Hwnd ActivateWindow(Hwnd target, WORD how) {
    return Activate(target, how);
}
bool TakesActivation(Hwnd hwnd) {
    WindowRecord* w = S().Find(hwnd);
    return w && !(w->exStyle & WS_EX_NOACTIVATE);
}
} // namespace ui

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

BOOL IsWindowVisible(Hwnd hwnd) {
    for (int depth = 0; depth < 64; ++depth) {
        WindowRecord* w = S().Find(hwnd);
        if (!w || !Visible(*w))
            return FALSE;
        if (!(w->style & WS_CHILD))
            return TRUE;
        hwnd = w->parent;
    }
    return FALSE;
}

BOOL IsWindowEnabled(Hwnd hwnd) {
    WindowRecord* w = S().Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsChild(Hwnd parent, Hwnd hwnd) {
    return hwnd != parent && S().Find(hwnd) && S().IsDescendantOrSelf(parent, hwnd) ? TRUE : FALSE;
}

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

Hwnd GetParent(Hwnd hwnd) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return Hwnd();
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

Hwnd GetAncestorRoot(Hwnd hwnd) {
    return S().TopLevelOf(hwnd);
}

Hwnd GetWindow(Hwnd hwnd, UINT relation) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return Hwnd();
    switch (relation) {
    case GW_OWNER:
        return w->owner;
    case GW_CHILD:
        return w->children.empty() ? Hwnd() : w->children.front();
    case GW_HWNDFIRST:
    case GW_HWNDNEXT: {
        const std::vector<Hwnd>* list = &S().topLevels;
        if (w->style & WS_CHILD) {
            WindowRecord* p = S().Find(w->parent);
            if (!p)
                return Hwnd();
            list = &p->children;
        }
        if (relation == GW_HWNDFIRST)
            return list->empty() ? Hwnd() : list->front();
        auto it = std::find(list->begin(), list->end(), hwnd);
        if (it == list->end() || it + 1 == list->end())
            return Hwnd();
        return *(it + 1);
    }
    default:
        return Hwnd();
    }
}

Hwnd GetDlgItem(Hwnd dialog, int id) {
    WindowRecord* w = S().FindOrFail(dialog);
    if (!w)
        return Hwnd();
    for (Hwnd c : w->children) {
        WindowRecord* cr = S().Find(c);
        if (cr && cr->id == id)
            return c;
    }
    return Hwnd();
}

int GetDlgCtrlID(Hwnd hwnd) {
    WindowRecord* w = S().FindOrFail(hwnd);
    return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

Hwnd GetLastActivePopup(Hwnd hwnd) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w)
        return Hwnd();
    WindowRecord* p = S().Find(w->lastActivePopup);
    if (p && Visible(*p) && !p->destroying)
        return w->lastActivePopup;
    return hwnd;
}

BOOL ShowWindow(Hwnd hwnd, int command) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const bool was = Visible(*w);
    const bool topLevel = !(w->style & WS_CHILD);
    if (command == SW_HIDE || command == SW_MINIMIZE) {
        if (!was)
            return FALSE;
        const RECT screen = s.ScreenRect(*w);
        const bool shown = IsWindowVisible(hwnd) != 0;
        w->style &= ~WS_VISIBLE;
        ui::Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (shown)
            s.ExposeScreen(screen);
        if (topLevel && s.active == hwnd) {
            const Hwnd next = NextActive(hwnd);
            Activate(next, WA_ACTIVE);
        }
        return TRUE;
    }
    if (w->destroying)
        return was;
    if (!was) {
        w->style |= WS_VISIBLE;
        ui::Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
        InvalidateTree(hwnd);
    }
    if (topLevel && s.Find(hwnd)) {
        WindowRecord* shownRecord = s.Find(hwnd);
        if ((command == SW_SHOW || command == SW_SHOWNORMAL) && !(shownRecord->style & WS_DISABLED) &&
            TakesActivation(*shownRecord))
            Activate(hwnd, WA_ACTIVE);
        else if (!was)
            s.RaiseTopLevel(hwnd);
    }
    return was ? TRUE : FALSE;
}

BOOL SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const RECT oldScreen = s.ScreenRect(*w);
    const bool shown = IsWindowVisible(hwnd) != 0;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        const int width = r.right - r.left, height = r.bottom - r.top;
        r = RECT{x, y, x + width, y + height};
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, cx);
        r.bottom = r.top + std::max(0, cy);
    }
    UINT sent = flags;
    if (r.left == w->rect.left && r.top == w->rect.top)
        sent |= SWP_NOMOVE;
    if (r.right - r.left == w->rect.right - w->rect.left && r.bottom - r.top == w->rect.bottom - w->rect.top)
        sent |= SWP_NOSIZE;
    w->rect = r;
    bool zChanged = false;
    if (!(flags & SWP_NOZORDER)) {
        std::vector<Hwnd>* list = &s.topLevels;
        if (w->style & WS_CHILD) {
            WindowRecord* p = s.Find(w->parent);
            list = p ? &p->children : nullptr;
        }
        if (list) {
            const std::vector<Hwnd> before = *list;
            const bool topLevel = !(w->style & WS_CHILD);
            if (topLevel && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
                if (insertAfter == HWND_TOPMOST)
                    w->exStyle |= WS_EX_TOPMOST;
                else
                    w->exStyle &= ~WS_EX_TOPMOST;
                s.RaiseTopLevel(hwnd); // the front of its band
            } else if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                // Children have no bands.
            } else if (insertAfter == HWND_BOTTOM) {
                RemoveFrom(*list, hwnd);
                list->push_back(hwnd);
            } else if (insertAfter == HWND_TOP) {
                if (w->style & WS_CHILD) {
                    RemoveFrom(*list, hwnd);
                    list->insert(list->begin(), hwnd);
                } else {
                    s.RaiseTopLevel(hwnd);
                }
            } else if (s.Find(insertAfter)) {
                RemoveFrom(*list, hwnd);
                auto it = std::find(list->begin(), list->end(), insertAfter);
                list->insert(it == list->end() ? list->end() : it + 1, hwnd);
            }
            if (topLevel)
                s.PartitionBands();
            zChanged = before != *list;
        }
    }
    const bool geometry = !((sent & SWP_NOMOVE) && (sent & SWP_NOSIZE));
    if (shown && (geometry || zChanged)) {
        s.ExposeScreen(oldScreen);
        if (!(flags & SWP_NOREDRAW))
            InvalidateTree(hwnd);
    }
    WINDOWPOS wp;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    wp.x = r.left;
    wp.y = r.top;
    wp.cx = r.right - r.left;
    wp.cy = r.bottom - r.top;
    wp.flags = sent;
    ui::Send(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(Hwnd hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, Hwnd(), x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL GetClientRect(Hwnd hwnd, RECT* rect) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !rect)
        return FALSE;
    const RECT c = S().ClientInWindow(*w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL GetWindowRect(Hwnd hwnd, RECT* rect) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !rect)
        return FALSE;
    *rect = S().ScreenRect(*w);
    return TRUE;
}

BOOL ClientToScreen(Hwnd hwnd, POINT* point) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !point)
        return FALSE;
    const RECT c = S().ClientScreenRect(*w);
    point->x += c.left;
    point->y += c.top;
    return TRUE;
}

BOOL ScreenToClient(Hwnd hwnd, POINT* point) {
    WindowRecord* w = S().FindOrFail(hwnd);
    if (!w || !point)
        return FALSE;
    const RECT c = S().ClientScreenRect(*w);
    point->x -= c.left;
    point->y -= c.top;
    return TRUE;
}

int MapWindowPoints(Hwnd from, Hwnd to, POINT* points, UINT count) {
    POINT delta;
    if (from && !ClientToScreen(from, &delta))
        return 0;
    POINT back;
    if (to && !ClientToScreen(to, &back))
        return 0;
    const int dx = delta.x - back.x, dy = delta.y - back.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(WORD(dx), WORD(dy));
}

BOOL SetWindowTextW(Hwnd hwnd, std::u16string_view text) {
    if (!S().FindOrFail(hwnd))
        return FALSE;
    const std::u16string copy(text);
    return ui::Send(hwnd, WM_SETTEXT, 0, LPARAM(copy.c_str())) ? TRUE : FALSE;
}

int GetWindowTextW(Hwnd hwnd, char16_t* buffer, int maxCount) {
    if (!S().FindOrFail(hwnd) || !buffer || maxCount <= 0)
        return 0;
    return int(ui::Send(hwnd, WM_GETTEXT, WPARAM(maxCount), LPARAM(buffer)));
}

std::u16string GetWindowTextW(Hwnd hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0)
        return std::u16string();
    std::u16string text(std::size_t(length) + 1, u'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(std::size_t(std::max(0, got)));
    return text;
}

int GetWindowTextLengthW(Hwnd hwnd) {
    if (!S().FindOrFail(hwnd))
        return 0;
    return int(ui::Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

Hwnd SetFocus(Hwnd hwnd) {
    WindowSystem& s = S();
    if (!hwnd) {
        const Hwnd old = s.focus;
        if (old) {
            s.focus = Hwnd();
            ui::Send(old, WM_KILLFOCUS, 0, 0);
        }
        return old;
    }
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w || w->destroying || !AncestorsEnabled(hwnd))
        return Hwnd();
    const Hwnd original = s.focus;
    const Hwnd top = s.TopLevelOf(hwnd);
    if (top != s.active) {
        Activate(top, WA_ACTIVE);
        if (!s.Find(hwnd))
            return Hwnd();
    }
    const Hwnd old = s.focus;
    if (old == hwnd)
        return original;
    s.focus = hwnd;
    if (s.Find(old))
        ui::Send(old, WM_KILLFOCUS, WPARAM(hwnd.value), 0);
    if (s.focus == hwnd && s.Find(hwnd))
        ui::Send(hwnd, WM_SETFOCUS, WPARAM(old.value), 0);
    return original;
}

Hwnd GetFocus() {
    WindowSystem& s = S();
    return s.Find(s.focus) ? s.focus : Hwnd();
}

Hwnd SetActiveWindow(Hwnd hwnd) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w || w->destroying)
        return Hwnd();
    const Hwnd top = s.TopLevelOf(hwnd);
    WindowRecord* t = s.Find(top);
    if (!t || (t->style & WS_DISABLED))
        return Hwnd();
    return Activate(top, WA_ACTIVE);
}

Hwnd GetActiveWindow() {
    WindowSystem& s = S();
    return s.Find(s.active) ? s.active : Hwnd();
}

BOOL SetForegroundWindow(Hwnd hwnd) {
    Hwnd target = Hwnd(hwnd.value & ~1u);
    if (!S().FindOrFail(target))
        return FALSE;
    if (hwnd.value & 1)
        target = GetLastActivePopup(S().TopLevelOf(target));
    if (S().display)
        S().display->SetBackground(false);
    return SetActiveWindow(target) || GetActiveWindow() == S().TopLevelOf(target) ? TRUE : FALSE;
}

Hwnd GetForegroundWindow() {
    return GetActiveWindow();
}

BOOL EnableWindow(Hwnd hwnd, BOOL enable) {
    WindowSystem& s = S();
    WindowRecord* w = s.FindOrFail(hwnd);
    if (!w)
        return FALSE;
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (bool(wasDisabled) == !enable)
        return wasDisabled;
    if (!enable && s.focus && s.IsDescendantOrSelf(hwnd, s.focus))
        SetFocus(Hwnd());
    if (s.Find(hwnd)) {
        ui::Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
        InvalidateTree(hwnd);
    }
    return wasDisabled;
}

Hwnd FindWindowW(const char16_t* className, const char16_t* windowName) {
    for (Hwnd t : S().topLevels) {
        WindowRecord* w = S().Find(t);
        if (!w || w->destroying)
            continue;
        if (className && !EqualsIgnoreCase(w->className, className))
            continue;
        if (windowName && w->text != windowName)
            continue;
        return t;
    }
    return Hwnd();
}

Hwnd SetCapture(Hwnd hwnd) {
    WindowSystem& s = S();
    const Hwnd old = s.capture;
    s.capture = s.Find(hwnd) ? hwnd : Hwnd();
    if (old && old != s.capture && s.Find(old))
        ui::Send(old, WM_CAPTURECHANGED, 0, LPARAM(s.capture.value));
    return old;
}

BOOL ReleaseCapture() {
    WindowSystem& s = S();
    const Hwnd old = s.capture;
    s.capture = Hwnd();
    s.stylusTarget = Hwnd();
    if (old && s.Find(old))
        ui::Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

Hwnd GetCapture() {
    WindowSystem& s = S();
    return s.Find(s.capture) ? s.capture : Hwnd();
}

namespace ui {

int Scale(int v) {
    const int dpi = GetScreenProfile().dpiY;
    const int a = v < 0 ? -v : v;
    const int r = (a * dpi + 48) / 96;
    return v < 0 ? -r : r;
}

} // namespace ui

int GetSystemMetrics(int index) {
    const ScreenProfile& p = GetScreenProfile();
    switch (index) {
    case SM_CXSCREEN:
        return p.width;
    case SM_CYSCREEN:
        return p.height;
    case SM_CXVSCROLL:
    case SM_CYVSCROLL:
        return ui::Scale(13);
    case SM_CYCAPTION:
        return ui::Scale(20);
    case SM_CXBORDER:
    case SM_CYBORDER:
        return ui::Scale(1);
    case SM_CYMENU:
        return MenuBarHeight();
    default:
        return 0;
    }
}

int MenuBarHeight() {
    return ui::Scale(26);
}
int TopBarHeight() {
    return ui::Scale(26);
}

RECT GetWorkArea() {
    const ScreenProfile& p = GetScreenProfile();
    return RECT{0, TopBarHeight(), p.width, p.height - MenuBarHeight()};
}

Hcursor LoadCursorW(Hinstance, int id) {
    if (id == IDC_ARROW || id == IDC_WAIT)
        return Hcursor(std::uint32_t(id));
    SetLastError(ERROR_INVALID_PARAMETER);
    return Hcursor();
}

Hcursor SetCursor(Hcursor cursor) {
    WindowSystem& s = S();
    const Hcursor old = s.cursor ? s.cursor : Hcursor(IDC_ARROW);
    s.cursor = cursor;
    if (s.display)
        s.display->SetCursorShape(cursor.value == IDC_WAIT ? CursorShape::Wait : CursorShape::Arrow);
    return old;
}

Hcursor GetCursor() {
    WindowSystem& s = S();
    return s.cursor ? s.cursor : Hcursor(IDC_ARROW);
}

} // namespace plat
