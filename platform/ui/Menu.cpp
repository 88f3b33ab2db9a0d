#include "platform/ui/Menu.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/LastError.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace plat {

namespace {

struct Item {
    UINT flags = 0;
    UINT id = 0;
    Hmenu sub;
    std::u16string text;
};

struct MenuRecord {
    std::vector<Item> items;
};

struct MenuSlot {
    std::uint16_t generation = 1;
    std::unique_ptr<MenuRecord> record;
};

std::vector<MenuSlot>& Slots() {
    static std::vector<MenuSlot> slots(1);
    return slots;
}

MenuRecord* Find(Hmenu h) {
    const std::uint32_t index = h.value & 0xFFFF;
    auto& slots = Slots();
    if (!h || index == 0 || index >= slots.size() || slots[index].generation != (h.value >> 16) ||
        !slots[index].record) {
        SetLastError(1401); // invalid menu handle
        return nullptr;
    }
    return slots[index].record.get();
}

Hmenu NewMenu() {
    auto& slots = Slots();
    std::uint32_t index = 0;
    for (std::uint32_t i = 1; i < slots.size(); ++i) {
        if (!slots[i].record) {
            index = i;
            break;
        }
    }
    if (!index) {
        if (slots.size() >= 0xFFFF)
            return Hmenu();
        index = std::uint32_t(slots.size());
        slots.emplace_back();
    }
    slots[index].record = std::make_unique<MenuRecord>();
    return Hmenu((std::uint32_t(slots[index].generation) << 16) | index);
}

Item* Locate(Hmenu menu, UINT item, UINT flags, std::size_t* position = nullptr) {
    MenuRecord* m = Find(menu);
    if (!m)
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return nullptr;
        if (position)
            *position = item;
        return &m->items[item];
    }
    for (std::size_t i = 0; i < m->items.size(); ++i) {
        if (!(m->items[i].flags & (MF_POPUP | MF_SEPARATOR)) && m->items[i].id == item) {
            if (position)
                *position = i;
            return &m->items[i];
        }
    }
    return nullptr;
}

// The pop-up being tracked.
struct Tracking {
    Hmenu menu;
    Hwnd window;
    int hot = -1;
    int chosen = -1;
    bool done = false;
    std::vector<RECT> rects; // client coordinates of the pop-up
};
Tracking* tracking = nullptr;

bool Choosable(const Item& item) {
    return !(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP));
}

