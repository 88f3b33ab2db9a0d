#include "platform/ui/controls/UpDown.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/ControlData.h"
#include "platform/ui/controls/ListBox.h"

#include <algorithm>
#include <string>

namespace plat {

namespace {

struct UpDownState {
    int lower = 100; // the platform's default range runs from 100 down to 0
    int upper = 0;
    int pos = 0;
    Hwnd buddy;
    Hwnd alignedTo;  // the buddy this up-down was last moved beside
    int pressed = 0; // +1 the arrow toward upper, -1 the other, 0 none
};

struct BuddyHook {
    Hwnd upDown;
    WNDPROC previous = nullptr;
};

controls::StateMap<UpDownState>& States() {
    static controls::StateMap<UpDownState> map;
    return map;
}

std::unordered_map<Hwnd, BuddyHook>& Buddies() {
    static std::unordered_map<Hwnd, BuddyHook> map;
    return map;
}

DWORD StyleOf(Hwnd hwnd) {
    return DWORD(GetWindowLongW(hwnd, GWL_STYLE));
}

bool IsListBox(Hwnd hwnd) {
    return hwnd && EqualsIgnoreCase(GetClassNameW(hwnd), u"LISTBOX");
}

void Report(Hwnd hwnd, int pos) {
    const Hwnd parent = GetParent(hwnd);
    if (!parent)
        return;
    const UINT message = (StyleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    SendMessageW(parent, message, MAKEWPARAM(SB_THUMBPOSITION, WORD(short(pos))), LPARAM(hwnd.value));
    if (IsWindow(hwnd) && IsWindow(parent))
        SendMessageW(parent, message, MAKEWPARAM(SB_ENDSCROLL, WORD(short(pos))), LPARAM(hwnd.value));
}

void ShowInBuddy(Hwnd hwnd, const UpDownState& state) {
    if ((StyleOf(hwnd) & UDS_SETBUDDYINT) && state.buddy && IsWindow(state.buddy) && !IsListBox(state.buddy))
        SetWindowTextW(state.buddy, FormatText(u"%d", state.pos));
}

int Clamp(const UpDownState& state, int v) {
    return std::clamp(v, std::min(state.lower, state.upper), std::max(state.lower, state.upper));
}

void SelectInList(Hwnd list, int index) {
    SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
    if (GetWindowLongW(list, GWL_STYLE) & LBS_NOTIFY)
        controls::NotifyParent(list, LBN_SELCHANGE);
}

// One step; `towardUpper` is the arrow on the upper limit's side.
void Step(Hwnd hwnd, bool towardUpper) {
    UpDownState* state = States().Find(hwnd);
    if (!state)
        return;
    const bool wrap = StyleOf(hwnd) & UDS_WRAP;
    if (IsListBox(state->buddy)) {
        const int count = int(SendMessageW(state->buddy, LB_GETCOUNT, 0, 0));
        if (count <= 0)
            return;
        const int current = int(SendMessageW(state->buddy, LB_GETCURSEL, 0, 0));
        int next = current < 0 ? 0 : current + (towardUpper ? 1 : -1);
        if (next < 0 || next >= count) {
            if (!wrap)
                return;
            next = next < 0 ? count - 1 : 0;
        }
        SelectInList(state->buddy, next);
        if ((state = States().Find(hwnd)) != nullptr)
            state->pos = next;
        Report(hwnd, next);
        return;
    }
    if (state->lower == state->upper)
        return;
    const int direction = state->upper > state->lower ? 1 : -1;
    int next = state->pos + (towardUpper ? direction : -direction);
    if (Clamp(*state, next) != next) {
        if (!wrap)
            return;
        next = towardUpper ? state->lower : state->upper;
    }
    state->pos = next;
    ShowInBuddy(hwnd, *state);
    InvalidateRect(hwnd, nullptr, FALSE);
    Report(hwnd, next);
}

// The full-list picker of an expandable up-down over a list box.
struct Picker {
    Hwnd upDown;
    Hwnd source;
    Hwnd list;
};

std::unordered_map<Hwnd, Picker>& Pickers() {
    static std::unordered_map<Hwnd, Picker> map;
    return map;
}

LRESULT PickerProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        auto it = Pickers().find(hwnd);
        if (it == Pickers().end() || HIWORD(wParam) != LBN_SELCHANGE)
            break;
        const Picker p = it->second;
        const int index = int(SendMessageW(p.list, LB_GETCURSEL, 0, 0));
        if (index >= 0 && IsWindow(p.source)) {
            SelectInList(p.source, index);
            if (UpDownState* state = States().Find(p.upDown)) {
                state->pos = index;
                Report(p.upDown, index);
            }
        }
        // Not now: the list is still inside its own tap.
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY:
        Pickers().erase(hwnd);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void OpenFullList(Hwnd upDown, Hwnd source) {
    controls::RegisterControlClass(u"PlatFullList", &PickerProc);
    const RECT work = GetWorkArea();
    const Hwnd popup = CreateWindowExW(0, u"PlatFullList", u"", WS_POPUP | WS_BORDER, work.left, work.top,
                                       work.right - work.left, work.bottom - work.top,
                                       GetAncestorRoot(source), Hmenu(), Hinstance(), nullptr);
    if (!popup)
        return;
    RECT client;
    GetClientRect(popup, &client);
    const Hwnd list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0,
                                      client.right, client.bottom, popup, Hmenu(1), Hinstance(), nullptr);
    if (!list) {
        DestroyWindow(popup);
        return;
    }
    SendMessageW(list, WM_SETFONT, WPARAM(SendMessageW(source, WM_GETFONT, 0, 0)), 0);
    for (const std::u16string& item : ListBoxItems(source))
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(item.c_str()));
    SendMessageW(list, LB_SETCURSEL, WPARAM(SendMessageW(source, LB_GETCURSEL, 0, 0)), 0);
    Pickers()[popup] = Picker{upDown, source, list};
    ShowWindow(popup, SW_SHOW);
    SetFocus(list);
}

LRESULT BuddyProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = Buddies().find(hwnd);
    if (it == Buddies().end())
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const BuddyHook hook = it->second;
    const bool alive = IsWindow(hook.upDown) && States().Find(hook.upDown);
    const bool horizontal = alive && (StyleOf(hook.upDown) & UDS_HORZ);
    if (message == WM_NCDESTROY)
        Buddies().erase(hwnd);
    if (alive && message == WM_KEYDOWN && (StyleOf(hook.upDown) & UDS_ARROWKEYS)) {
        const UINT toUpper = horizontal ? VK_RIGHT : VK_UP;
        const UINT toLower = horizontal ? VK_LEFT : VK_DOWN;
        if (wParam == toUpper || wParam == toLower) {
            Step(hook.upDown, wParam == toUpper);
            return 0;
        }
    }
    if (alive && message == WM_LBUTTONUP && (StyleOf(hook.upDown) & UDS_EXPANDABLE) && IsListBox(hwnd)) {
        const LRESULT r = CallWindowProcW(hook.previous, hwnd, message, wParam, lParam);
        OpenFullList(hook.upDown, hwnd);
        return r;
    }
    const LRESULT r = CallWindowProcW(hook.previous, hwnd, message, wParam, lParam);
    if (alive && message == WM_GETDLGCODE && (StyleOf(hook.upDown) & UDS_ARROWKEYS))
        return r | DLGC_WANTARROWS;
    return r;
}

