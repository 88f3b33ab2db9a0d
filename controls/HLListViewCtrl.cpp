#include "controls/HLListViewCtrl.h"

#include "platform/gfx/ScaleForScreen.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Paint.h"
#include "resources/Ids.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

using namespace plat;

namespace {

CHLListViewCtrl::TitleSource& Titles() {
    static CHLListViewCtrl::TitleSource source;
    return source;
}

// Posted notifications point at records that must stay valid until the
// receiver has handled them. They come from a ring shared by every list, so
// that neither a second key before the first is handled nor the list's own
// end can change a record still waiting in the queue.
NMLISTVIEW* NextRecord() {
    static std::array<NMLISTVIEW, 64> ring;
    static std::size_t next = 0;
    NMLISTVIEW* r = &ring[next];
    next = (next + 1) % ring.size();
    *r = NMLISTVIEW{};
    return r;
}

class SectionLock {
public:
    explicit SectionLock(CRITICAL_SECTION* s) : section(s) {
        if (section)
            EnterCriticalSection(section);
    }
    ~SectionLock() {
        if (section)
            LeaveCriticalSection(section);
    }
    SectionLock(const SectionLock&) = delete;
    SectionLock& operator=(const SectionLock&) = delete;

private:
    CRITICAL_SECTION* section;
};

} // namespace

void CHLListViewCtrl::SetTitleSource(TitleSource source) {
    Titles() = std::move(source);
}

CHLListViewCtrl::~CHLListViewCtrl() = default;

Hwnd CHLListViewCtrl::Create(Hwnd parent, const RECT& rect, DWORD style, int id) {
    return CWindowImpl::Create(u"SysListView32", parent, rect, u"", style ? style : res::kChildStyle, 0, id);
}

int CHLListViewCtrl::ItemCount() {
    SectionLock guard(lock);
    return items ? int(std::min<std::size_t>(items->size(), 0x7FFFFFFF)) : 0;
}

int CHLListViewCtrl::RowsOfPage(int p) {
    const int n = ItemCount();
    if (!paging)
        return n;
    const long long m = (long long)n - (long long)p * pageSize;
    if (m <= 0)
        return 0;
    return m <= pageSize + 1 ? int(m) : pageSize + 1;
}

Hwnd CHLListViewCtrl::Receiver() {
    return target ? target : GetParent(m_hWnd);
}

void CHLListViewCtrl::SetPaging(bool on, int size) {
    // Only a change inserts or removes the number column, so that a caller
    // may set the page size again without adding columns.
    if (on && !paging) {
        LVCOLUMNW column;
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = LVCFMT_LEFT;
        column.cx = 12;
        column.pszText = u"";
        SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    } else if (!on && paging) {
        SendMessageW(m_hWnd, LVM_DELETECOLUMN, 0, 0);
    }
    paging = on;
    pageSize = std::max(1, size); // a page holds at least one item
    ShowPage(0);
}

void CHLListViewCtrl::SetItems(std::vector<std::uint32_t>* newItems, CRITICAL_SECTION* newLock) {
    items = newItems;
    lock = newLock;
    SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    if (paging) {
        ShowPage(0);
    } else {
        SendMessageW(m_hWnd, LVM_SETITEMCOUNT, WPARAM(ItemCount()), 0);
        InvalidateRect(m_hWnd, nullptr, TRUE);
        FitColumns();
    }
}

void CHLListViewCtrl::ShowPage(int p) {
    page = std::max(0, p);
    SendMessageW(m_hWnd, LVM_SETITEMCOUNT, WPARAM(RowsOfPage(page)), 0);
    InvalidateRect(m_hWnd, nullptr, TRUE);
    FitColumns();
}

int CHLListViewCtrl::SelectedRow() {
    return int(SendMessageW(m_hWnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

int CHLListViewCtrl::GetSelection() {
    const int row = SelectedRow();
    if (row < 0)
        return -1;
    return paging ? row + page * pageSize : row;
}

void CHLListViewCtrl::SelectItem(int index) {
    if (index < 0)
        return;
    int row = index;
    if (paging) {
        ShowPage(index / pageSize);
        row = index % pageSize;
    }
    LVITEMW item;
    item.mask = LVIF_STATE;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (SendMessageW(m_hWnd, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item)))
        SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
}

void CHLListViewCtrl::ItemCountChanged() {
    if (!countChangePending.exchange(true))
        if (!PostMessageW(m_hWnd, kCountChangedMessage, 0, 0))
            countChangePending = false;
}

void CHLListViewCtrl::ApplyCountChange() {
    countChangePending = false;
    const int rows = RowsOfPage(page);
    if (rows != int(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0)))
        SendMessageW(m_hWnd, LVM_SETITEMCOUNT, WPARAM(rows), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
}

std::u16string CHLListViewCtrl::GetItemText(int index) {
    std::uint32_t record = 0;
    {
        SectionLock guard(lock);
        // A stale selection beyond the array is not read.
        if (!items || index < 0 || std::size_t(index) >= items->size())
            return {};
        record = (*items)[std::size_t(index)];
    }
    return Titles() ? Titles()(record) : std::u16string();
}

void CHLListViewCtrl::FitColumns() {
    RECT client;
    if (!GetClientRect(m_hWnd, &client) || client.right < 1)
        return;
    const int w = client.right;
    if (paging) {
        const int number = ScaleForScreen(12, ScreenAxis::Horizontal);
        SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(WORD(number), 0));
        SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(WORD(w - number), 0));
    } else {
        SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(WORD(w), 0));
    }
}

