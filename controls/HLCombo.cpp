#include "controls/HLCombo.h"

#include "content/Picture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/ui/controls/Static.h"
#include "resources/Bitmaps.h"
#include "resources/Ids.h"
#include "resources/StringTable.h"

#include <algorithm>

using namespace plat;

namespace {

CHLCombo::BitmapLoader& Loader() {
    static CHLCombo::BitmapLoader loader;
    return loader;
}

// When the resource is missing: a 13 x 13 arrow at 96 dpi, pointing down
// (closed) or up (open).
Hbitmap DrawArrow(int id) {
    constexpr int kSize = 13;
    const Hdc screen = GetDC(Hwnd());
    const Hbitmap bitmap = CreateCompatibleBitmap(screen, kSize, kSize);
    const Hdc dc = CreateCompatibleDC(screen);
    ReleaseDC(Hwnd(), screen);
    if (!bitmap || !dc) {
        if (dc)
            DeleteDC(dc);
        return bitmap;
    }
    const Hgdiobj old = SelectObject(dc, bitmap);
    const RECT all{0, 0, kSize, kSize};
    const Hbrush white = CreateSolidBrush(RGB(255, 255, 255));
    const Hbrush ink = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &all, white);
    for (int i = 0; i < 5; ++i) {
        const int y = UINT(id) == res::IDB_ARROW_OPEN ? 8 - i : 4 + i;
        const RECT row{2 + i, y, kSize - 2 - i, y + 1};
        FillRect(dc, &row, ink);
    }
    DeleteObject(white);
    DeleteObject(ink);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

Hbitmap LoadArrow(int id) {
    Hbitmap resource = Loader() ? Loader()(id) : res::LoadBitmap(UINT(id));
    if (!resource)
        resource = DrawArrow(id);
    if (!resource)
        return Hbitmap();
    Picture picture;
    picture.FromBitmap(resource);
    DeleteObject(resource);
    return picture.MakeDibSection();
}

RECT ScreenRectOf(Hwnd hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r;
}

} // namespace

void CHLCombo::SetBitmapLoader(BitmapLoader loader) {
    Loader() = std::move(loader);
}

CHLCombo::CHLCombo()
    : closedArrow(LoadArrow(res::IDB_ARROW_CLOSED)), openArrow(LoadArrow(res::IDB_ARROW_OPEN)) {
    BITMAP bm;
    if (closedArrow && GetObjectW(closedArrow, sizeof bm, &bm)) {
        arrowSize.cx = bm.bmWidth;
        arrowSize.cy = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    }
}

CHLCombo::~CHLCombo() {
    if (arrow && IsWindow(arrow))
        SendMessageW(arrow, STM_SETIMAGE, IMAGE_BITMAP, 0);
    if (closedArrow)
        DeleteObject(closedArrow);
    if (openArrow)
        DeleteObject(openArrow);
}

