#include "platform/ui/chrome/TitleBar.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Display.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/chrome/ShellState.h"

#include <algorithm>

namespace plat {

namespace {

const COLORREF kBarTop = RGB(38, 84, 170);
const COLORREF kBarBottom = RGB(10, 38, 110);
const COLORREF kTitle = RGB(255, 255, 255);
const COLORREF kDimmed = RGB(128, 150, 196);

CTitleBar* instance = nullptr;

void FillColor(Hdc dc, const RECT& r, COLORREF color) {
    const Hbrush brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

COLORREF Mix(COLORREF a, COLORREF b, int num, int den) {
    auto ch = [&](BYTE x, BYTE y) { return BYTE(x + (int(y) - int(x)) * num / std::max(1, den)); };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)),
               ch(GetBValue(a), GetBValue(b)));
}

// A square of side `size` with a thick diagonal cross, drawn run by run.
void DrawCross(Hdc dc, const RECT& box, int thickness, COLORREF color) {
    const int size = std::min(box.right - box.left, box.bottom - box.top);
    const Hbrush brush = CreateSolidBrush(color);
    for (int i = 0; i < size; ++i) {
        const RECT a{box.left + i, box.top + i, box.left + i + thickness, box.top + i + 1};
        const RECT b{box.left + size - i - thickness, box.top + i, box.left + size - i, box.top + i + 1};
        FillRect(dc, &a, brush);
        FillRect(dc, &b, brush);
    }
    DeleteObject(brush);
}

void RegisterTitleBarClass() {
    shell::RegisterBarClass(kTitleBarClass);
}

} // namespace

CTitleBar::~CTitleBar() {
    if (boldFont)
        DeleteObject(boldFont);
}

CTitleBar* CTitleBar::Instance() {
    return instance && IsWindow(instance->m_hWnd) ? instance : nullptr;
}

CTitleBar* CTitleBar::Ensure() {
    if (CTitleBar* t = Instance())
        return t;
    if (instance) {
        // The window went without its last message (a reset window system).
        delete instance;
        instance = nullptr;
    }
    RegisterTitleBarClass();
    // Above every screen, and a tap on it leaves the screen active.
    const Hwnd hwnd =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kTitleBarClass, u"", WS_POPUP, 0, 0,
                        GetSystemMetrics(SM_CXSCREEN), TopBarHeight(), Hwnd(), Hmenu(), Hinstance(), nullptr);
    if (!hwnd)
        return nullptr;
    instance = new CTitleBar();
    instance->Attach(hwnd);
    ShowWindow(hwnd, SW_SHOWNA);
    return instance;
}

void CTitleBar::Destroy() {
    if (!instance)
        return;
    if (IsWindow(instance->m_hWnd)) {
        DestroyWindow(instance->m_hWnd); // OnFinalMessage deletes it
    } else {
        delete instance;
    }
    instance = nullptr;
}

TitleButton CTitleBar::ButtonKind(Hwnd screen) {
    if (!screen)
        return TitleButton::None;
    shell::ScreenChrome* c = shell::Find(screen);
    if (!c || !c->initialised)
        return TitleButton::None;
    return (c->initFlags & SHIDIF_DONEBUTTON) ? TitleButton::Ok : TitleButton::Close;
}

RECT CTitleBar::ButtonRect(TitleButton kind) const {
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int margin = ui::Scale(3);
    const int height = client.bottom - 2 * margin;
    const int width = kind == TitleButton::Ok ? ui::Scale(30) : height;
    return RECT{client.right - margin - width, margin, client.right - margin, margin + height};
}

Hfont CTitleBar::Font() {
    if (!boldFont) {
        LOGFONTW lf;
        lf.lfHeight = -ui::Scale(12);
        lf.lfWeight = FW_BOLD;
        const std::u16string face = u"Tahoma";
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        boldFont = CreateFontIndirectW(lf);
    }
    return boldFont ? boldFont : ui::SystemFont();
}

