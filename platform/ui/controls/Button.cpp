#include "platform/ui/controls/Button.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/ControlData.h"

#include <string>

namespace plat {

namespace {

struct ButtonState {
    Hfont font;
    int check = 0;
    bool pressed = false; // the stylus went down on it
    bool focused = false;
};

controls::StateMap<ButtonState>& States() {
    static controls::StateMap<ButtonState> map;
    return map;
}

bool IsCheckBox(DWORD style) {
    const DWORD type = style & BS_TYPEMASK;
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX;
}

void Frame(Hdc dc, const RECT& r, COLORREF colour, int width) {
    const Hbrush brush = CreateSolidBrush(colour);
    controls::FrameEdges(dc, r, brush, width);
    DeleteObject(brush);
}

void Paint(Hwnd hwnd, const ButtonState& state) {
    controls::PaintScope paint(hwnd);
    const Hdc dc = paint.dc;
    if (!dc)
        return;
    RECT& client = paint.client;
    const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    const bool enabled = IsWindowEnabled(hwnd);
    const std::u16string text = GetWindowTextW(hwnd);
    paint.UseFont(state.font);
    SetBkMode(dc, TRANSPARENT);
    const COLORREF ink = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    const int line = std::max(1, controls::Scaled(1));
    if (IsCheckBox(style)) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        const int box = std::min<int>(controls::Scaled(12), client.bottom);
        const RECT b{0, (client.bottom - box) / 2, box, (client.bottom - box) / 2 + box};
        Frame(dc, b, ink, line);
        if (state.check) {
            // A tick of two strokes of small squares inside the frame: a
            // short one down to the knee, a steeper long one up to the top
            // right corner.
            const Hbrush brush = CreateSolidBrush(ink);
            const RECT inner{b.left + 2 * line, b.top + 2 * line, b.right - 2 * line, b.bottom - 2 * line};
            const int n = inner.right - inner.left;
            const int s = std::max(2, n / 4);
            const int knee = n / 3, low = n - s;
            auto dot = [&](int x, int y) {
                const RECT d{inner.left + x, inner.top + y, inner.left + x + s, inner.top + y + s};
                FillRect(dc, &d, brush);
            };
            for (int i = 0; i <= knee; ++i)
                dot(i, low - knee + i);
            const int run = std::max(1, n - s - knee);
            for (int j = 0; j <= low; ++j)
                dot(knee + j * run / std::max(1, low), low - j);
            DeleteObject(brush);
        }
        RECT label{box + controls::Scaled(5), 0, client.right, client.bottom};
        SetTextColor(dc, ink);
        DrawTextW(dc, text.c_str(), int(text.size()), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (state.focused) {
            RECT measure = label;
            DrawTextW(dc, text.c_str(), int(text.size()), &measure, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
            const int y =
                std::min<int>(client.bottom - line, (client.bottom + (measure.bottom - measure.top)) / 2);
            const RECT under{label.left, y, std::min(measure.right, client.right), y + line};
            const Hbrush brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
            FillRect(dc, &under, brush);
            DeleteObject(brush);
        }
    } else {
        const bool down = state.pressed;
        const Hbrush face =
            CreateSolidBrush(down ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
        FillRect(dc, &client, face);
        DeleteObject(face);
        Frame(dc, client,
              (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON || state.focused ? ink : GetSysColor(COLOR_BTNSHADOW),
              line);
        SetTextColor(dc, down ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
        RECT label = client;
        DrawTextW(dc, text.c_str(), int(text.size()), &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void Click(Hwnd hwnd) {
    ButtonState* state = States().Find(hwnd);
    if (!state)
        return;
    if ((GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        state->check = state->check ? 0 : 1;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    controls::NotifyParent(hwnd, BN_CLICKED);
}

} // namespace

LRESULT ButtonWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ButtonState* state = States().ForMessage(hwnd, message);
    switch (message) {
    case WM_PAINT:
        if (state) {
            Paint(hwnd, *state);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT:
        return controls::SetTextAndRepaint(hwnd, wParam, lParam);
    case WM_SETFONT:
        if (state)
            state->font = Hfont(std::uint32_t(wParam));
        return 0;
    case WM_GETFONT:
        return state ? LRESULT(state->font.value) : 0;
    case BM_GETCHECK:
        return state ? state->check : 0;
    case BM_SETCHECK:
        if (state && IsCheckBox(DWORD(GetWindowLongW(hwnd, GWL_STYLE)))) {
            state->check = wParam ? 1 : 0;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case BM_CLICK:
        Click(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        if (state) {
            state->pressed = true;
            SetFocus(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (state && state->pressed) {
            state->pressed = false;
            InvalidateRect(hwnd, nullptr, TRUE);
            if (controls::ClientContains(hwnd, lParam))
                Click(hwnd);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            Click(hwnd);
            return 0;
        }
        break;
    case WM_CHAR:
        if (wParam == u' ')
            return 0;
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (state) {
            state->focused = message == WM_SETFOCUS;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        break;
    case WM_GETDLGCODE: {
        const DWORD type = DWORD(GetWindowLongW(hwnd, GWL_STYLE)) & BS_TYPEMASK;
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
    }
    case WM_PLAT_DESCRIBE:
        if (state && lParam && IsCheckBox(DWORD(GetWindowLongW(hwnd, GWL_STYLE))))
            *reinterpret_cast<std::string*>(lParam) +=
                state->check ? ",\"checked\":true" : ",\"checked\":false";
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace plat
