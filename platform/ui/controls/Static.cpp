#include "platform/ui/controls/Static.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/ControlData.h"

namespace plat {

namespace {

struct StaticState {
    Hfont font;
    Hbitmap bitmap; // not owned: the one who set it deletes it
};

controls::StateMap<StaticState>& States() {
    static controls::StateMap<StaticState> map;
    return map;
}

UINT TextFormat(DWORD style) {
    UINT format = DT_NOCLIP;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        format |= DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format |= DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_LEFTNOWORDWRAP:
        break;
    default:
        format |= DT_WORDBREAK;
        break;
    }
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (style & SS_ENDELLIPSIS)
        format |= DT_END_ELLIPSIS;
    return format;
}

void PaintBitmap(Hdc dc, const RECT& client, Hbitmap bitmap, DWORD style) {
    BITMAP bm;
    if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm))
        return;
    const int w = bm.bmWidth;
    const int h = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    int x = 0, y = 0;
    if (style & SS_CENTERIMAGE) {
        x = (client.right - w) / 2;
        y = (client.bottom - h) / 2;
    }
    const Hdc mem = CreateCompatibleDC(dc);
    if (!mem)
        return;
    const Hgdiobj old = SelectObject(mem, bitmap);
    if (old)
        BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void Paint(Hwnd hwnd, const StaticState& state) {
    controls::PaintScope paint(hwnd);
    const Hdc dc = paint.dc;
    if (!dc)
        return;
    RECT& client = paint.client;
    const DWORD style = DWORD(GetWindowLongW(hwnd, GWL_STYLE));
    FillRect(dc, &client, GetSysColorBrush(COLOR_STATIC));
    if ((style & SS_TYPEMASK) == SS_BITMAP) {
        PaintBitmap(dc, client, state.bitmap, style);
    } else {
        const std::u16string text = GetWindowTextW(hwnd);
        paint.UseFont(state.font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, IsWindowEnabled(hwnd) ? GetSysColor(COLOR_WINDOWTEXT) : GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, text.c_str(), int(text.size()), &client, TextFormat(style));
    }
}

} // namespace

LRESULT StaticWndProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    StaticState* state = States().ForMessage(hwnd, message);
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
        if (state) {
            state->font = Hfont(std::uint32_t(wParam));
            if (LOWORD(std::uintptr_t(lParam)))
                InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return state ? LRESULT(state->font.value) : 0;
    case STM_SETIMAGE: {
        if (!state || wParam != IMAGE_BITMAP)
            return 0;
        const Hbitmap previous = state->bitmap;
        state->bitmap = Hbitmap(std::uint32_t(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(previous.value);
    }
    case STM_GETIMAGE:
        return state && wParam == IMAGE_BITMAP ? LRESULT(state->bitmap.value) : 0;
    case WM_LBUTTONDOWN:
        return 0;
    case WM_LBUTTONUP:
        if ((GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) && controls::ClientContains(hwnd, lParam))
            controls::NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_GETDLGCODE:
        return 0x0100; // DLGC_STATIC
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace plat