void CTitleBar::Paint() {
    PAINTSTRUCT ps;
    const Hdc dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    const int h = std::max<LONG>(1, client.bottom);
    for (int y = 0; y < h; ++y)
        FillColor(dc, RECT{0, y, client.right, y + 1}, Mix(kBarTop, kBarBottom, y, h - 1));

    const Hwnd screen = ShellCurrentScreen();
    const TitleButton kind = ButtonKind(screen);
    const bool live = screen && IsWindowEnabled(screen);
    const Hgdiobj oldFont = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    RECT text{ui::Scale(6), 0, client.right - ui::Scale(6), client.bottom};
    if (kind != TitleButton::None)
        text.right = ButtonRect(kind).left - ui::Scale(4);
    if (screen) {
        const std::u16string title = GetWindowTextW(screen);
        SetTextColor(dc, kTitle);
        DrawTextW(dc, title.c_str(), int(title.size()), &text,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (kind != TitleButton::None) {
        const RECT b = ButtonRect(kind);
        const COLORREF ink = live ? kTitle : kDimmed;
        const int line = ui::Scale(1);
        if (pressed) {
            FillColor(dc, b, kTitle);
        } else {
            FillColor(dc, RECT{b.left, b.top, b.right, b.top + line}, ink);
            FillColor(dc, RECT{b.left, b.bottom - line, b.right, b.bottom}, ink);
            FillColor(dc, RECT{b.left, b.top, b.left + line, b.bottom}, ink);
            FillColor(dc, RECT{b.right - line, b.top, b.right, b.bottom}, ink);
        }
        const COLORREF mark = pressed ? kBarBottom : ink;
        if (kind == TitleButton::Ok) {
            SetTextColor(dc, mark);
            RECT label = b;
            DrawTextW(dc, u"ok", 2, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        } else {
            const int inset = (b.right - b.left) / 4;
            const RECT box{b.left + inset, b.top + inset, b.right - inset, b.bottom - inset};
            DrawCross(dc, box, std::max(2, ui::Scale(2)), mark);
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(m_hWnd, &ps);
}

void CTitleBar::Press() {
    const Hwnd screen = ShellCurrentScreen();
    const TitleButton kind = ButtonKind(screen);
    if (!screen || !IsWindowEnabled(screen))
        return;
    if (kind == TitleButton::Ok) {
        PostMessageW(screen, WM_COMMAND, MAKEWPARAM(WORD(IDOK), 0), 0);
    } else if (kind == TitleButton::Close) {
        // The shell's close gesture: a z-order change to the bottom that
        // neither moves nor sizes the screen.
        RECT r;
        GetWindowRect(screen, &r);
        WINDOWPOS wp;
        wp.hwnd = screen;
        wp.hwndInsertAfter = HWND_BOTTOM;
        wp.x = r.left;
        wp.y = r.top;
        wp.cx = r.right - r.left;
        wp.cy = r.bottom - r.top;
        wp.flags = kCloseButtonFlags;
        SendMessageW(screen, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
    }
}

BOOL CTitleBar::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    result = 0;
    const POINT pt{LOWORD(LPARAM(lParam)), HIWORD(LPARAM(lParam))};
    switch (message) {
    case WM_PAINT:
        Paint();
        return TRUE;
    case WM_ERASEBKGND:
        result = 1;
        return TRUE;
    case WM_LBUTTONDOWN: {
        const TitleButton kind = ButtonKind(ShellCurrentScreen());
        if (kind != TitleButton::None && ui::Inside(ButtonRect(kind), pt)) {
            pressed = true;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return TRUE;
    }
    case WM_MOUSEMOVE:
        return TRUE;
    case WM_LBUTTONUP: {
        if (!pressed)
            return TRUE;
        pressed = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        const TitleButton kind = ButtonKind(ShellCurrentScreen());
        if (kind != TitleButton::None && ui::Inside(ButtonRect(kind), pt))
            Press();
        return TRUE;
    }
    case WM_PLAT_DESCRIBE:
        if (lParam) {
            const TitleButton kind = ButtonKind(ShellCurrentScreen());
            *reinterpret_cast<std::string*>(lParam) += std::string(",\"button\":\"") +
                                                       (kind == TitleButton::Ok      ? "ok"
                                                        : kind == TitleButton::Close ? "close"
                                                                                     : "none") +
                                                       "\"";
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void CTitleBar::OnFinalMessage(Hwnd) {
    if (instance == this)
        instance = nullptr;
    delete this;
}

namespace shell {

void EnsureTitleBar() {
    CTitleBar::Ensure();
}

void FitTitleBar() {
    if (CTitleBar* t = CTitleBar::Instance())
        SetWindowPos(t->m_hWnd, Hwnd(), 0, 0, GetSystemMetrics(SM_CXSCREEN), TopBarHeight(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// The host's window names the screen the title bar shows.
void UpdateHostTitle() {
    const Hwnd screen = ShellCurrentScreen();
    const std::u16string title = screen ? GetWindowTextW(screen) : std::u16string();
    const std::u16string& program = Resources().programName;
    const std::u16string full = title.empty()     ? program
                                : program.empty() ? title
                                                  : title + u" \u2014 " + program;
    if (full != GetHostTitle())
        SetHostTitle(full);
}

} // namespace

void ChromeChanged() {
    if (CTitleBar* t = CTitleBar::Instance())
        InvalidateRect(t->m_hWnd, nullptr, TRUE);
    UpdateHostTitle();
}

void ResetTitleBar() {
    CTitleBar::Destroy();
    SetHostTitle(u"");
}

} // namespace shell

Hwnd GetTitleBarWindow() {
    CTitleBar* t = CTitleBar::Instance();
    return t ? t->m_hWnd : Hwnd();
}

TitleButton GetTitleBarButton(RECT* screen) {
    CTitleBar* t = CTitleBar::Instance();
    const TitleButton kind = t ? CTitleBar::ButtonKind(ShellCurrentScreen()) : TitleButton::None;
    if (screen) {
        *screen = RECT{};
        if (kind != TitleButton::None) {
            const RECT r = t->ButtonRect(kind);
            POINT tl{r.left, r.top};
            ClientToScreen(t->m_hWnd, &tl);
            *screen = RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
        }
    }
    return kind;
}

} // namespace plat