BOOL CHLCombo::Attach(Hwnd placeholder) {
    if (!CWindowImpl::Attach(placeholder))
        return FALSE;
    const std::u16string please(res::LoadString(res::IDS_CHOOSE_HERE));
    const Hwnd parent = GetParent(m_hWnd);

    RECT r = ScreenRectOf(m_hWnd);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(Hwnd(), parent, corners, 2);
    const int h = corners[1].y - corners[0].y;
    const int e = arrowSize.cy - h;
    if (e > 0) {
        corners[0].y -= e / 2;
        corners[1].y += e / 2;
        MoveWindow(m_hWnd, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                   corners[1].y - corners[0].y, TRUE);
    }

    const int sv = ScaleForScreen(3, ScreenAxis::Vertical);
    const int sh = ScaleForScreen(3, ScreenAxis::Horizontal);
    RECT client;
    GetClientRect(m_hWnd, &client);
    arrow = CreateWindowExW(0, u"STATIC", u"", res::kChooserArrowStyle, 0, sv, arrowSize.cx, arrowSize.cy,
                            m_hWnd, Hmenu(std::uint32_t(kArrowId)), Hinstance(), nullptr);
    // The caption ends with an ellipsis where a long title meets the
    // chooser's right edge.
    caption.Create(m_hWnd, RECT{arrowSize.cx + sh, std::max(0, e) / 2, client.right, client.bottom}, please,
                   res::kChooserCaptionStyle | SS_ENDELLIPSIS, kCaptionId);
    width = client.right;

    const RECT me = ScreenRectOf(m_hWnd);
    dropRect = RECT{me.left, me.top, me.right, me.top + 100};
    dropDown.Create(m_hWnd, dropRect, WS_POPUP);
    RECT dropClient;
    GetClientRect(dropDown.m_hWnd, &dropClient);
    list.Create(dropDown.m_hWnd, dropClient, res::kDropDownListStyle, kListId);
    const LRESULT ex = SendMessageW(list.m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(list.m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.pszText = u"";
    SendMessageW(list.m_hWnd, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    list.target = m_hWnd;

    SendMessageW(arrow, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(closedArrow.value));
    shadow.Create(dropDown.m_hWnd, ScaleForScreen(3, ScreenAxis::Horizontal),
                  ScaleForScreen(5, ScreenAxis::Vertical));

    SendMessageW(list.m_hWnd, LVM_SETITEMCOUNT, 1, 0);
    RECT row{};
    row.left = LVIR_BOUNDS;
    if (SendMessageW(list.m_hWnd, LVM_GETITEMRECT, 0, LPARAM(&row)))
        rowHeight = row.bottom - row.top;
    SendMessageW(list.m_hWnd, LVM_SETITEMCOUNT, 0, 0);
    return TRUE;
}

void CHLCombo::SetFont(Hfont font, BOOL redraw) {
    SendMessageW(list.m_hWnd, WM_SETFONT, WPARAM(font.value), redraw);
    LayoutDropDown();
    LOGFONTW lf;
    if (!GetObjectW(font, sizeof lf, &lf))
        return;
    // A character height (negative) says nothing of the row: keep the measured one.
    if (lf.lfHeight > 0)
        rowHeight = lf.lfHeight;
    caption.SetLabelFont(lf.lfWeight == FW_BOLD ? CHLStatic::Weight::Bold : CHLStatic::Weight::Normal,
                         lf.lfHeight - ScaleForScreen(4),
                         lf.lfUnderline ? CHLStatic::Underlined::Yes : CHLStatic::Underlined::No,
                         RGB(0, 0, 0));
}

void CHLCombo::Select(int index) {
    caption.SetText(list.GetItemText(index));
    list.SelectItem(index);
}

void CHLCombo::LayoutDropDown() {
    if (rowHeight <= 0 || !dropDown.m_hWnd)
        return;
    const RECT me = ScreenRectOf(m_hWnd);
    const int s = ScaleForScreen(3, ScreenAxis::Horizontal);
    dropRect.left = me.left + s;
    dropRect.top = me.top + (me.bottom - me.top) / 2 + 1;
    dropRect.right = me.right + arrowSize.cx + s;
    visibleRows =
        (GetSystemMetrics(SM_CYSCREEN) - dropRect.top - GetSystemMetrics(SM_CYMENU)) / rowHeight - 1;
    visibleRows = std::min(visibleRows, list.HasItems() ? list.ItemCount() : 1);
    visibleRows = std::min(visibleRows, 8);
    // A short screen below the chooser still leaves one row to choose from.
    visibleRows = std::max(visibleRows, 1);
    dropRect.bottom = dropRect.top + ScaleForScreen(9, ScreenAxis::Vertical) + (visibleRows + 1) * rowHeight;
    MoveWindow(dropDown.m_hWnd, dropRect.left, dropRect.top, dropRect.right - dropRect.left,
               dropRect.bottom - dropRect.top, TRUE);
    RECT client;
    GetClientRect(dropDown.m_hWnd, &client);
    MoveWindow(list.m_hWnd, 0, 0, client.right, client.bottom, TRUE);
    const int selection = list.GetSelection();
    list.SetPaging(true, visibleRows);
    if (selection >= 0)
        list.SelectItem(selection);
    shadow.Reposition();
}

void CHLCombo::Open() {
    // The shell's export 69 has no part here: the drop-down opens the same way.
    SendMessageW(arrow, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(openArrow.value));
    LayoutDropDown();
    const int row = int(SendMessageW(list.m_hWnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    if (row >= 0)
        SendMessageW(list.m_hWnd, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
    open = true;
    ShowWindow(dropDown.m_hWnd, SW_SHOW);
    shadow.Show(SW_SHOW);
    SetFocus(list.m_hWnd);
}

void CHLCombo::Close() {
    open = false;
    SendMessageW(arrow, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(closedArrow.value));
    shadow.Show(SW_HIDE);
    ShowWindow(dropDown.m_hWnd, SW_HIDE);
}

void CHLCombo::DropDown(bool openIt) {
    if (openIt)
        Open();
    else
        SendMessageW(arrow, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(closedArrow.value));
    if (list.GetSelection() < 0) {
        caption.SetText(res::LoadString(res::IDS_CHOOSE_HERE));
        SendMessageW(GetParent(m_hWnd), res::WM_HL_PROMPT, 0, 0);
    }
}

BOOL CHLCombo::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id != kArrowId && id != kCaptionId)
            return FALSE;
        Open();
        result = 0;
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || header->idFrom != std::uintptr_t(kListId))
            return FALSE;
        if (header->code == NM_CLICK) {
            // Only an open chooser chooses: the notice of a tap may trail
            // behind a close.
            const bool wasOpen = open;
            Close();
            if (wasOpen) {
                caption.SetText(list.GetItemText(list.GetSelection()));
                SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(hwnd)), CBN_SELCHANGE),
                             LPARAM(hwnd.value));
            }
            result = 0;
            return TRUE;
        }
        if (header->code == NM_KILLFOCUS) {
            if (open)
                Close();
            result = 0;
            return TRUE;
        }
        return FALSE;
    }
    case res::WM_HL_BACK:
        if (wParam != WPARAM(kListId))
            return FALSE;
        Close();
        SendMessageW(GetParent(hwnd), res::WM_HL_BACK, WPARAM(GetDlgCtrlID(hwnd)), LPARAM(hwnd.value));
        result = 0;
        return TRUE;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (wp && !(wp->flags & SWP_NOSIZE) && caption.m_hWnd && wp->cx != width) {
            // The caption's box keeps reaching the chooser's right edge.
            RECT r;
            GetWindowRect(caption.m_hWnd, &r);
            POINT corner{r.left, r.top};
            ScreenToClient(hwnd, &corner);
            MoveWindow(caption.m_hWnd, corner.x, corner.y, r.right - r.left + wp->cx - width,
                       r.bottom - r.top, TRUE);
            width = wp->cx;
        }
        if (wp && !(wp->flags & SWP_NOSIZE) && dropDown.m_hWnd)
            LayoutDropDown();
        return FALSE;
    }
    default:
        return FALSE;
    }
}
