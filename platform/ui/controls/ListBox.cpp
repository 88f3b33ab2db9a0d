#include "platform/ui/controls/ListBox.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/ControlData.h"

#include <algorithm>

namespace plat {

namespace {

struct ListBoxState {
    Hfont font;
    std::vector<std::u16string> items;
    int selected = -1;
    int top = 0;
    bool fitting = false; // inside FitWholeRows' own resize
};

controls::StateMap<ListBoxState>& States() {
    static controls::StateMap<ListBoxState> map;
    return map;
}

int RowHeight(const ListBoxState& state) {
    return controls::LineHeight(state.font) + controls::Scaled(1);
}

int VisibleRows(Hwnd hwnd, const ListBoxState& state) {
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, int(client.bottom) / RowHeight(state));
}

int MaxTop(Hwnd hwnd, const ListBoxState& state) {
    return std::max(0, int(state.items.size()) - VisibleRows(hwnd, state));
}

// The scroll bar is there exactly while the items overflow the rows.
void UpdateScrollBar(Hwnd hwnd, ListBoxState& state) {
    const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    const bool need = int(state.items.size()) > VisibleRows(hwnd, state);
    if (need != bool(style & WS_VSCROLL))
        SetWindowLongW(hwnd, GWL_STYLE, LONG_PTR(need ? (style | WS_VSCROLL) : (style & ~WS_VSCROLL)));
    state.top = std::clamp(state.top, 0, MaxTop(hwnd, state));
    if (need) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = std::max(0, int(state.items.size()) - 1);
        si.nPage = UINT(VisibleRows(hwnd, state));
        si.nPos = state.top;
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
}

// Without LBS_NOINTEGRALHEIGHT the box shrinks to whole rows, as the
// device's does: no row is ever cut at the bottom.
void FitWholeRows(Hwnd hwnd, ListBoxState& state) {
    if ((GetWindowLongW(hwnd, GWL_STYLE) & LBS_NOINTEGRALHEIGHT) || state.fitting)
        return;
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    const int row = RowHeight(state);
    const int wanted = std::max(1, int(client.bottom) / row) * row;
    if (client.bottom == wanted || client.bottom < row)
        return;
    const int frame = int(window.bottom - window.top) - int(client.bottom);
    state.fitting = true;
    SetWindowPos(hwnd, Hwnd(), 0, 0, window.right - window.left, wanted + frame,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (ListBoxState* still = States().Find(hwnd))
        still->fitting = false;
}

void EnsureVisible(Hwnd hwnd, ListBoxState& state) {
    const int visible = VisibleRows(hwnd, state);
    if (state.selected >= 0) {
        if (state.selected < state.top)
            state.top = state.selected;
        else if (state.selected >= state.top + visible)
            state.top = state.selected - visible + 1;
    }
    UpdateScrollBar(hwnd, state);
}

void ScrollTo(Hwnd hwnd, ListBoxState& state, int top) {
    state.top = std::clamp(top, 0, MaxTop(hwnd, state));
    UpdateScrollBar(hwnd, state);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// A tap notifies even when it lands on the selected item (a picker closes
// on it); keys only when the selection moves.
enum class Notify { No, OnChange, Always };

void Select(Hwnd hwnd, ListBoxState& state, int index, Notify notify) {
    if (index < -1 || index >= int(state.items.size()))
        index = -1;
    const bool changed = index != state.selected || notify == Notify::Always;
    state.selected = index;
    EnsureVisible(hwnd, state);
    InvalidateRect(hwnd, nullptr, TRUE);
    if (notify != Notify::No && changed && (GetWindowLongW(hwnd, GWL_STYLE) & LBS_NOTIFY))
        controls::NotifyParent(hwnd, LBN_SELCHANGE);
}

void Paint(Hwnd hwnd, const ListBoxState& state) {
    controls::PaintScope paint(hwnd);
    const Hdc dc = paint.dc;
    if (!dc)
        return;
    RECT& client = paint.client;
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    paint.UseFont(state.font);
    SetBkMode(dc, TRANSPARENT);
    const int h = RowHeight(state);
    const int pad = controls::Scaled(2);
    for (int i = state.top, y = 0; i < int(state.items.size()) && y + h <= std::max(h, int(client.bottom));
         ++i, y += h) {
        RECT row{0, y, client.right, y + h};
        if (i == state.selected) {
            FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        }
        row.left += pad;
        const std::u16string& text = state.items[std::size_t(i)];
        DrawTextW(dc, text.c_str(), int(text.size()), &row,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

LRESULT Find(const ListBoxState& state, WPARAM start, const char16_t* text) {
    const int n = int(state.items.size());
    if (!text || n == 0)
        return LB_ERR;
    const int from = (LONG(start) < 0 || LONG(start) >= n) ? 0 : int(LONG(start)) + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (from + k) % n;
        if (EqualsIgnoreCase(state.items[std::size_t(i)], text))
            return i;
    }
    return LB_ERR;
}

} // namespace

std::vector<std::u16string> ListBoxItems(Hwnd hwnd) {
    ListBoxState* state = States().Find(hwnd);
    return state ? state->items : std::vector<std::u16string>();
}

LRESULT ListBoxWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListBoxState* state = States().ForMessage(hwnd, message);
    if (!state)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        Paint(hwnd, *state);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        state->font = Hfont(std::uint32_t(wParam));
        FitWholeRows(hwnd, *state);
        if ((state = States().Find(hwnd)))
            UpdateScrollBar(hwnd, *state);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SIZE:
        FitWholeRows(hwnd, *state);
        if ((state = States().Find(hwnd)))
            UpdateScrollBar(hwnd, *state);
        break;
    case WM_VSCROLL:
        if (const auto top = controls::ListScrollTarget(hwnd, LOWORD(wParam), state->top,
                                                        VisibleRows(hwnd, *state), std::nullopt))
            ScrollTo(hwnd, *state, *top);
        return 0;
    case WM_GETFONT:
        return LRESULT(state->font.value);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        if (!lParam)
            return LB_ERR;
        std::u16string text(reinterpret_cast<const char16_t*>(lParam));
        std::size_t at = state->items.size();
        if (message == LB_INSERTSTRING && LONG(wParam) >= 0 && std::size_t(wParam) <= state->items.size())
            at = std::size_t(wParam);
        else if (message == LB_ADDSTRING && (GetWindowLongW(hwnd, GWL_STYLE) & LBS_SORT))
            at = std::size_t(
                std::upper_bound(state->items.begin(), state->items.end(), text,
                                 [](const std::u16string& a, const std::u16string& b) {
                                     return std::lexicographical_compare(
                                         a.begin(), a.end(), b.begin(), b.end(),
                                         [](char16_t x, char16_t y) { return FoldCase(x) < FoldCase(y); });
                                 }) -
                state->items.begin());
        state->items.insert(state->items.begin() + std::ptrdiff_t(at), std::move(text));
        if (state->selected >= int(at))
            ++state->selected;
        UpdateScrollBar(hwnd, *state);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(at);
    }
    case LB_DELETESTRING: {
        if (wParam >= state->items.size())
            return LB_ERR;
        state->items.erase(state->items.begin() + std::ptrdiff_t(wParam));
        if (state->selected == int(wParam))
            state->selected = -1;
        else if (state->selected > int(wParam))
            --state->selected;
        EnsureVisible(hwnd, *state);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(state->items.size());
    }
    case LB_RESETCONTENT:
        state->items.clear();
        state->selected = -1;
        state->top = 0;
        UpdateScrollBar(hwnd, *state);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case LB_SETCURSEL:
        if (LONG(wParam) >= LONG(state->items.size())) {
            Select(hwnd, *state, -1, Notify::No);
            return LB_ERR;
        }
        Select(hwnd, *state, int(LONG(wParam)), Notify::No);
        return LONG(wParam) < 0 ? LB_ERR : LRESULT(wParam);
    case LB_GETCURSEL:
        return state->selected;
    case LB_GETCOUNT:
        return LRESULT(state->items.size());
    case LB_GETTOPINDEX:
        return state->top;
    case LB_GETTEXTLEN:
        return wParam < state->items.size() ? LRESULT(state->items[wParam].size()) : LB_ERR;
    case LB_GETTEXT: {
        if (wParam >= state->items.size() || !lParam)
            return LB_ERR;
        const std::u16string& text = state->items[wParam];
        char16_t* out = reinterpret_cast<char16_t*>(lParam);
        std::copy(text.begin(), text.end(), out);
        out[text.size()] = 0;
        return LRESULT(text.size());
    }
    case LB_FINDSTRINGEXACT:
        return Find(*state, wParam, reinterpret_cast<const char16_t*>(lParam));
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        state = States().Find(hwnd);
        if (!state)
            return 0;
        const int y = HIWORD(std::uintptr_t(lParam));
        const int index = state->top + y / RowHeight(*state);
        if (index < int(state->items.size()))
            Select(hwnd, *state, index, Notify::Always);
        return 0;
    }
    case WM_KEYDOWN: {
        const int n = int(state->items.size());
        if (n == 0)
            return 0;
        int to = state->selected;
        switch (wParam) {
        case VK_UP:
            to = std::max(0, to - 1);
            break;
        case VK_DOWN:
            to = std::min(n - 1, to + 1);
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            to = n - 1;
            break;
        default:
            return 0;
        }
        Select(hwnd, *state, to, Notify::OnChange);
        return 0;
    }
    case WM_PLAT_DESCRIBE:
        if (lParam) {
            std::string& out = *reinterpret_cast<std::string*>(lParam);
            out += ",\"items\":[";
            for (std::size_t i = 0; i < state->items.size(); ++i) {
                if (i)
                    out += ',';
                controls::AppendJsonString(out, state->items[i]);
            }
            out += "],\"selected\":" + std::to_string(state->selected);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace plat
