// The tree of windows: parents and owners, children and z-order neighbours,
// control ids, last active pop-ups and finding top-level windows.
#include "platform/kernel/Unicode.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace plat {

using ui::S;
using ui::Visible;
using ui::WindowRecord;

namespace ui {

void RemoveFrom(std::vector<Hwnd>& list, Hwnd h) {
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

} // namespace ui

BOOL IsChild(Hwnd parent, Hwnd hwnd) {
    return hwnd != parent && S().Find(hwnd) && S().IsDescendantOrSelf(parent, hwnd) ? TRUE : FALSE;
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

} // namespace plat