void CHLListViewCtrl::PostChoice(int item) {
    NMLISTVIEW* r = NextRecord();
    r->hdr.hwndFrom = m_hWnd;
    r->hdr.idFrom = std::uintptr_t(GetDlgCtrlID(m_hWnd));
    r->hdr.code = NM_CLICK;
    r->iItem = item;
    PostMessageW(Receiver(), WM_NOTIFY, r->hdr.idFrom, LPARAM(r));
}

void CHLListViewCtrl::PostKillFocus() {
    NMLISTVIEW* r = NextRecord();
    r->hdr.hwndFrom = m_hWnd;
    r->hdr.idFrom = std::uintptr_t(GetDlgCtrlID(m_hWnd));
    r->hdr.code = NM_KILLFOCUS;
    PostMessageW(Receiver(), WM_NOTIFY, r->hdr.idFrom, LPARAM(r));
}

void CHLListViewCtrl::PostBack() {
    PostMessageW(Receiver(), res::WM_HL_BACK, WPARAM(GetDlgCtrlID(m_hWnd)), 0);
}

bool CHLListViewCtrl::OnKeyDown(UINT vk) {
    switch (vk) {
    case VK_RETURN:
    case VK_RIGHT: {
        const int r = SelectedRow();
        if (r < 0)
            return true;
        if (!paging)
            PostChoice(r);
        else if (r < pageSize)
            PostChoice(page * pageSize + r);
        else
            NextPage();
        return true;
    }
    case VK_LEFT:
        PostBack();
        return true;
    case 42:
    case VK_F8:
        if (!paging)
            return false;
        if (page >= 1)
            ShowPage(page - 1);
        return true;
    case VK_END:
    case VK_F9:
        if (!paging)
            return false;
        if (const int n = ItemCount(); n >= 1)
            SelectItem(n - 1);
        return true;
    default:
        break;
    }
    if (vk >= '1' && vk <= '9' && paging) {
        const int r = int(vk) - '1';
        if (r >= int(SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0)))
            return true;
        LVITEMW item;
        item.mask = LVIF_STATE;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(m_hWnd, LVM_SETITEMSTATE, WPARAM(r), LPARAM(&item));
        UpdateWindow(m_hWnd);
        if (r < pageSize)
            PostChoice(page * pageSize + r);
        else
            ShowPage(page + 1);
        return true;
    }
    return false;
}

void CHLListViewCtrl::NextPage() {
    ShowPage(page + 1);
    SelectItem(page * pageSize);
}

bool CHLListViewCtrl::OnMoreRow(LPARAM point) {
    if (!paging || RowsOfPage(page) <= pageSize)
        return false;
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    if (!SendMessageW(m_hWnd, LVM_GETITEMRECT, WPARAM(pageSize), LPARAM(&row)))
        return false;
    const int x = std::int16_t(LOWORD(std::uintptr_t(point)));
    const int y = std::int16_t(HIWORD(std::uintptr_t(point)));
    return y >= row.top && y < row.bottom && x >= row.left && x < row.right;
}

bool CHLListViewCtrl::OnNotify(NMHDR* header, LRESULT& result) {
    if (!header)
        return false;
    switch (header->code) {
    case LVN_GETDISPINFOW: {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
        const int r = item.iItem;
        std::u16string text;
        if (paging && item.iSubItem == 0)
            text = FormatText(u"%d", r + 1);
        else if (paging && r >= pageSize)
            text = std::u16string(res::LoadString(res::IDS_MORE));
        else
            text = GetItemText(paging ? page * pageSize + r : r);
        const std::size_t n = std::min<std::size_t>(text.size(), 255);
        std::copy_n(text.data(), n, textBuffer);
        textBuffer[n] = 0;
        item.pszText = textBuffer;
        item.mask |= LVIF_TEXT;
        result = 0;
        return true;
    }
    case NM_CLICK:
    case NM_KILLFOCUS:
        result = target ? SendMessageW(target, WM_NOTIFY, WPARAM(header->idFrom), LPARAM(header)) : 0;
        return true;
    default:
        return false;
    }
}

BOOL CHLListViewCtrl::ProcessWindowMessage(Hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    switch (message) {
    case WM_KEYDOWN:
        if (OnKeyDown(UINT(wParam))) {
            result = 0;
            return TRUE;
        }
        return FALSE;
    // A tap on "More..." turns the page, as Enter does there; the list view
    // never sees it, so it chooses nothing.
    case WM_LBUTTONDOWN:
        if (!OnMoreRow(lParam))
            return FALSE;
        morePressed = true;
        SetFocus(m_hWnd);
        result = 0;
        return TRUE;
    case WM_LBUTTONUP:
        if (!std::exchange(morePressed, false))
            return FALSE;
        NextPage();
        result = 0;
        return TRUE;
    case WM_KEYUP:
        if (wParam == VK_ESCAPE && target) {
            PostKillFocus();
            result = 0;
            return TRUE;
        }
        return FALSE;
    case WM_CHAR:
        if (paging && (wParam == u'#' || wParam == u'*' || (wParam >= u'1' && wParam <= u'9'))) {
            result = 0;
            return TRUE;
        }
        return FALSE;
    case WM_WINDOWPOSCHANGED: {
        const Hwnd self = m_hWnd;
        result = DefWindowProc(message, wParam, lParam);
        const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (FromHandle(self) == this && !(wp && (wp->flags & SWP_NOSIZE)))
            FitColumns();
        return TRUE;
    }
    case WM_GETDLGCODE:
        result = DLGC_WANTARROWS;
        return TRUE;
    case OCM__BASE + WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lParam), result) ? TRUE : FALSE;
    case kCountChangedMessage:
        ApplyCountChange();
        result = 0;
        return TRUE;
    default:
        return FALSE;
    }
}
