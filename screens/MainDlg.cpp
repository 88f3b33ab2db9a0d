#include "screens/MainDlg.h"

#include "app/ViewerApp.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/ListView.h"
#include "store/PdbFile.h"

#include <algorithm>

using namespace plat;

namespace {

constexpr int kRecordList = 1004;
constexpr int kLevel1 = 1000;
constexpr int kLevel2 = 1002;
constexpr int kLevel3 = 1003;
constexpr int kIcon = 1006;

int Find(const std::vector<std::uint32_t>& items, std::uint32_t record) {
    const auto it = std::find(items.begin(), items.end(), record);
    return it == items.end() ? -1 : int(it - items.begin());
}

} // namespace

CMainDlg::CMainDlg() : CBaseDlg(kTemplate) {}

CMainDlg::~CMainDlg() = default;

void CMainDlg::OnInitDialog() {
    recordListCtrl.Attach(GetDlgItem(m_hWnd, kRecordList));
    level1.Attach(GetDlgItem(m_hWnd, kLevel1));
    level2.Attach(GetDlgItem(m_hWnd, kLevel2));
    level3.Attach(GetDlgItem(m_hWnd, kLevel3));
    icon = GetDlgItem(m_hWnd, kIcon);
    ShowLogo(icon);
    InitDialog();

    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.pszText = u"";
    SendMessageW(recordListCtrl.m_hWnd, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    const LRESULT ex = SendMessageW(recordListCtrl.m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(recordListCtrl.m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex | LVS_EX_FULLROWSELECT);
    recordListCtrl.SetPaging(true, kPageSize);

    const Hfont font = GetApp().listFont;
    level1.SetFont(font, FALSE);
    level2.SetFont(font, FALSE);
    level3.SetFont(font, FALSE);
    SendMessageW(recordListCtrl.m_hWnd, WM_SETFONT, WPARAM(font.value), FALSE);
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
    FillLevel1();
    SettleFocus();
}

void CMainDlg::FillLevel1() {
    SendMessageW(level1.list.m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    ShowChooser(level1);
    GetApp().GetChain(0, level1Items);
    level1.list.SetItems(&level1Items, nullptr);
    level1.LayoutDropDown();
    if (path[0] == kNone)
        return;
    const int position = Find(level1Items, path[0]);
    if (position < 0) {
        HideChooser(level2);
        HideChooser(level3);
        return;
    }
    level1.Select(position);
    std::uint8_t kind;
    std::uint32_t first;
    ReadCategory(path[0], kind, first);
    if (first == 0) {
        HideChooser(level2);
        HideChooser(level3);
    } else if (kind != RecordKind::LeafCategory) {
        FillLevel2(first);
    } else {
        HideChooser(level2);
        HideChooser(level3);
        FillRecords(first);
    }
}

void CMainDlg::FillLevel2(std::uint32_t firstChild) {
    SendMessageW(level2.list.m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    ShowChooser(level2);
    Chain(firstChild, level2Items);
    level2.list.SetItems(&level2Items, nullptr);
    level2.LayoutDropDown();
    const int position = path[1] == kNone ? -1 : Find(level2Items, path[1]);
    if (position < 0) {
        HideChooser(level3);
        return;
    }
    level2.Select(position);
    std::uint8_t kind;
    std::uint32_t first;
    ReadCategory(path[1], kind, first);
    if (first == 0) {
        HideChooser(level3);
    } else if (kind != RecordKind::LeafCategory) {
        FillLevel3(first);
    } else {
        HideChooser(level3);
        FillRecords(first);
    }
}

void CMainDlg::FillLevel3(std::uint32_t firstChild) {
    SendMessageW(level3.list.m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    ShowChooser(level3);
    Chain(firstChild, level3Items);
    level3.list.SetItems(&level3Items, nullptr);
    level3.LayoutDropDown();
    const int position = path[2] == kNone ? -1 : Find(level3Items, path[2]);
    if (position < 0)
        return;
    level3.Select(position);
    std::uint8_t kind;
    std::uint32_t first;
    ReadCategory(path[2], kind, first);
    FillRecords(first);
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
    auto settleOn = [&](CHLCombo& chooser, const std::vector<std::uint32_t>& items, CHLCombo& next) {
        const int position = chooser.list.GetSelection();
        std::uint8_t kind = 0;
        std::uint32_t first = 0;
        if (position >= 0 && std::size_t(position) < items.size())
            ReadCategory(items[std::size_t(position)], kind, first);
        std::uint8_t childKind = 0;
        if (first != 0)
            GetApp().GetRecord(first, &childKind);
        if (first == 0 || childKind == RecordKind::Entry)
            SetFocus(recordListCtrl.m_hWnd);
        else
            next.DropDown(true);
    };
    if (IsShown(level3) && level3.list.GetSelection() >= 0)
        SetFocus(recordListCtrl.m_hWnd);
    else if (IsShown(level2) && level2.list.GetSelection() >= 0)
        settleOn(level2, level2Items, level3);
    else if (level1.list.GetSelection() >= 0)
        settleOn(level1, level1Items, level2);
    else
        level1.DropDown(true);
}

void CMainDlg::ChooseOnLevel(int level) {
    CHLCombo& chooser = level == 1 ? level1 : level == 2 ? level2 : level3;
    const std::vector<std::uint32_t>& items = level == 1   ? level1Items
                                              : level == 2 ? level2Items
                                                           : level3Items;
    const int position = chooser.list.GetSelection();
    if (position < 0 || std::size_t(position) >= items.size())
        return;
    const std::uint32_t record = items[std::size_t(position)];
    std::uint8_t kind;
    std::uint32_t first;
    ReadCategory(record, kind, first);
    if (level == 1) {
        path = {record, kNone, kNone};
        if (kind != RecordKind::LeafCategory) {
            FillLevel2(first);
            ShowChooser(level2);
            level2.DropDown(true);
        } else {
            HideChooser(level2);
            HideChooser(level3);
            FillRecords(first);
        }
    } else if (level == 2) {
        path[1] = record;
        path[2] = kNone;
        if (kind != RecordKind::LeafCategory) {
            FillLevel3(first);
            ShowChooser(level3);
            level3.DropDown(true);
        } else {
            HideChooser(level3);
            FillRecords(first);
        }
    } else {
        path[2] = record;
        FillRecords(first);
        if (m_hWnd)
            SetFocus(recordListCtrl.m_hWnd);
    }
}

void CMainDlg::OpenEntry() {
    const int position = recordListCtrl.GetSelection();
    if (position < 0 || std::size_t(position) >= records.size())
        return;
    GetApp().ShowDetail(records, position);
}

void CMainDlg::BackRequest(int control) {
    auto reopen = [](CHLCombo& chooser) {
        SetFocus(chooser.m_hWnd);
        chooser.DropDown(true);
    };
    switch (control) {
    case kLevel1:
        ShowDatabaseMenu();
        break;
    case kLevel2:
        reopen(level1);
        break;
    case kLevel3:
        reopen(level2);
        break;
    case kRecordList:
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
    MoveChild(level1.m_hWnd, 0, 0, dw, 0);
    MoveChild(level2.m_hWnd, 0, 0, dw, 0);
    MoveChild(level3.m_hWnd, 0, 0, dw, 0);
    MoveChild(icon, dw, 0, 0, 0);
    MoveChild(recordListCtrl.m_hWnd, 0, 0, dw, dh);
}

BOOL CMainDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return TRUE;
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)))
            Layout();
        result = 0;
        return TRUE;
    case WM_HL_PROMPT:
        SendMessageW(recordListCtrl.m_hWnd, LVM_DELETEALLITEMS, 0, 0);
        result = 0;
        return TRUE;
    case WM_HL_BACK:
        BackRequest(int(wParam));
        result = 0;
        return TRUE;
    case WM_COMMAND: {
        const UINT command = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        if (code == CBN_SELCHANGE && (command == kLevel1 || command == kLevel2 || command == kLevel3)) {
            ChooseOnLevel(command == kLevel1 ? 1 : command == kLevel2 ? 2 : 3);
            result = 0;
            return TRUE;
        }
        switch (command) {
        case cmd::Ok:
        case cmd::Cancel:
        case cmd::Back:
        case cmd::Home:
            GetApp().ListBack();
            Close(command);
            result = 0;
            return TRUE;
        case cmd::Index:
            GetApp().ShowIndex();
            result = 0;
            return TRUE;
        case cmd::Search:
            GetApp().ShowSearch();
            result = 0;
            return TRUE;
        default:
            break;
        }
        break;
    }
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == NM_CLICK && header->idFrom == kRecordList) {
            OpenEntry();
            result = 0;
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
