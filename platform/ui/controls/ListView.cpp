#include "platform/ui/controls/ListView.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/ControlData.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plat {

namespace {

struct Column {
    int width = 0;
    int fmt = LVCFMT_LEFT;
};

struct ListViewState {
    Hfont font;
    int rowHeight = 16;
    int count = 0;
    int selected = -1;
    int focused = -1;
    int top = 0;
    int pressed = -1; // row the stylus went down on
    DWORD exStyle = 0;
    std::vector<Column> columns;
};

controls::StateMap<ListViewState>& States() {
    static controls::StateMap<ListViewState> map;
    return map;
}

constexpr int kTextMax = 260;
// A row's text longer than this is not read (the buffer is the handler's).
constexpr std::size_t kTextReadLimit = 1024;

int VisibleRows(Hwnd hwnd, const ListViewState& state) {
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, int(client.bottom) / std::max(1, state.rowHeight));
}

int MaxTop(Hwnd hwnd, const ListViewState& state) {
    return std::max(0, state.count - VisibleRows(hwnd, state));
}

// Shows the scroll bar exactly while the rows overflow, and keeps the
// top row within reach.
void UpdateScrollBar(Hwnd hwnd, ListViewState& state) {
    for (int round = 0; round < 2; ++round) {
        const int visible = VisibleRows(hwnd, state);
        const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
        const bool need = state.count > visible;
        if (need != bool(style & WS_VSCROLL))
            SetWindowLongW(hwnd, GWL_STYLE, LONG_PTR(need ? (style | WS_VSCROLL) : (style & ~WS_VSCROLL)));
        else
            break;
    }
    state.top = std::clamp(state.top, 0, MaxTop(hwnd, state));
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        si.nMax = std::max(0, state.count - 1);
        si.nPage = UINT(VisibleRows(hwnd, state));
        si.nPos = state.top;
        SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
}

void InvalidateRow(Hwnd hwnd, const ListViewState& state, int row) {
    if (row < state.top)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    const RECT r{0, (row - state.top) * state.rowHeight, client.right,
                 (row - state.top + 1) * state.rowHeight};
    InvalidateRect(hwnd, &r, TRUE);
}

