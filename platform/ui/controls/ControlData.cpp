#include "platform/ui/controls/ControlData.h"

#include "platform/gfx/Draw.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/Unicode.h"

#include <cstdio>

namespace plat::controls {

PaintScope::PaintScope(Hwnd window) : hwnd(window) {
    dc = BeginPaint(hwnd, &ps);
    if (dc)
        GetClientRect(hwnd, &client);
}

PaintScope::~PaintScope() {
    if (!dc)
        return;
    if (fontChosen)
        SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

void PaintScope::UseFont(Hfont font) {
    const Hgdiobj old = SelectObject(dc, FontOr(font));
    if (!fontChosen)
        oldFont = old;
    fontChosen = true;
}

// Read at every call, not kept: the profile may be reloaded (tests, the
// tool's gallery) and the controls must follow it.
int Scaled(int v) {
    const int dpi = GetScreenProfile().dpiY > 0 ? GetScreenProfile().dpiY : 96;
    const int a = v < 0 ? -v : v;
    const int r = (a * dpi + 48) / 96;
    return v < 0 ? -r : r;
}

Hfont FontOr(Hfont font) {
    if (font && IsValidObject(font))
        return font;
    return Hfont(GetStockObject(DEFAULT_GUI_FONT));
}

int LineHeight(Hfont font) {
    const Hdc dc = GetDC(Hwnd());
    const Hgdiobj old = SelectObject(dc, FontOr(font));
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(Hwnd(), dc);
    return tm.tmHeight > 0 ? tm.tmHeight : Scaled(16);
}

bool ClientContains(Hwnd hwnd, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int x = LOWORD(std::uintptr_t(lParam)), y = HIWORD(std::uintptr_t(lParam));
    return x < client.right && y < client.bottom;
}

void FrameEdges(Hdc dc, const RECT& r, Hbrush brush, int width) {
    const RECT edges[4] = {{r.left, r.top, r.right, r.top + width},
                           {r.left, r.bottom - width, r.right, r.bottom},
                           {r.left, r.top, r.left + width, r.bottom},
                           {r.right - width, r.top, r.right, r.bottom}};
    for (const RECT& e : edges)
        FillRect(dc, &e, brush);
}

LRESULT SetTextAndRepaint(Hwnd hwnd, WPARAM wParam, LPARAM lParam) {
    const LRESULT r = DefWindowProcW(hwnd, WM_SETTEXT, wParam, lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return r;
}

void NotifyParent(Hwnd control, WORD code) {
    const Hwnd parent = GetParent(control);
    if (!parent)
        return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(control)), code), LPARAM(control.value));
}

void AppendJsonString(std::string& out, std::u16string_view text) {
    const std::string utf8 = Utf16ToUtf8(text);
    out += '"';
    for (const char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

void RegisterControlClass(const char16_t* name, WNDPROC proc, UINT style) {
    WNDCLASSW existing;
    if (GetClassInfoW(Hinstance(), name, &existing))
        return;
    WNDCLASSW wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(Hinstance(), IDC_ARROW);
    wc.hbrBackground = 0; // each control paints all of itself
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

std::optional<int> ListScrollTarget(Hwnd hwnd, WORD request, int top, int visible,
                                    std::optional<int> bottom) {
    switch (request) {
    case SB_LINEUP:
        return top - 1;
    case SB_LINEDOWN:
        return top + 1;
    case SB_PAGEUP:
        return top - visible;
    case SB_PAGEDOWN:
        return top + visible;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd, SB_VERT, &si);
        return si.nTrackPos;
    }
    case SB_TOP:
        return bottom ? std::optional<int>(0) : std::nullopt;
    case SB_BOTTOM:
        return bottom;
    default:
        return std::nullopt;
    }
}

} // namespace plat::controls
