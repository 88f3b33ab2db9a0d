#include "platform/ui/controls/Edit.h"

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

struct Line {
    std::size_t start = 0;
    std::size_t length = 0;
};

struct EditState {
    Hfont font;
    std::size_t caret = 0;
    std::size_t anchor = 0;
    int scrollX = 0; // single-line: pixels scrolled to the left
    int topLine = 0; // multi-line: first line shown
    std::size_t limit = 30000;
    bool focused = false;
    bool dragging = false;
    std::vector<Line> lines; // multi-line: the wrapped lines
};

controls::StateMap<EditState>& States() {
    static controls::StateMap<EditState> map;
    return map;
}

DWORD StyleOf(Hwnd hwnd) {
    return DWORD(GetWindowLongW(hwnd, GWL_STYLE));
}

int Margin() {
    return std::max(1, controls::Scaled(2));
}

// A screen context with the field's font selected, for measuring.
class MeasureDc {
public:
    explicit MeasureDc(Hfont font) : dc(GetDC(Hwnd())) { old = SelectObject(dc, controls::FontOr(font)); }
    ~MeasureDc() {
        SelectObject(dc, old);
        ReleaseDC(Hwnd(), dc);
    }
    MeasureDc(const MeasureDc&) = delete;
    MeasureDc& operator=(const MeasureDc&) = delete;
    Hdc dc;

private:
    Hgdiobj old;
};

int Width(Hdc dc, std::u16string_view text) {
    SIZE size;
    if (text.empty() || !GetTextExtentPoint32W(dc, text.data(), int(text.size()), &size))
        return 0;
    return size.cx;
}

// The character position nearest to x (pixels from the start of the text).
std::size_t PositionAt(Hdc dc, std::u16string_view text, int x) {
    if (x <= 0 || text.empty())
        return 0;
    std::vector<int> dx(text.size());
    SIZE size;
    int fit = 0;
    GetTextExtentExPointW(dc, text.data(), int(text.size()), 0x7FFFFFFF, &fit, dx.data(), &size);
    int before = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (x < (before + dx[i]) / 2)
            return i;
        before = dx[i];
    }
    return text.size();
}

std::u16string TextOf(Hwnd hwnd) {
    return GetWindowTextW(hwnd);
}

void Rewrap(Hwnd hwnd, EditState& state) {
    state.lines.clear();
    const std::u16string text = TextOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = std::max<int>(1, client.right - 2 * Margin());
    MeasureDc m(state.font);
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos)
            end = text.size();
        std::size_t paraEnd = end;
        if (paraEnd > pos && text[paraEnd - 1] == u'\r')
            --paraEnd;
        std::size_t s = pos;
        if (s == paraEnd)
            state.lines.push_back({s, 0});
        while (s < paraEnd) {
            int fit = 0;
            SIZE size;
            GetTextExtentExPointW(m.dc, text.data() + s, int(paraEnd - s), width, &fit, nullptr, &size);
            std::size_t n = std::size_t(std::max(fit, 1));
            if (s + n < paraEnd) {
                // Break after the last space that fits; a longer word is cut.
                std::size_t brk = n;
                while (brk > 0 && text[s + brk] != u' ')
                    --brk;
                if (brk > 0)
                    n = brk;
            }
            state.lines.push_back({s, n});
            s += n;
            while (s < paraEnd && text[s] == u' ')
                ++s;
        }
        pos = end + 1;
    }
    if (state.lines.empty())
        state.lines.push_back({0, 0});
}

int VisibleLines(Hwnd hwnd, const EditState& state) {
    RECT client;
    GetClientRect(hwnd, &client);
    return std::max(1, int(client.bottom - 2 * Margin()) / controls::LineHeight(state.font));
}