void ScrollTo(Hwnd hwnd, ListViewState& state, int top) {
    top = std::clamp(top, 0, MaxTop(hwnd, state));
    if (top == state.top)
        return;
    state.top = top;
    UpdateScrollBar(hwnd, state);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void EnsureVisible(Hwnd hwnd, ListViewState& state, int row) {
    if (row < 0 || row >= state.count)
        return;
    const int visible = VisibleRows(hwnd, state);
    if (row < state.top)
        ScrollTo(hwnd, state, row);
    else if (row >= state.top + visible)
        ScrollTo(hwnd, state, row - visible + 1);
}

void SetSelection(Hwnd hwnd, ListViewState& state, int row) {
    InvalidateRow(hwnd, state, state.selected);
    InvalidateRow(hwnd, state, state.focused);
    state.selected = state.focused = row;
    InvalidateRow(hwnd, state, row);
}

std::u16string RowText(Hwnd hwnd, int row, int column) {
    char16_t buffer[kTextMax] = {};
    NMLVDISPINFOW info;
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = std::uintptr_t(GetDlgCtrlID(hwnd));
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = column;
    info.item.pszText = buffer;
    info.item.cchTextMax = kTextMax;
    const Hwnd parent = GetParent(hwnd);
    if (parent)
        SendMessageW(parent, WM_NOTIFY, info.hdr.idFrom, LPARAM(&info));
    const char16_t* text = info.item.pszText;
    if (!text)
        return {};
    std::size_t n = 0;
    while (n < kTextReadLimit && text[n])
        ++n;
    return std::u16string(text, n);
}

void Paint(Hwnd hwnd) {
    controls::PaintScope paint(hwnd);
    const Hdc dc = paint.dc;
    if (!dc)
        return;
    RECT& client = paint.client;
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    ListViewState* state = States().Find(hwnd);
    if (!state)
        return;
    paint.UseFont(state->font);
    SetBkMode(dc, TRANSPARENT);
    const int h = state->rowHeight;
    const int pad = controls::Scaled(2);
    const bool fullRow = state->exStyle & LVS_EX_FULLROWSELECT;
    for (int row = state->top, y = 0; row < state->count && y < client.bottom; ++row, y += h) {
        if (y + h <= paint.ps.rcPaint.top || y >= paint.ps.rcPaint.bottom)
            continue;
        const bool selected = row == state->selected;
        int x = 0;
        for (std::size_t c = 0; c < state->columns.size(); ++c) {
            const int w = state->columns[c].width;
            RECT cell{x, y, c + 1 == state->columns.size() ? std::max<int>(x + w, client.right) : x + w,
                      y + h};
            x += w;
            if (cell.right <= cell.left)
                continue;
            const bool lit = selected && (fullRow || c == 0);
            if (lit) {
                RECT fill = cell;
                if (fullRow && c + 1 == state->columns.size())
                    fill.right = std::max(fill.right, client.right);
                FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
            }
            SetTextColor(dc, GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            // The parent may destroy the list while answering.
            const std::u16string text = RowText(hwnd, row, int(c));
            if (!States().Find(hwnd))
                return;
            // As the device's list view: a text that does not fit ends with
            // an ellipsis after its last whole character.
            RECT clip{cell.left + pad, cell.top, cell.right - pad, cell.bottom};
            if (clip.right > clip.left)
                DrawTextW(dc, text.c_str(), int(text.size()), &clip,
                          DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
}

void Notify(Hwnd hwnd, UINT code, int item, POINT at) {
    const Hwnd parent = GetParent(hwnd);
    if (!parent)
        return;
    NMLISTVIEW nm;
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = std::uintptr_t(GetDlgCtrlID(hwnd));
    nm.hdr.code = code;
    nm.iItem = item;
    nm.ptAction = at;
    SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, LPARAM(&nm));
}

int NextItem(const ListViewState& state, int start, UINT flags) {
    auto after = [&](int row) { return row >= 0 && row > start && row < state.count ? row : -1; };
    if (flags & LVNI_SELECTED)
        return after(state.selected);
    if (flags & LVNI_FOCUSED)
        return after(state.focused);
    return start + 1 < state.count ? std::max(0, start + 1) : -1;
}

LRESULT OnKeyDown(Hwnd hwnd, ListViewState& state, WPARAM vk) {
    if (state.count == 0)
        return 0;
    const int current = state.focused >= 0 ? state.focused : state.selected;
    const int page = std::max(1, VisibleRows(hwnd, state) - 1);
    int to = current;
    switch (vk) {
    case VK_UP:
        to = current < 0 ? 0 : current - 1;
        break;
    case VK_DOWN:
        to = current + 1;
        break;
    case VK_PRIOR:
        to = current - page;
        break;
    case VK_NEXT:
        to = current < 0 ? page : current + page;
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = state.count - 1;
        break;
    default:
        return 0;
    }
    to = std::clamp(to, 0, state.count - 1);
    SetSelection(hwnd, state, to);
    EnsureVisible(hwnd, state, to);
    return 0;
}

void Describe(Hwnd hwnd, std::string& out) {
    ListViewState* state = States().Find(hwnd);
    if (!state)
        return;
    out += ",\"count\":" + std::to_string(state->count) + ",\"top\":" + std::to_string(state->top) +
           ",\"selected\":" + std::to_string(state->selected) + ",\"rows\":[";
    const int last = std::min(state->count, state->top + VisibleRows(hwnd, *state) + 1);
    const std::size_t columns = state->columns.size();
    for (int row = state->top; row < last; ++row) {
        if (row > state->top)
            out += ',';
        out += '[';
        for (std::size_t c = 0; c < columns; ++c) {
            if (c)
                out += ',';
            controls::AppendJsonString(out, RowText(hwnd, row, int(c)));
        }
        out += ']';
    }
    out += ']';
}

} // namespace

LRESULT ListViewWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ListViewState* state = States().ForMessage(hwnd, message);
    if (!state)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        state->rowHeight = controls::LineHeight(Hfont());
        break;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        UpdateScrollBar(hwnd, *state);
        break;
    case WM_SETFONT:
        state->font = Hfont(std::uint32_t(wParam));
        state->rowHeight = controls::LineHeight(state->font);
        UpdateScrollBar(hwnd, *state);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return LRESULT(state->font.value);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRow(hwnd, *state, state->selected);
        Notify(hwnd, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, -1, POINT{});
        return 0;
    case WM_KEYDOWN:
        return OnKeyDown(hwnd, *state, wParam);
    case WM_LBUTTONDOWN: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        state = States().Find(hwnd);
        if (!state)
            return 0;
        const int y = HIWORD(std::uintptr_t(lParam));
        const int row = state->top + y / std::max(1, state->rowHeight);
        state->pressed = row < state->count ? row : -1;
        if (state->pressed >= 0) {
            SetSelection(hwnd, *state, row);
            EnsureVisible(hwnd, *state, row);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        const int row = state->pressed;
        state->pressed = -1;
        if (row >= 0 && row < state->count)
            Notify(hwnd, NM_CLICK, row,
                   POINT{LONG(LOWORD(std::uintptr_t(lParam))), LONG(HIWORD(std::uintptr_t(lParam)))});
        return 0;
    }
    case WM_VSCROLL:
        if (const auto top =
                controls::ListScrollTarget(hwnd, LOWORD(wParam), state->top, VisibleRows(hwnd, *state),
                                           std::optional<int>(state->count)))
            ScrollTo(hwnd, *state, *top);
        return 0;
    case LVM_GETITEMCOUNT:
        return state->count;
    case LVM_SETITEMCOUNT: {
        const int old = state->count;
        state->count = std::max(0, int(LONG(wParam)));
        if (state->selected >= state->count)
            state->selected = -1;
        if (state->focused >= state->count)
            state->focused = -1;
        if (!(lParam & LVSICF_NOSCROLL))
            state->top = 0;
        UpdateScrollBar(hwnd, *state);
        if (lParam & LVSICF_NOINVALIDATEALL) {
            RECT client;
            GetClientRect(hwnd, &client);
            const RECT changed{0, std::max(0, std::min(old, state->count) - state->top) * state->rowHeight,
                               client.right, client.bottom};
            InvalidateRect(hwnd, &changed, TRUE);
        } else {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return TRUE;
    }
    case LVM_DELETEALLITEMS:
        state->count = 0;
        state->selected = state->focused = -1;
        state->top = 0;
        UpdateScrollBar(hwnd, *state);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETNEXTITEM:
        return NextItem(*state, int(LONG(wParam)), UINT(lParam));
    case LVM_GETITEMRECT: {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        const int row = int(LONG(wParam));
        if (!r || row < 0 || row >= state->count)
            return FALSE;
        RECT client;
        GetClientRect(hwnd, &client);
        int total = 0;
        for (const Column& c : state->columns)
            total += c.width;
        *r = RECT{0, (row - state->top) * state->rowHeight, std::max<int>(total, client.right),
                  (row - state->top + 1) * state->rowHeight};
        return TRUE;
    }
    case LVM_ENSUREVISIBLE:
        EnsureVisible(hwnd, *state, int(LONG(wParam)));
        return int(LONG(wParam)) >= 0 && int(LONG(wParam)) < state->count;
    case LVM_REDRAWITEMS:
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETTOPINDEX:
        return state->top;
    case LVM_GETCOUNTPERPAGE:
        return VisibleRows(hwnd, *state);
    case LVM_SETITEMSTATE: {
        const LVITEMW* item = reinterpret_cast<const LVITEMW*>(lParam);
        const int row = int(LONG(wParam));
        if (!item || row < -1 || row >= state->count)
            return FALSE;
        auto apply = [&](int& field, UINT bit) {
            if (!(item->stateMask & bit))
                return;
            InvalidateRow(hwnd, *state, field);
            if (item->state & bit)
                field = row; // one row at a time: setting it on all rows leaves it nowhere
            else if (row == -1 || field == row)
                field = -1;
            InvalidateRow(hwnd, *state, field);
        };
        apply(state->selected, LVIS_SELECTED);
        apply(state->focused, LVIS_FOCUSED);
        return TRUE;
    }
    case LVM_GETITEMSTATE: {
        const int row = int(LONG(wParam));
        UINT bits = 0;
        if (row >= 0 && row == state->selected)
            bits |= LVIS_SELECTED;
        if (row >= 0 && row == state->focused)
            bits |= LVIS_FOCUSED;
        return LRESULT(bits & UINT(lParam));
    }
    case LVM_INSERTCOLUMNW: {
        const LVCOLUMNW* col = reinterpret_cast<const LVCOLUMNW*>(lParam);
        if (!col)
            return -1;
        const std::size_t at = std::min<std::size_t>(wParam, state->columns.size());
        Column c;
        c.width = (col->mask & LVCF_WIDTH) ? col->cx : 0;
        c.fmt = (col->mask & LVCF_FMT) ? col->fmt : LVCFMT_LEFT;
        state->columns.insert(state->columns.begin() + std::ptrdiff_t(at), c);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(at);
    }
    case LVM_DELETECOLUMN:
        if (wParam >= state->columns.size())
            return FALSE;
        state->columns.erase(state->columns.begin() + std::ptrdiff_t(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_SETCOLUMNWIDTH:
        if (wParam >= state->columns.size())
            return FALSE;
        state->columns[wParam].width = std::max(0, int(short(LOWORD(std::uintptr_t(lParam)))));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case LVM_GETCOLUMNWIDTH:
        return wParam < state->columns.size() ? state->columns[wParam].width : 0;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = state->exStyle;
        const DWORD mask = wParam ? DWORD(wParam) : 0xFFFFFFFF;
        state->exStyle = (old & ~mask) | (DWORD(lParam) & mask);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return LRESULT(state->exStyle);
    case WM_PLAT_DESCRIBE:
        if (lParam)
            Describe(hwnd, *reinterpret_cast<std::string*>(lParam));
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace plat
