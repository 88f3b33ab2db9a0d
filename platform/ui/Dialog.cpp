#include "platform/ui/Dialog.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/MessageBox.h"
#include "platform/ui/DialogState.h"
#include "platform/ui/WindowSystem.h"

#include <algorithm>

namespace plat {

using ui::DialogState;
using ui::S;
using ui::WindowSystem;

namespace {

DialogState* StateOf(Hwnd hwnd) {
    ui::WindowRecord* w = S().Find(hwnd);
    return w ? w->dialog.get() : nullptr;
}

void RegisterDialogClass() {
    static bool done = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = &DefDlgProcW;
        wc.hbrBackground = COLOR_WINDOW + 1;
        wc.lpszClassName = kDialogClass.data();
        RegisterClassW(&wc);
        return true;
    }();
    (void)done;
}

Hfont TemplateFont(std::u16string_view face, WORD pointSize) {
    LOGFONTW lf;
    lf.lfHeight = -LONG((int(pointSize) * GetScreenProfile().dpiY + 36) / 72);
    lf.lfWeight = FW_NORMAL;
    const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), n, lf.lfFaceName);
    return CreateFontIndirectW(lf);
}

// Dialog units follow the device's own font metrics, not those of whatever
// face stands in for "System" or "Tahoma" here: the templates were drawn so
// that about 140 x 153 units fill the 240 x 268 work area at 96 dpi, and a
// wider substitute face would push controls off the screen. Base height is
// 1.4 x the point size, base width half of it, both scaled to the screen.
SIZE NominalBaseUnits(WORD pointSize) {
    const int y96 = std::max(1, (int(pointSize) * 14 + 5) / 10);
    const int x96 = std::max(1, (y96 + 1) / 2);
    const ScreenProfile& screen = GetScreenProfile();
    return SIZE{LONG((x96 * screen.dpiX + 48) / 96), LONG((y96 * screen.dpiY + 48) / 96)};
}

// The control's own style decides: the dialog itself may still be hidden.
bool CanTakeFocus(Hwnd h) {
    const LONG_PTR style = GetWindowLongW(h, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED) && (style & WS_TABSTOP);
}

Hwnd FirstTabStop(Hwnd dialog) {
    for (Hwnd c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (CanTakeFocus(c))
            return c;
    }
    return Hwnd();
}

std::vector<Hwnd> Children(Hwnd dialog) {
    std::vector<Hwnd> out;
    for (Hwnd c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

void SetDefaultFocus(Hwnd dialog) {
    const Hwnd first = FirstTabStop(dialog);
    SetFocus(first ? first : dialog);
}

} // namespace

SIZE DialogBaseUnits(std::u16string_view, WORD pointSize) {
    return NominalBaseUnits(pointSize);
}

RECT DialogUnitsToPixels(const RECT& units, SIZE base) {
    auto mx = [&](LONG v) { return LONG((std::int64_t(v) * base.cx + 2) / 4); };
    auto my = [&](LONG v) { return LONG((std::int64_t(v) * base.cy + 4) / 8); };
    return RECT{mx(units.left), my(units.top), mx(units.right), my(units.bottom)};
}

int DialogTemplateId(Hwnd dialog) {
    DialogState* d = StateOf(dialog);
    return d ? d->templateId : 0;
}

bool IsModalDialog(Hwnd dialog) {
    DialogState* d = StateOf(dialog);
    return d && d->modal;
}

Hwnd CreateDialogIndirectParamW(Hinstance instance, const DialogTemplate* t, Hwnd owner, DLGPROC proc,
                                LPARAM init) {
    if (!t) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hwnd();
    }
    RegisterDialogClass();
    const Hfont font = TemplateFont(t->faceName, t->pointSize);
    const SIZE base = NominalBaseUnits(t->pointSize);
    const RECT client = DialogUnitsToPixels(RECT{t->x, t->y, t->x + t->cx, t->y + t->cy}, base);
    // Window size from the client size and the frame the style adds.
    int frameW = 0, frameH = 0;
    if (t->style & WS_BORDER) {
        frameW += 2 * GetSystemMetrics(SM_CXBORDER);
        frameH += 2 * GetSystemMetrics(SM_CYBORDER);
    }
    if ((t->style & WS_CAPTION) == WS_CAPTION)
        frameH += GetSystemMetrics(SM_CYCAPTION);
    const int width = client.right - client.left + frameW;
    const int height = client.bottom - client.top + frameH;
    int x = client.left, y = client.top;
    const Hwnd top = owner ? GetAncestorRoot(owner) : Hwnd();
    if (t->style & DS_CENTER) {
        const RECT work = GetWorkArea();
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    } else if (top) {
        POINT p{x, y};
        ClientToScreen(top, &p);
        x = p.x;
        y = p.y;
    }
    const DWORD style = (t->style & ~(WS_VISIBLE | WS_CHILD)) | ((t->style & WS_CHILD) ? WS_CHILD : 0);
    const Hwnd dlg = CreateWindowExW(t->exStyle, kDialogClass, t->title, style, x, y, width, height, top,
                                     Hmenu(), instance, nullptr);
    if (!dlg) {
        DeleteObject(font);
        return Hwnd();
    }
    ui::WindowRecord* w = S().Find(dlg);
    w->dialog = std::make_unique<DialogState>();
    w->dialog->proc = proc;
    w->dialog->font = font;
    w->dialog->ownsFont = true;
    w->dialog->templateId = t->resourceId;
    w->dialog->baseX = base.cx;
    w->dialog->baseY = base.cy;
    if (font)
        SendMessageW(dlg, WM_SETFONT, WPARAM(font.value), FALSE);
    for (const DialogItemTemplate& item : t->items) {
        const RECT r = DialogUnitsToPixels(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, base);
        const Hwnd ctl =
            CreateWindowExW(item.exStyle, item.className, item.text, item.style | WS_CHILD, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, dlg, Hmenu(item.id), instance, nullptr);
        if (!ctl) {
            // A control that cannot be made fails the dialog.
            const DWORD error = GetLastError();
            DestroyWindow(dlg);
            SetLastError(error);
            return Hwnd();
        }
        if (font)
            SendMessageW(ctl, WM_SETFONT, WPARAM(font.value), FALSE);
    }
    const Hwnd firstTab = FirstTabStop(dlg);
    const LRESULT initResult = SendMessageW(dlg, WM_INITDIALOG, WPARAM(firstTab.value), init);
    if (!IsWindow(dlg))
        return Hwnd();
    if (initResult)
        SetDefaultFocus(dlg);
    if ((t->style & WS_VISIBLE) && IsWindow(dlg))
        ShowWindow(dlg, SW_SHOW);
    return IsWindow(dlg) ? dlg : Hwnd();
}