void PaintMenu(Hwnd hwnd) {
    PAINTSTRUCT ps;
    const Hdc dc = BeginPaint(hwnd, &ps);
    if (!dc || !tracking)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    MenuRecord* m = Find(tracking->menu);
    const Hgdiobj oldFont = SelectObject(dc, ui::SystemFont());
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; m && i < m->items.size() && i < tracking->rects.size(); ++i) {
        const Item& item = m->items[i];
        const RECT r = tracking->rects[i];
        if (item.flags & MF_SEPARATOR) {
            const int mid = (r.top + r.bottom) / 2;
            const RECT line{r.left + ui::Scale(4), mid, r.right - ui::Scale(4), mid + ui::Scale(1)};
            FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
            continue;
        }
        const bool hot = int(i) == tracking->hot && Choosable(item);
        if (hot)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        const bool grey = item.flags & (MF_GRAYED | MF_DISABLED);
        SetTextColor(dc, grey ? GetSysColor(COLOR_GRAYTEXT)
                              : GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        if (item.flags & MF_CHECKED) {
            // A tick of two strokes in the left margin.
            const Hbrush ink = CreateSolidBrush(GetTextColor(dc));
            const int s = ui::Scale(1);
            const int cx = r.left + ui::Scale(5), cy = (r.top + r.bottom) / 2;
            for (int k = 0; k < ui::Scale(3); ++k) {
                const RECT a{cx + k, cy + k - s, cx + k + 2 * s, cy + k + s};
                FillRect(dc, &a, ink);
            }
            for (int k = 0; k < ui::Scale(6); ++k) {
                const RECT b{cx + ui::Scale(3) + k, cy + ui::Scale(2) - k - s, cx + ui::Scale(3) + k + 2 * s,
                             cy + ui::Scale(2) - k + s};
                FillRect(dc, &b, ink);
            }
            DeleteObject(ink);
        }
        RECT text = r;
        text.left += ui::Scale(18);
        DrawTextW(dc, item.text.c_str(), int(item.text.size()), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

LRESULT MenuProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PaintMenu(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterMenuClass() {
    static bool done = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = &MenuProc;
        wc.lpszClassName = u"#32768";
        RegisterClassW(&wc);
        return true;
    }();
    (void)done;
}

int ItemAt(POINT screen) {
    if (!tracking)
        return -1;
    POINT p = screen;
    ScreenToClient(tracking->window, &p);
    for (std::size_t i = 0; i < tracking->rects.size(); ++i) {
        if (ui::Inside(tracking->rects[i], p))
            return int(i);
    }
    return -1;
}

void SetHot(int index) {
    if (!tracking || tracking->hot == index)
        return;
    tracking->hot = index;
    InvalidateRect(tracking->window, nullptr, TRUE);
}

void StepHot(MenuRecord& m, int direction) {
    const int n = int(m.items.size());
    int at = tracking->hot;
    for (int i = 0; i < n; ++i) {
        at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
        if (Choosable(m.items[std::size_t(at)])) {
            SetHot(at);
            return;
        }
    }
}

} // namespace

Hmenu CreatePopupMenu() {
    return NewMenu();
}
Hmenu CreateMenu() {
    return NewMenu();
}

BOOL AppendMenuW(Hmenu menu, UINT flags, std::uintptr_t idOrSubmenu, const char16_t* text) {
    MenuRecord* m = Find(menu);
    if (!m)
        return FALSE;
    Item item;
    item.flags = flags & ~MF_BYPOSITION;
    if (flags & MF_POPUP)
        item.sub = Hmenu(std::uint32_t(idOrSubmenu));
    else
        item.id = UINT(idOrSubmenu);
    if (text && !(flags & MF_SEPARATOR))
        item.text = text;
    m->items.push_back(std::move(item));
    return TRUE;
}

BOOL DeleteMenu(Hmenu menu, UINT position, UINT flags) {
    std::size_t index = 0;
    Item* item = Locate(menu, position, flags, &index);
    if (!item)
        return FALSE;
    if (item->flags & MF_POPUP)
        DestroyMenu(item->sub);
    MenuRecord* m = Find(menu);
    m->items.erase(m->items.begin() + std::ptrdiff_t(index));
    return TRUE;
}

DWORD CheckMenuItem(Hmenu menu, UINT itemId, UINT flags) {
    Item* item = Locate(menu, itemId, flags);
    if (!item)
        return DWORD(-1);
    const DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(Hmenu menu, UINT itemId, UINT flags) {
    Item* item = Locate(menu, itemId, flags);
    if (!item)
        return -1;
    const BOOL old = BOOL(item->flags & (MF_GRAYED | MF_DISABLED));
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL DestroyMenu(Hmenu menu) {
    MenuRecord* m = Find(menu);
    if (!m)
        return FALSE;
    std::vector<Hmenu> subs;
    for (const Item& i : m->items)
        if (i.flags & MF_POPUP)
            subs.push_back(i.sub);
    MenuSlot& slot = Slots()[menu.value & 0xFFFF];
    slot.record.reset();
    slot.generation = std::uint16_t(slot.generation + 1);
    if (slot.generation == 0)
        slot.generation = 1;
    for (Hmenu s : subs)
        DestroyMenu(s);
    return TRUE;
}

BOOL IsMenu(Hmenu menu) {
    const DWORD saved = GetLastError();
    const bool ok = Find(menu) != nullptr;
    SetLastError(saved);
    return ok ? TRUE : FALSE;
}

Hmenu GetSubMenu(Hmenu menu, int position) {
    Item* item = position < 0 ? nullptr : Locate(menu, UINT(position), MF_BYPOSITION);
    return item && (item->flags & MF_POPUP) ? item->sub : Hmenu();
}

int GetMenuItemCount(Hmenu menu) {
    MenuRecord* m = Find(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(Hmenu menu, int position) {
    Item* item = position < 0 ? nullptr : Locate(menu, UINT(position), MF_BYPOSITION);
    return item && !(item->flags & MF_POPUP) ? item->id : UINT(-1);
}

UINT GetMenuState(Hmenu menu, UINT itemId, UINT flags) {
    Item* item = Locate(menu, itemId, flags);
    return item ? (item->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR)) : UINT(-1);
}

std::u16string GetMenuStringW(Hmenu menu, UINT itemId, UINT flags) {
    Item* item = Locate(menu, itemId, flags);
    return item ? item->text : std::u16string();
}

Hmenu GetTrackedMenu() {
    return tracking ? tracking->menu : Hmenu();
}

bool GetTrackedItemRect(int position, RECT* screen) {
    if (!tracking || position < 0 || std::size_t(position) >= tracking->rects.size())
        return false;
    RECT r = tracking->rects[std::size_t(position)];
    POINT tl{r.left, r.top};
    ClientToScreen(tracking->window, &tl);
    *screen = ui::Offset(r, tl.x - r.left, tl.y - r.top);
    return true;
}

BOOL TrackPopupMenuEx(Hmenu menu, UINT flags, int x, int y, Hwnd owner, void*) {
    MenuRecord* m = Find(menu);
    if (!m || !IsWindow(owner) || tracking)
        return FALSE;
    RegisterMenuClass();
    // Layout: one row per item, as wide as the widest text.
    const Hdc dc = GetDC(Hwnd());
    const Hgdiobj oldFont = SelectObject(dc, ui::SystemFont());
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    const int rowHeight = tm.tmHeight + ui::Scale(8);
    const int sepHeight = ui::Scale(7);
    int width = ui::Scale(80);
    for (const Item& item : m->items) {
        SIZE s;
        GetTextExtentPoint32W(dc, item.text.c_str(), int(item.text.size()), &s);
        width = std::max(width, int(s.cx) + ui::Scale(30));
    }
    SelectObject(dc, oldFont);
    ReleaseDC(Hwnd(), dc);
    Tracking t;
    t.menu = menu;
    int top = 0;
    for (const Item& item : m->items) {
        const int h = (item.flags & MF_SEPARATOR) ? sepHeight : rowHeight;
        t.rects.push_back(RECT{0, top, width, top + h});
        top += h;
    }
    const int border = GetSystemMetrics(SM_CXBORDER);
    const int w = width + 2 * border, h = top + 2 * border;
    int left = (flags & TPM_RIGHTALIGN) ? x - w : (flags & TPM_CENTERALIGN) ? x - w / 2 : x;
    int upper = (flags & TPM_BOTTOMALIGN) ? y - h : (flags & TPM_VCENTERALIGN) ? y - h / 2 : y;
    left = std::clamp(left, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w));
    upper = std::clamp(upper, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - h));
    t.window = CreateWindowExW(0, u"#32768", u"", WS_POPUP | WS_BORDER, left, upper, w, h, owner, Hmenu(),
                               Hinstance(), nullptr);
    if (!t.window)
        return FALSE;
    tracking = &t;
    ShowWindow(t.window, SW_SHOWNA);
    const Hwnd previousCapture = SetCapture(t.window);
    (void)previousCapture;
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    while (!t.done) {
        if (!GetMessageW(&msg, Hwnd(), 0, 0)) {
            quit = true;
            quitCode = int(msg.wParam);
            break;
        }
        switch (msg.message) {
        case WM_KEYDOWN: {
            MenuRecord* mr = Find(menu);
            if (!mr) {
                t.done = true;
                break;
            }
            switch (msg.wParam) {
            case VK_UP:
                StepHot(*mr, -1);
                break;
            case VK_DOWN:
                StepHot(*mr, +1);
                break;
            case VK_RETURN:
                if (t.hot >= 0 && std::size_t(t.hot) < mr->items.size() &&
                    Choosable(mr->items[std::size_t(t.hot)]))
                    t.chosen = t.hot;
                t.done = t.chosen >= 0 || t.hot < 0;
                break;
            case VK_ESCAPE:
            case VK_LEFT:
                t.done = true;
                break;
            default:
                break;
            }
            break;
        }
        case WM_KEYUP:
        case WM_CHAR:
            break; // keys belong to the menu while it is open
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            const int at = ItemAt(msg.pt);
            RECT wr;
            GetWindowRect(t.window, &wr);
            if (!ui::Inside(wr, msg.pt)) {
                if (msg.message == WM_LBUTTONDOWN)
                    t.done = true; // a tap outside dismisses
                SetHot(-1);
                break;
            }
            MenuRecord* mr = Find(menu);
            SetHot(at);
            if (msg.message == WM_LBUTTONUP && mr && at >= 0 && Choosable(mr->items[std::size_t(at)])) {
                t.chosen = at;
                t.done = true;
            }
            break;
        }
        default:
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            break;
        }
    }
    tracking = nullptr;
    ReleaseCapture();
    DestroyWindow(t.window);
    if (quit)
        PostQuitMessage(quitCode);
    UINT command = 0;
    if (MenuRecord* mr = Find(menu); mr && t.chosen >= 0 && std::size_t(t.chosen) < mr->items.size())
        command = mr->items[std::size_t(t.chosen)].id;
    if (flags & TPM_RETURNCMD)
        return BOOL(command);
    if (command && IsWindow(owner))
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(WORD(command), 0), 0);
    return TRUE;
}

} // namespace plat