void UpdateScrollBar(Hwnd hwnd, EditState& state) {
    const int visible = VisibleLines(hwnd, state);
    const int maxTop = std::max(0, int(state.lines.size()) - visible);
    state.topLine = std::clamp(state.topLine, 0, maxTop);
    if (!(StyleOf(hwnd) & WS_VSCROLL))
        return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = int(state.lines.size()) - 1;
    si.nPage = UINT(visible);
    si.nPos = state.topLine;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void ScrollCaretIntoView(Hwnd hwnd, EditState& state) {
    if (StyleOf(hwnd) & ES_MULTILINE)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = std::max<int>(1, client.right - 2 * Margin());
    const std::u16string text = TextOf(hwnd);
    MeasureDc m(state.font);
    const int x = Width(m.dc, std::u16string_view(text).substr(0, state.caret));
    if (x < state.scrollX)
        state.scrollX = std::max(0, x - width / 4);
    else if (x > state.scrollX + width - 1)
        state.scrollX = x - width + 1 + width / 4;
    const int total = Width(m.dc, text);
    state.scrollX = std::clamp(state.scrollX, 0, std::max(0, total - width + 1));
}

void Changed(Hwnd hwnd, EditState& state) {
    if (StyleOf(hwnd) & ES_MULTILINE) {
        Rewrap(hwnd, state);
        UpdateScrollBar(hwnd, state);
    }
    ScrollCaretIntoView(hwnd, state);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void SetTextKeepingState(Hwnd hwnd, const std::u16string& text) {
    DefWindowProcW(hwnd, WM_SETTEXT, 0, LPARAM(text.c_str()));
}

void ReplaceSelection(Hwnd hwnd, EditState& state, std::u16string_view with) {
    std::u16string text = TextOf(hwnd);
    const std::size_t a = std::min({state.anchor, state.caret, text.size()});
    const std::size_t b = std::min(std::max(state.anchor, state.caret), text.size());
    std::u16string insert(with);
    const std::size_t room = state.limit > text.size() - (b - a) ? state.limit - (text.size() - (b - a)) : 0;
    if (insert.size() > room)
        insert.resize(room);
    text.replace(a, b - a, insert);
    SetTextKeepingState(hwnd, text);
    state.caret = state.anchor = a + insert.size();
    Changed(hwnd, state);
    controls::NotifyParent(hwnd, EN_CHANGE);
}

bool Accepts(Hwnd hwnd, const EditState& state, char16_t ch) {
    const DWORD style = StyleOf(hwnd);
    if (style & ES_READONLY)
        return false;
    if (ch == u'\r' || ch == u'\n')
        return (style & ES_MULTILINE) && (style & ES_WANTRETURN);
    if (ch < 0x20 || ch == 0x7F)
        return false;
    if (style & ES_NUMBER) {
        if (ch >= u'0' && ch <= u'9')
            return true;
        // A minus sign only in front, and only one.
        const std::u16string text = TextOf(hwnd);
        return ch == u'-' && std::min(state.anchor, state.caret) == 0 &&
               text.find(u'-') == std::u16string::npos;
    }
    return true;
}

void Erase(Hwnd hwnd, EditState& state, bool forward) {
    if (StyleOf(hwnd) & ES_READONLY)
        return;
    const std::size_t size = TextOf(hwnd).size();
    if (state.anchor == state.caret) {
        if (forward) {
            if (state.caret >= size)
                return;
            state.anchor = state.caret + 1;
        } else {
            if (state.caret == 0)
                return;
            state.anchor = state.caret - 1;
        }
    }
    ReplaceSelection(hwnd, state, u"");
}

void MoveCaret(Hwnd hwnd, EditState& state, std::size_t to, bool extend) {
    state.caret = std::min(to, TextOf(hwnd).size());
    if (!extend)
        state.anchor = state.caret;
    ScrollCaretIntoView(hwnd, state);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void ScrollLines(Hwnd hwnd, EditState& state, int delta) {
    state.topLine += delta;
    UpdateScrollBar(hwnd, state);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void PaintSingle(Hwnd hwnd, EditState& state, Hdc dc, const RECT& client) {
    const std::u16string text = TextOf(hwnd);
    const int h = controls::LineHeight(state.font);
    const int y = std::max(0, int(client.bottom - h) / 2);
    const int x0 = Margin() - state.scrollX;
    const std::size_t a = std::min({state.anchor, state.caret, text.size()});
    const std::size_t b = std::min(std::max(state.anchor, state.caret), text.size());
    IntersectClipRect(dc, Margin() / 2, 0, client.right - Margin() / 2, client.bottom);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(hwnd) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    ExtTextOutW(dc, x0, y, 0, nullptr, text.c_str(), UINT(text.size()), nullptr);
    if (a < b && state.focused) {
        const int xa = x0 + Width(dc, std::u16string_view(text).substr(0, a));
        const int xb = x0 + Width(dc, std::u16string_view(text).substr(0, b));
        const RECT sel{xa, y, xb, y + h};
        FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        ExtTextOutW(dc, xa, y, 0, nullptr, text.c_str() + a, UINT(b - a), nullptr);
    }
    if (state.focused && !(StyleOf(hwnd) & ES_READONLY)) {
        const int xc = x0 + Width(dc, std::u16string_view(text).substr(0, state.caret));
        const RECT caret{xc, y, xc + std::max(1, controls::Scaled(1)), y + h};
        FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
}

void PaintMulti(Hwnd hwnd, EditState& state, Hdc dc) {
    const std::u16string text = TextOf(hwnd);
    const int h = controls::LineHeight(state.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(hwnd) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
    // Whole lines only, as the scroll bar counts them.
    const std::size_t end = std::size_t(std::max(0, state.topLine) + VisibleLines(hwnd, state));
    int y = Margin();
    for (std::size_t i = std::size_t(std::max(0, state.topLine)); i < state.lines.size() && i < end;
         ++i, y += h) {
        const Line& l = state.lines[i];
        if (l.start + l.length <= text.size())
            ExtTextOutW(dc, Margin(), y, 0, nullptr, text.c_str() + l.start, UINT(l.length), nullptr);
    }
}

void Paint(Hwnd hwnd, EditState& state) {
    controls::PaintScope paint(hwnd);
    const Hdc dc = paint.dc;
    if (!dc)
        return;
    RECT& client = paint.client;
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    paint.UseFont(state.font);
    if (StyleOf(hwnd) & ES_MULTILINE)
        PaintMulti(hwnd, state, dc);
    else
        PaintSingle(hwnd, state, dc, client);
}

std::size_t HitPosition(Hwnd hwnd, EditState& state, LPARAM lParam) {
    const int x = short(LOWORD(std::uintptr_t(lParam)));
    const std::u16string text = TextOf(hwnd);
    MeasureDc m(state.font);
    return PositionAt(m.dc, text, x - Margin() + state.scrollX);
}

LRESULT OnKeyDown(Hwnd hwnd, EditState& state, WPARAM vk, LPARAM lParam) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool multi = StyleOf(hwnd) & ES_MULTILINE;
    const std::size_t size = TextOf(hwnd).size();
    switch (vk) {
    case VK_LEFT:
        if (multi)
            return 0;
        if (!shift && state.anchor != state.caret)
            MoveCaret(hwnd, state, std::min(state.anchor, state.caret), false);
        else
            MoveCaret(hwnd, state, state.caret > 0 ? state.caret - 1 : 0, shift);
        return 0;
    case VK_RIGHT:
        if (multi)
            return 0;
        if (!shift && state.anchor != state.caret)
            MoveCaret(hwnd, state, std::max(state.anchor, state.caret), false);
        else
            MoveCaret(hwnd, state, state.caret + 1, shift);
        return 0;
    case VK_HOME:
        if (multi)
            ScrollLines(hwnd, state, -state.topLine);
        else
            MoveCaret(hwnd, state, 0, shift);
        return 0;
    case VK_END:
        if (multi)
            ScrollLines(hwnd, state, int(state.lines.size()));
        else
            MoveCaret(hwnd, state, size, shift);
        return 0;
    case VK_UP:
    case VK_DOWN:
        if (multi)
            ScrollLines(hwnd, state, vk == VK_UP ? -1 : 1);
        return 0;
    case VK_PRIOR:
    case VK_NEXT:
        if (multi)
            ScrollLines(hwnd, state, (vk == VK_PRIOR ? -1 : 1) * std::max(1, VisibleLines(hwnd, state) - 1));
        return 0;
    case VK_DELETE:
        Erase(hwnd, state, true);
        return 0;
    case VK_BACK:
        // Without a character to follow, the key itself erases.
        if (lParam & KF_NOTRANSLATE)
            Erase(hwnd, state, false);
        return 0;
    default:
        return 0;
    }
}

} // namespace

LRESULT EditWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    EditState* state = States().ForMessage(hwnd, message);
    if (!state)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        if (StyleOf(hwnd) & ES_MULTILINE) {
            Rewrap(hwnd, *state);
            UpdateScrollBar(hwnd, *state);
        }
        break;
    case WM_PAINT:
        Paint(hwnd, *state);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
        state->caret = state->anchor = 0;
        state->scrollX = 0;
        state->topLine = 0;
        Changed(hwnd, *state);
        return r;
    }
    case WM_SIZE:
        Changed(hwnd, *state);
        break;
    case WM_SETFONT:
        state->font = Hfont(std::uint32_t(wParam));
        Changed(hwnd, *state);
        return 0;
    case WM_GETFONT:
        return LRESULT(state->font.value);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        state->focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_KEYDOWN:
        return OnKeyDown(hwnd, *state, wParam, lParam);
    case WM_CHAR: {
        const char16_t ch = char16_t(wParam);
        if (ch == 0x08)
            Erase(hwnd, *state, false);
        else if (Accepts(hwnd, *state, ch))
            ReplaceSelection(hwnd, *state,
                             ch == u'\r' ? std::u16string_view(u"\r\n") : std::u16string_view(&ch, 1));
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        state = States().Find(hwnd);
        if (state && !(StyleOf(hwnd) & ES_MULTILINE)) {
            MoveCaret(hwnd, *state, HitPosition(hwnd, *state, lParam), GetKeyState(VK_SHIFT) < 0);
            state->dragging = true;
            SetCapture(hwnd);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (state->dragging)
            MoveCaret(hwnd, *state, HitPosition(hwnd, *state, lParam), true);
        return 0;
    case WM_LBUTTONUP:
        if (state->dragging) {
            state->dragging = false;
            ReleaseCapture();
        }
        return 0;
    case WM_VSCROLL: {
        const int visible = VisibleLines(hwnd, *state);
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            ScrollLines(hwnd, *state, -1);
            break;
        case SB_LINEDOWN:
            ScrollLines(hwnd, *state, 1);
            break;
        case SB_PAGEUP:
            ScrollLines(hwnd, *state, -visible);
            break;
        case SB_PAGEDOWN:
            ScrollLines(hwnd, *state, visible);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            ScrollLines(hwnd, *state, short(HIWORD(wParam)) - state->topLine);
            break;
        case SB_TOP:
            ScrollLines(hwnd, *state, -state->topLine);
            break;
        case SB_BOTTOM:
            ScrollLines(hwnd, *state, int(state->lines.size()));
            break;
        default:
            break;
        }
        return 0;
    }
    case EM_GETSEL: {
        const DWORD a = DWORD(std::min(state->anchor, state->caret));
        const DWORD b = DWORD(std::max(state->anchor, state->caret));
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = b;
        return LRESULT(MAKELONG(WORD(std::min<DWORD>(a, 0xFFFF)), WORD(std::min<DWORD>(b, 0xFFFF))));
    }
    case EM_SETSEL: {
        const std::size_t size = TextOf(hwnd).size();
        const LONG start = LONG(wParam), end = LONG(lParam);
        if (start < 0) {
            state->anchor = state->caret; // no selection, caret kept
        } else {
            state->anchor = std::min<std::size_t>(std::size_t(start), size);
            state->caret = end < 0 ? size : std::min<std::size_t>(std::size_t(end), size);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_SCROLLCARET:
        ScrollCaretIntoView(hwnd, *state);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_REPLACESEL:
        if (lParam)
            ReplaceSelection(hwnd, *state, reinterpret_cast<const char16_t*>(lParam));
        return 0;
    case EM_LIMITTEXT:
        state->limit = wParam ? std::size_t(wParam) : std::size_t(0x7FFFFFFE);
        return 0;
    case EM_SETREADONLY:
        SetWindowLongW(hwnd, GWL_STYLE,
                       wParam ? (StyleOf(hwnd) | ES_READONLY) : (StyleOf(hwnd) & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_GETLINECOUNT:
        return (StyleOf(hwnd) & ES_MULTILINE) ? LRESULT(state->lines.size()) : 1;
    case EM_GETFIRSTVISIBLELINE:
        return state->topLine;
    case EM_LINESCROLL:
        ScrollLines(hwnd, *state, int(lParam));
        return TRUE;
    case WM_PLAT_DESCRIBE:
        if (lParam) {
            std::string& out = *reinterpret_cast<std::string*>(lParam);
            out += ",\"caret\":" + std::to_string(state->caret);
            if (StyleOf(hwnd) & ES_MULTILINE)
                out += ",\"lines\":" + std::to_string(state->lines.size()) +
                       ",\"topLine\":" + std::to_string(state->topLine);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace plat