LONG_PTR DialogBoxIndirectParamW(Hinstance instance, const DialogTemplate* t, Hwnd owner, DLGPROC proc,
                                 LPARAM init) {
    const Hwnd top = owner ? GetAncestorRoot(owner) : Hwnd();
    const Hwnd dlg = CreateDialogIndirectParamW(instance, t, owner, proc, init);
    if (!dlg)
        return -1;
    DialogState* d = StateOf(dlg);
    d->modal = true;
    const bool ownerWasEnabled = top && IsWindowEnabled(top);
    if (ownerWasEnabled)
        EnableWindow(top, FALSE);
    if (!StateOf(dlg)->ended)
        ShowWindow(dlg, SW_SHOW);
    LONG_PTR result = IDCANCEL;
    MSG msg;
    for (;;) {
        d = StateOf(dlg);
        if (!d) {
            result = IDCANCEL;
            break;
        }
        if (d->ended) {
            result = d->result;
            break;
        }
        if (!GetMessageW(&msg, Hwnd(), 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            result = IDCANCEL;
            break;
        }
        if (!IsDialogMessageW(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (ownerWasEnabled && IsWindow(top))
        EnableWindow(top, TRUE);
    // The owner takes the activation back before the dialog goes, so that
    // it does not land on some other window.
    if (top && IsWindow(top) && GetActiveWindow() == dlg)
        SetActiveWindow(top);
    if (IsWindow(dlg))
        DestroyWindow(dlg);
    return result;
}

BOOL EndDialog(Hwnd dialog, LONG_PTR result) {
    DialogState* d = StateOf(dialog);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    d->ended = true;
    d->result = result;
    if (!d->modal)
        ShowWindow(dialog, SW_HIDE);
    else
        PostMessageW(dialog, WM_NULL, 0, 0); // wakes the loop if it is waiting
    return TRUE;
}

Hwnd GetNextDlgTabItem(Hwnd dialog, Hwnd control, BOOL previous) {
    std::vector<Hwnd> kids = Children(dialog);
    if (previous)
        std::reverse(kids.begin(), kids.end());
    auto start = std::find(kids.begin(), kids.end(), control);
    const std::size_t n = kids.size();
    const std::size_t from = start == kids.end() ? n - 1 : std::size_t(start - kids.begin());
    for (std::size_t i = 1; i <= n; ++i) {
        const Hwnd c = kids[(from + i) % n];
        if (CanTakeFocus(c))
            return c;
    }
    return control;
}

Hwnd GetNextDlgGroupItem(Hwnd dialog, Hwnd control, BOOL previous) {
    const std::vector<Hwnd> kids = Children(dialog);
    auto it = std::find(kids.begin(), kids.end(), control);
    if (it == kids.end())
        return control;
    // The group runs from a WS_GROUP control to the one before the next.
    std::size_t first = std::size_t(it - kids.begin());
    while (first > 0 && !(GetWindowLongW(kids[first], GWL_STYLE) & WS_GROUP))
        --first;
    std::size_t last = first;
    while (last + 1 < kids.size() && !(GetWindowLongW(kids[last + 1], GWL_STYLE) & WS_GROUP))
        ++last;
    const std::size_t count = last - first + 1;
    const std::size_t pos = std::size_t(it - kids.begin()) - first;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::size_t k = previous ? (pos + count - i) % count : (pos + i) % count;
        const Hwnd c = kids[first + k];
        const LONG_PTR style = GetWindowLongW(c, GWL_STYLE);
        if ((style & WS_VISIBLE) && !(style & WS_DISABLED))
            return c;
    }
    return control;
}

BOOL IsDialogMessageW(Hwnd dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog))
        return FALSE;
    if (!(msg->hwnd == dialog || IsChild(dialog, msg->hwnd)))
        return FALSE;
    const UINT m = msg->message;
    if (m == WM_KEYDOWN || m == WM_CHAR) {
        const Hwnd target = msg->hwnd;
        const LRESULT code = SendMessageW(target, WM_GETDLGCODE, msg->wParam, LPARAM(msg));
        const UINT vk = UINT(msg->wParam);
        if (!(code & DLGC_WANTALLKEYS)) {
            if (m == WM_KEYDOWN) {
                switch (vk) {
                case VK_TAB:
                    if (!(code & DLGC_WANTTAB)) {
                        const Hwnd next = GetNextDlgTabItem(dialog, target == dialog ? Hwnd() : target,
                                                            GetKeyState(VK_SHIFT) < 0);
                        if (next)
                            SetFocus(next);
                        return TRUE;
                    }
                    break;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN:
                    if (!(code & DLGC_WANTARROWS) && target != dialog) {
                        const Hwnd next = GetNextDlgGroupItem(dialog, target, vk == VK_LEFT || vk == VK_UP);
                        if (next && next != target)
                            SetFocus(next);
                        return TRUE;
                    }
                    break;
                case VK_RETURN:
                    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(WORD(IDOK), 0), 0);
                    return TRUE;
                case VK_ESCAPE:
                    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), 0), 0);
                    return TRUE;
                default:
                    break;
                }
            } else if ((vk == u'\t' && !(code & DLGC_WANTTAB)) || vk == u'\r' || vk == 0x1B) {
                return TRUE; // the key-down already acted
            }
        }
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

