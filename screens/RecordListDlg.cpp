#include "screens/RecordListDlg.h"

#include "app/ViewerApp.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/ListView.h"
#include "store/PdbFile.h"

#include <algorithm>

using namespace plat;

namespace {

int Find(const std::vector<std::uint32_t>& items, std::uint32_t record) {
    const auto it = std::find(items.begin(), items.end(), record);
    return it == items.end() ? -1 : int(it - items.begin());
}

} // namespace

CMainDlg::CMainDlg() : CBaseDlg(res::IDD_RECORD_LIST) {}

CMainDlg::~CMainDlg() = default;

void CMainDlg::OnInitDialog() {
    recordListCtrl.Attach(GetDlgItem(m_hWnd, res::IDC_RECORD_LIST));
    level1.Attach(GetDlgItem(m_hWnd, res::IDC_LEVEL1));
    level2.Attach(GetDlgItem(m_hWnd, res::IDC_LEVEL2));
    level3.Attach(GetDlgItem(m_hWnd, res::IDC_LEVEL3));
    icon = GetDlgItem(m_hWnd, res::IDC_LOGO);
    ShowLogo(icon);
    InitDialog();

    PrepareList(recordListCtrl, kPageSize);
    for (int level = 0; level < kLevels; ++level)
        Chooser(level).SetFont(GetApp().listFont, FALSE);
}

CHLCombo& CMainDlg::Chooser(int level) {
    return level == 0 ? level1 : level == 1 ? level2 : level3;
}

std::vector<std::uint32_t>& CMainDlg::Items(int level) {
    return level == 0 ? level1Items : level == 1 ? level2Items : level3Items;
}

void CMainDlg::ReadCategory(std::uint32_t record, std::uint8_t& kind, std::uint32_t& firstChild) const {
    kind = 0;
    firstChild = 0;
    std::uint16_t child = 0;
    if (GetApp().GetRecord(record, &kind) && GetApp().ReadRecordU16(record, 6, &child))
        firstChild = child;
}

void CMainDlg::Chain(std::uint32_t first, std::vector<std::uint32_t>& out) const {
    // Record 0 is always the first top-level category, so a first child of
    // 0 names no child: listing the top level there would show categories
    // as entries.
    if (first == 0 || first == kNoRecord16) {
        out.clear();
        return;
    }
    GetApp().GetChain(first, out);
}

