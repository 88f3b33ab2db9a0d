#include "controls/HLStatic.h"

#include "content/FontTable.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/TextOut.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/Static.h"
#include "resources/Ids.h"

#include <algorithm>

using namespace plat;

CHLStatic::CHLStatic() {
    const char16_t face[] = u"system";
    std::copy(std::begin(face), std::end(face), logfont.lfFaceName);
}

CHLStatic::~CHLStatic() {
    if (font)
        DeleteObject(font);
}

Hwnd CHLStatic::Create(Hwnd parent, const RECT& rect, std::u16string_view text, DWORD style, int id) {
    return CWindowImpl::Create(u"STATIC", parent, rect, text, style ? style : res::kChildStyle, 0, id);
}

void CHLStatic::SetText(std::u16string_view text) {
    SetWindowTextW(m_hWnd, text);
    AutoSize();
}

void CHLStatic::SetLabelFont(Weight weight, int extraHeight, Underlined underline, COLORREF c) {
    if (font)
        DeleteObject(font);
    logfont =
        LabelFontDescription(weight == Weight::Bold ? LabelWeight::Bold : LabelWeight::Normal, extraHeight,
                             underline == Underlined::Yes ? Underline::Yes : Underline::No);
    font = CreateFontIndirectW(logfont);
    colour = c;
    AutoSize();
}

void CHLStatic::AutoSize() {
    const DWORD style = DWORD(GetWindowLongW(m_hWnd, GWL_STYLE));
    if (!autoSize || (style & SS_CENTER) || !IsWindow(m_hWnd))
        return;
    const std::u16string text = GetWindowTextW(m_hWnd);
    const Hdc dc = GetDC(m_hWnd);
    const Hdc measure = dc ? dc : GetDC(Hwnd());
    const Hgdiobj old = font ? SelectObject(measure, font) : Hgdiobj();
    const SIZE size = MeasureText(measure, text.c_str(), int(text.size()));
    if (old)
        SelectObject(measure, old);
    ReleaseDC(dc ? m_hWnd : Hwnd(), measure);
    RECT r;
    GetWindowRect(m_hWnd, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(Hwnd(), GetParent(m_hWnd), corners, 2);
    r = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    if (boxWidth < 0)
        boxWidth = r.right - r.left;
    const int width = std::min(int(size.cx) + 1, boxWidth);
    if (style & SS_RIGHT)
        r.left = r.right - width;
    else
        r.right = r.left + width;
    fittedWidth = width;
    fitting = true;
    MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    fitting = false;
}

// A move from outside that changes the width changes the box by as much.
void CHLStatic::Resized(int width) {
    if (fitting || boxWidth < 0 || width == fittedWidth)
        return;
    boxWidth = std::max(0, boxWidth + width - fittedWidth);
    fittedWidth = width;
    AutoSize();
}

void CHLStatic::FitHeight() {
    if (!IsWindow(m_hWnd))
        return;
    const std::u16string text = GetWindowTextW(m_hWnd);
    const Hdc dc = GetDC(m_hWnd);
    if (!dc)
        return;
    const Hgdiobj old = font ? SelectObject(dc, font) : Hgdiobj();
    const SIZE size =
        MeasureText(dc, text.empty() ? u" " : text.c_str(), text.empty() ? 1 : int(text.size()));
    if (old)
        SelectObject(dc, old);
    ReleaseDC(m_hWnd, dc);
    RECT r;
    GetWindowRect(m_hWnd, &r);
    if (r.bottom - r.top >= size.cy)
        return;
    POINT corner{r.left, r.top};
    ScreenToClient(GetParent(m_hWnd), &corner);
    MoveWindow(m_hWnd, corner.x, corner.y, r.right - r.left, size.cy, TRUE);
}

void CHLStatic::Paint(Hwnd hwnd) {
    PAINTSTRUCT ps;
    const Hdc dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    char16_t text[512] = {};
    const int length = GetWindowTextW(hwnd, text, 512);
    const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    UINT format = 0;
    if (style & SS_CENTER)
        format = DT_CENTER;
    else if (style & SS_RIGHT)
        format = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    if (!(style & 0x0C))
        format |= DT_WORDBREAK;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (style & SS_ENDELLIPSIS)
        format |= DT_END_ELLIPSIS;
    format |= DT_NOCLIP;
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_STATIC));
    const Hgdiobj old = font ? SelectObject(dc, font) : Hgdiobj();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, text, length, &client, format);
    if (old)
        SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

BOOL CHLStatic::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result) {
    if (message == WM_WINDOWPOSCHANGED) {
        const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (wp && !(wp->flags & SWP_NOSIZE))
            Resized(wp->cx);
        return FALSE;
    }
    if (message != WM_PAINT)
        return FALSE;
    Paint(hwnd);
    result = 0;
    return TRUE;
}
