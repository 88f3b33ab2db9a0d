#include "platform/ui/MessageBoxWindow.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plat {

namespace {

struct BoxState {
    std::u16string text;
    std::u16string caption;
    UINT flags = 0;
    std::vector<int> buttons;
    std::vector<RECT> buttonRects; // client coordinates
    RECT textRect;
    int hot = 0;
    int answer = 0;
};
BoxState* box = nullptr;

const char16_t* ButtonText(int id) {
    switch (id) {
    case IDOK:
        return u"OK";
    case IDCANCEL:
        return u"Cancel";
    case IDABORT:
        return u"Abort";
    case IDRETRY:
        return u"Retry";
    case IDIGNORE:
        return u"Ignore";
    case IDYES:
        return u"Yes";
    case IDNO:
        return u"No";
    default:
        return u"?";
    }
}

int EscapeAnswer(const std::vector<int>& buttons) {
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
        return IDCANCEL;
    if (std::find(buttons.begin(), buttons.end(), IDNO) != buttons.end())
        return IDNO;
    return buttons.size() == 1 ? buttons.front() : 0;
}

void DrawIcon(Hdc dc, const RECT& r, UINT icon) {
    if (!icon)
        return;
    const COLORREF color = icon == MB_ICONSTOP          ? RGB(200, 30, 30)
                           : icon == MB_ICONEXCLAMATION ? RGB(230, 170, 0)
                                                        : RGB(16, 92, 180);
    const Hbrush brush = CreateSolidBrush(color);
    // A filled disc, row by row.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2, rad = (r.right - r.left) / 2;
    for (int y = -rad; y < rad; ++y) {
        int half = 0;
        while ((half + 1) * (half + 1) + y * y <= rad * rad)
            ++half;
        const RECT line{cx - half, cy + y, cx + half, cy + y + 1};
        FillRect(dc, &line, brush);
    }
    DeleteObject(brush);
    const char16_t* glyph = icon == MB_ICONSTOP          ? u"X"
                            : icon == MB_ICONQUESTION    ? u"?"
                            : icon == MB_ICONEXCLAMATION ? u"!"
                                                         : u"i";
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    RECT t = r;
    DrawTextW(dc, glyph, 1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void Paint(Hwnd hwnd) {
    PAINTSTRUCT ps;
    const Hdc dc = BeginPaint(hwnd, &ps);
    if (!dc || !box)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const Hgdiobj old = SelectObject(dc, ui::SystemFont());
    const int iconSize = ui::Scale(24);
    DrawIcon(dc, RECT{ui::Scale(8), ui::Scale(8), ui::Scale(8) + iconSize, ui::Scale(8) + iconSize},
             box->flags & MB_ICONMASK);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT text = box->textRect;
    DrawTextW(dc, box->text.c_str(), int(box->text.size()), &text, DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    for (std::size_t i = 0; i < box->buttons.size(); ++i) {
        RECT r = box->buttonRects[i];
        const bool hot = int(i) == box->hot;
        FillRect(dc, &r, GetSysColorBrush(hot ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
        DrawTextW(dc, ButtonText(box->buttons[i]), -1, &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

LRESULT BoxProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!box)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_KEYDOWN: {
        const int n = int(box->buttons.size());
        switch (wParam) {
        case VK_LEFT:
        case VK_UP:
            box->hot = (box->hot + n - 1) % n;
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        case VK_RIGHT:
        case VK_DOWN:
        case VK_TAB:
            box->hot = (box->hot + 1) % n;
            InvalidateRect(hwnd, nullptr, TRUE);
            break;
        case VK_RETURN:
        case VK_SPACE:
            box->answer = box->buttons[std::size_t(box->hot)];
            break;
        case VK_ESCAPE:
            box->answer = EscapeAnswer(box->buttons);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        const POINT p{LONG(LOWORD(WPARAM(lParam))), LONG(HIWORD(WPARAM(lParam)))};
        for (std::size_t i = 0; i < box->buttonRects.size(); ++i) {
            if (ui::Inside(box->buttonRects[i], p))
                box->answer = box->buttons[i];
        }
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

std::vector<int> MessageBoxButtons(UINT flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int ShowModalMessageBox(const MessageBoxRequest& request) {
    if (box)
        return PrintMessageBox(request); // one box at a time
    static bool registered = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = &BoxProc;
        wc.lpszClassName = u"QuilloraMessageBox";
        RegisterClassW(&wc);
        return true;
    }();
    (void)registered;
    BoxState state;
    state.text = std::u16string(request.text);
    state.caption = std::u16string(request.caption);
    state.flags = request.flags;
    state.buttons = MessageBoxButtons(request.flags);
    const UINT def = (request.flags & MB_DEFMASK) >> 8;
    state.hot = int(std::min<std::size_t>(def, state.buttons.size() - 1));

    // Layout: the screen's width less a margin; text wrapped beside the icon.
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int width = screenW - ui::Scale(16);
    const int pad = ui::Scale(8);
    const int textLeft = pad + ((request.flags & MB_ICONMASK) ? ui::Scale(32) : 0);
    RECT measure{textLeft, pad, width - pad, pad};
    const Hdc dc = GetDC(Hwnd());
    const Hgdiobj old = SelectObject(dc, ui::SystemFont());
    DrawTextW(dc, state.text.c_str(), int(state.text.size()), &measure,
              DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_CALCRECT);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(Hwnd(), dc);
    measure.right = width - pad;
    state.textRect = measure;
    const int buttonH = tm.tmHeight + ui::Scale(10);
    const int buttonW = ui::Scale(60);
    const int buttonsTop = std::max<int>(measure.bottom, pad + ui::Scale(24)) + pad;
    const int n = int(state.buttons.size());
    const int gap = ui::Scale(6);
    int x = (width - (n * buttonW + (n - 1) * gap)) / 2;
    for (int i = 0; i < n; ++i, x += buttonW + gap)
        state.buttonRects.push_back(RECT{x, buttonsTop, x + buttonW, buttonsTop + buttonH});
    const int clientH = buttonsTop + buttonH + pad;
    const int frame = 2 * GetSystemMetrics(SM_CXBORDER);
    const int height = clientH + frame + GetSystemMetrics(SM_CYCAPTION);
    const RECT work = GetWorkArea();
    const int left = (screenW - width - frame) / 2;
    const int top = std::max<int>(work.top, work.top + (work.bottom - work.top - height) / 2);

    const Hwnd owner = request.owner && IsWindow(request.owner) ? GetAncestorRoot(request.owner) : Hwnd();
    const Hwnd hwnd = CreateWindowExW(0, u"QuilloraMessageBox", state.caption, WS_POPUP | WS_CAPTION, left,
                                      top, width + frame, height, owner, Hmenu(), Hinstance(), nullptr);
    if (!hwnd)
        return PrintMessageBox(request);
    box = &state;
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetFocus(hwnd);
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    while (!state.answer && IsWindow(hwnd)) {
        if (!GetMessageW(&msg, Hwnd(), 0, 0)) {
            quit = true;
            quitCode = int(msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    box = nullptr;
    if (ownerEnabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner))
        SetActiveWindow(owner);
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (quit) {
        PostQuitMessage(quitCode);
        return EscapeAnswer(state.buttons) ? EscapeAnswer(state.buttons) : state.buttons.front();
    }
    return state.answer;
}

void UseModalMessageBoxes() {
    SetMessageBoxPresenter(&ShowModalMessageBox);
}

} // namespace plat