bool CMainDlg::IsShown(const CHLCombo& chooser) {
    return chooser.m_hWnd && (GetWindowLongW(chooser.m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void CMainDlg::ShowChooser(CHLCombo& chooser) {
    if (chooser.m_hWnd)
        ShowWindow(chooser.m_hWnd, SW_SHOWNA);
}

// A hidden chooser keeps no choice: "Settle the focus" reads the choices.
void CMainDlg::HideChooser(CHLCombo& chooser) {
    if (!chooser.m_hWnd)
        return;
    if (chooser.IsOpen())
        chooser.DropDown(false);
    SendMessageW(chooser.list.m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    ShowWindow(chooser.m_hWnd, SW_HIDE);
}

void CMainDlg::SetLocation(std::uint32_t c) {
    if (c == kNoRecord16)
        c = kNone;
    path = {c, kNone, kNone};
    if (c != kNone) {
        // A damaged database may link parents in a loop: no climb is
        // longer than the record count.
        const std::uint32_t limit = GetApp().GetRecordCount();
        std::uint32_t r = c;
        for (std::uint32_t step = 0; step < limit; ++step) {
            std::uint16_t parent = 0;
            if (!GetApp().GetRecord(r) || !GetApp().ReadRecordU16(r, 0, &parent) || parent == kNoRecord16)
                break;
            path[2] = path[1];
            path[1] = path[0];
            path[0] = parent;
            r = parent;
        }
    }
    FillLevel(0, 0);
    SettleFocus();
}

void CMainDlg::HideBelow(int level) {
    for (int deeper = level + 1; deeper < kLevels; ++deeper)
        HideChooser(Chooser(deeper));
}

// The first level lists the top-level chain and, without a path, stops
// before looking at the levels below; the last one fills the records from
// its choice whatever its kind.
void CMainDlg::FillLevel(int level, std::uint32_t firstChild) {
    CHLCombo& chooser = Chooser(level);
    std::vector<std::uint32_t>& items = Items(level);
    SendMessageW(chooser.list.m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    ShowChooser(chooser);
    if (level == 0)
        GetApp().GetChain(0, items);
    else
        Chain(firstChild, items);
    chooser.list.SetItems(&items, nullptr);
    chooser.LayoutDropDown();
    if (level == 0 && path[0] == kNone)
        return;
    const int position = path[level] == kNone ? -1 : Find(items, path[level]);
    if (position < 0) {
        HideBelow(level);
        return;
    }
    chooser.Select(position);
    std::uint8_t kind;
    std::uint32_t first;
    ReadCategory(path[level], kind, first);
    if (level == kLevels - 1) {
        FillRecords(first);
    } else if (first == 0) {
        HideBelow(level);
    } else if (kind != RecordKind::LeafCategory) {
        FillLevel(level + 1, first);
    } else {
        HideBelow(level);
        FillRecords(first);
    }
}

void CMainDlg::FillRecords(std::uint32_t firstEntry) {
    if (icon) {
        InvalidateRect(icon, nullptr, TRUE);
        UpdateWindow(icon);
    }
    const Hcursor previous = SetCursor(LoadCursorW(Hinstance(), IDC_WAIT));
    Chain(firstEntry, records);
    recordListCtrl.SetItems(&records, nullptr);
    if (records.size() == 1) {
        recordListCtrl.SelectItem(0);
        OpenEntry();
    } else {
        SetFocus(recordListCtrl.m_hWnd);
    }
    SetCursor(previous);
}

void CMainDlg::SettleFocus() {
    auto settleOn = [&](int level) {
        const std::vector<std::uint32_t>& items = Items(level);
        const int position = SelectedPosition(Chooser(level).list, items);
        std::uint8_t kind = 0;
        std::uint32_t first = 0;
        if (position >= 0)
            ReadCategory(items[std::size_t(position)], kind, first);
        std::uint8_t childKind = 0;
        if (first != 0)
            GetApp().GetRecord(first, &childKind);
        if (first == 0 || childKind == RecordKind::Entry)
            SetFocus(recordListCtrl.m_hWnd);
        else
            Chooser(level + 1).DropDown(true);
    };
    if (IsShown(level3) && level3.list.GetSelection() >= 0)
        SetFocus(recordListCtrl.m_hWnd);
    else if (IsShown(level2) && level2.list.GetSelection() >= 0)
        settleOn(1);
    else if (level1.list.GetSelection() >= 0)
        settleOn(0);
    else
        level1.DropDown(true);
}

void CMainDlg::ChooseOnLevel(int level) {
    const std::vector<std::uint32_t>& items = Items(level);
    const int position = SelectedPosition(Chooser(level).list, items);
    if (position < 0)
        return;
    const std::uint32_t record = items[std::size_t(position)];
    std::uint8_t kind;
    std::uint32_t first;
    ReadCategory(record, kind, first);
    path[std::size_t(level)] = record;
    for (int deeper = level + 1; deeper < kLevels; ++deeper)
        path[std::size_t(deeper)] = kNone;
    if (level == kLevels - 1) {
        FillRecords(first);
        if (m_hWnd)
            SetFocus(recordListCtrl.m_hWnd);
    } else if (kind != RecordKind::LeafCategory) {
        FillLevel(level + 1, first);
        ShowChooser(Chooser(level + 1));
        Chooser(level + 1).DropDown(true);
    } else {
        HideBelow(level);
        FillRecords(first);
    }
}

void CMainDlg::OpenEntry() {
    const int position = SelectedPosition(recordListCtrl, records);
    if (position >= 0)
        GetApp().ShowDetail(records, position);
}

void CMainDlg::BackRequest(int control) {
    auto reopen = [](CHLCombo& chooser) {
        SetFocus(chooser.m_hWnd);
        chooser.DropDown(true);
    };
    switch (control) {
    case res::IDC_LEVEL1:
        ShowDatabaseMenu();
        break;
    case res::IDC_LEVEL2:
        reopen(level1);
        break;
    case res::IDC_LEVEL3:
        reopen(level2);
        break;
    case res::IDC_RECORD_LIST:
        if (IsShown(level3))
            reopen(level3);
        else if (IsShown(level2))
            reopen(level2);
        else
            reopen(level1);
        break;
    default:
        break;
    }
}

void CMainDlg::Layout() {
    const int dw = sizeDelta.width;
    const int dh = sizeDelta.height;
    MoveChild(icon, dw, 0, 0, 0);
    // The indented choosers of the template reach a few units under the
    // logo; a chooser ends where the logo begins, so that its caption's
    // ellipsis is seen.
    const RECT logo = icon ? ChildRect(icon) : RECT{};
    for (CHLCombo* chooser : {&level1, &level2, &level3}) {
        const RECT r = ChildRect(chooser->m_hWnd);
        const bool beside = icon && r.top < logo.bottom && r.bottom > logo.top;
        const LONG right = beside ? std::min(r.right + dw, logo.left) : r.right + dw;
        MoveWindow(chooser->m_hWnd, r.left, r.top, right - r.left, r.bottom - r.top, TRUE);
    }
    MoveChild(recordListCtrl.m_hWnd, 0, 0, dw, dh);
}

BOOL CMainDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return Handled(result, TRUE);
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)))
            Layout();
        return Handled(result);
    case res::WM_HL_PROMPT:
        SendMessageW(recordListCtrl.m_hWnd, LVM_DELETEALLITEMS, 0, 0);
        return Handled(result);
    case res::WM_HL_BACK:
        BackRequest(int(wParam));
        return Handled(result);
    case WM_COMMAND: {
        const UINT command = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        if (code == CBN_SELCHANGE &&
            (command == res::IDC_LEVEL1 || command == res::IDC_LEVEL2 || command == res::IDC_LEVEL3)) {
            ChooseOnLevel(command == res::IDC_LEVEL1 ? 0 : command == res::IDC_LEVEL2 ? 1 : 2);
            return Handled(result);
        }
        if (command == IDOK || command == IDCANCEL || command == res::ID_BACK || command == res::ID_HOME) {
            GetApp().ListBack();
            Close(command);
            return Handled(result);
        }
        if (ShowIndexOrSearch(command))
            return Handled(result);
        break;
    }
    case WM_NOTIFY:
        if (IsClickFrom(lParam, res::IDC_RECORD_LIST)) {
            OpenEntry();
            return Handled(result);
        }
        break;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