LRESULT DefDlgProcW(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* d = StateOf(hwnd);
    if (d && d->proc) {
        DLGPROC proc = d->proc;
        const LONG_PTR handled = proc(hwnd, message, wParam, lParam);
        d = StateOf(hwnd);
        if (handled) {
            // These answer through the procedure's return value itself.
            if (message == WM_INITDIALOG || message == WM_GETDLGCODE ||
                (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC))
                return handled;
            return d ? d->msgResult : 0;
        }
    }
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_SETFONT:
        if (d) {
            d->font = Hfont(std::uint32_t(wParam));
            d->ownsFont = false;
        }
        return 0;
    case WM_GETFONT:
        return d ? LRESULT(d->font.value) : 0;
    case WM_ACTIVATE:
        if (!d)
            break;
        if (LOWORD(wParam) == WA_INACTIVE) {
            const Hwnd f = GetFocus();
            if (f && IsChild(hwnd, f))
                d->savedFocus = f;
        } else if (d->savedFocus && IsWindow(d->savedFocus) && IsChild(hwnd, d->savedFocus) &&
                   IsWindowEnabled(d->savedFocus)) {
            SetFocus(d->savedFocus);
        } else {
            const Hwnd f = GetFocus();
            if (!(f && (f == hwnd || IsChild(hwnd, f))))
                SetDefaultFocus(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
        if (d && d->savedFocus && IsWindow(d->savedFocus) && IsChild(hwnd, d->savedFocus)) {
            SetFocus(d->savedFocus);
        } else if (const Hwnd first = FirstTabStop(hwnd)) {
            SetFocus(first);
        }
        return 0;
    case WM_CLOSE:
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), 0), 0);
        return 0;
    case WM_GETDLGCODE:
        return 0;
    case WM_NCDESTROY:
        if (d && d->ownsFont && d->font)
            DeleteObject(d->font);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace plat