void HookBuddy(Hwnd upDown, Hwnd buddy) {
    if (!buddy || Buddies().count(buddy))
        return;
    BuddyHook hook;
    hook.upDown = upDown;
    hook.previous = reinterpret_cast<WNDPROC>(GetWindowLongW(buddy, GWL_WNDPROC));
    Buddies()[buddy] = hook;
    SetWindowLongW(buddy, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc));
}

RECT RectInParent(Hwnd hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(Hwnd(), GetParent(hwnd), corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Beside the buddy's left or right edge, as tall as the buddy, which gives up
// the up-down's width there.
void AlignWithBuddy(Hwnd hwnd, UpDownState& state) {
    const DWORD style = StyleOf(hwnd);
    if (!(style & (UDS_ALIGNLEFT | UDS_ALIGNRIGHT)) || !state.buddy || state.buddy == state.alignedTo ||
        GetParent(state.buddy) != GetParent(hwnd))
        return;
    state.alignedTo = state.buddy;
    const RECT own = RectInParent(hwnd);
    RECT buddy = RectInParent(state.buddy);
    const int width = std::min(own.right - own.left, buddy.right - buddy.left);
    int x = 0;
    if (style & UDS_ALIGNLEFT) {
        x = buddy.left;
        buddy.left += width;
    } else {
        buddy.right -= width;
        x = buddy.right;
    }
    const Hwnd self = hwnd, other = state.buddy;
    MoveWindow(other, buddy.left, buddy.top, buddy.right - buddy.left, buddy.bottom - buddy.top, TRUE);
    MoveWindow(self, x, buddy.top, width, buddy.bottom - buddy.top, TRUE);
}

void TakeBuddy(Hwnd hwnd, UpDownState& state, Hwnd buddy) {
    state.buddy = buddy;
    HookBuddy(hwnd, buddy);
    AlignWithBuddy(hwnd, state);
}

// The sibling made just before the up-down: its automatic buddy.
Hwnd PreviousSibling(Hwnd hwnd) {
    const Hwnd parent = GetParent(hwnd);
    Hwnd previous;
    for (Hwnd c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (c == hwnd)
            return previous;
        previous = c;
    }
    return Hwnd();
}

void FillTriangle(Hdc dc, const RECT& box, int direction, bool horizontal, COLORREF colour) {
    const Hbrush brush = CreateSolidBrush(colour);
    const int w = box.right - box.left, h = box.bottom - box.top;
    const int size = std::max(2, std::min(w, h) / 3);
    const int cx = box.left + w / 2, cy = box.top + h / 2;
    for (int i = 0; i < size; ++i) {
        // Row i of the triangle, counted from its tip.
        RECT r;
        if (horizontal) {
            const int x = direction > 0 ? cx + size / 2 - i : cx - size / 2 + i;
            r = RECT{x, cy - i, x + 1, cy + i + 1};
        } else {
            const int y = direction > 0 ? cy - size / 2 + i : cy + size / 2 - i;
            r = RECT{cx - i, y, cx + i + 1, y + 1};
        }
        FillRect(dc, &r, brush);
    }
    DeleteObject(brush);
}

void Paint(Hwnd hwnd, const UpDownState& state) {
    controls::PaintScope paint(hwnd);
    const Hdc dc = paint.dc;
    if (!dc)
        return;
    RECT& client = paint.client;
    const bool horizontal = StyleOf(hwnd) & UDS_HORZ;
    // Upper-side arrow: right (horizontal) or top (vertical).
    RECT lowerBox = client, upperBox = client;
    if (horizontal) {
        lowerBox.right = client.right / 2;
        upperBox.left = client.right / 2;
    } else {
        upperBox.bottom = client.bottom / 2;
        lowerBox.top = client.bottom / 2;
    }
    const int line = std::max(1, controls::Scaled(1));
    for (int side : {-1, 1}) {
        RECT box = side > 0 ? upperBox : lowerBox;
        const bool down = state.pressed == side;
        FillRect(dc, &box, GetSysColorBrush(down ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        controls::FrameEdges(dc, box, GetSysColorBrush(COLOR_BTNSHADOW), line);
        const bool enabled = IsWindowEnabled(hwnd);
        // The upper side's arrow points right or up, toward the upper limit.
        FillTriangle(dc, box, side, horizontal,
                     down ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                          : GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
}

int SideAt(Hwnd hwnd, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int x = LOWORD(std::uintptr_t(lParam)), y = HIWORD(std::uintptr_t(lParam));
    if (StyleOf(hwnd) & UDS_HORZ)
        return x >= client.right / 2 ? 1 : -1;
    return y < client.bottom / 2 ? 1 : -1;
}

} // namespace

LRESULT UpDownWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    UpDownState* state = States().ForMessage(hwnd, message);
    if (!state)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        if (StyleOf(hwnd) & UDS_AUTOBUDDY)
            TakeBuddy(hwnd, *state, PreviousSibling(hwnd));
        break;
    case WM_PAINT:
        Paint(hwnd, *state);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        state->pressed = SideAt(hwnd, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        Step(hwnd, state->pressed > 0);
        return 0;
    case WM_LBUTTONUP:
        state->pressed = 0;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case UDM_SETRANGE:
        state->upper = short(LOWORD(std::uintptr_t(lParam)));
        state->lower = short(HIWORD(std::uintptr_t(lParam)));
        state->pos = Clamp(*state, state->pos);
        return 0;
    case UDM_GETRANGE:
        return LRESULT(MAKELONG(WORD(short(state->upper)), WORD(short(state->lower))));
    case UDM_SETPOS: {
        const int previous = state->pos;
        state->pos = Clamp(*state, short(LOWORD(std::uintptr_t(lParam))));
        ShowInBuddy(hwnd, *state);
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(WORD(short(previous)));
    }
    case UDM_GETPOS:
        return LRESULT(WORD(short(state->pos)));
    case UDM_SETBUDDY: {
        const Hwnd previous = state->buddy;
        TakeBuddy(hwnd, *state, Hwnd(std::uint32_t(wParam)));
        return LRESULT(previous.value);
    }
    case UDM_GETBUDDY:
        return LRESULT(state->buddy.value);
    case WM_PLAT_DESCRIBE:
        if (lParam)
            *reinterpret_cast<std::string*>(lParam) += ",\"pos\":" + std::to_string(state->pos) +
                                                       ",\"lower\":" + std::to_string(state->lower) +
                                                       ",\"upper\":" + std::to_string(state->upper);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace plat
