#include "screens/IndexDlg.h"

#include "app/ViewerApp.h"
#include "content/ScaleForScreen.h"
#include "platform/ui/controls/ListView.h"
#include "resources/StringTable.h"

using namespace plat;

namespace {

constexpr int kList = 1008;
constexpr int kTitle = 1073;
constexpr int kSeparator = 1050;
constexpr COLORREF kTitleColour = RGB(57, 79, 154);

} // namespace

CIndexDlg::CIndexDlg() : CBaseDlg(kTemplate) {}

CIndexDlg::~CIndexDlg() = default;

void CIndexDlg::OnInitDialog() {
    const Hcursor previous = SetCursor(LoadCursorW(Hinstance(), IDC_WAIT));
    separator = GetDlgItem(m_hWnd, kSeparator);
    title.Attach(GetDlgItem(m_hWnd, kTitle));
    indexList.Attach(GetDlgItem(m_hWnd, kList));
    InitDialog();
    SetMenuItemEnabled(cmd::Index, false);
    title.SetText(res::LoadString(res::IDS_INDEX_TITLE));
    title.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(16), CHLStatic::Underlined::No, kTitleColour);

    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.pszText = u"";
    SendMessageW(indexList.m_hWnd, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    const LRESULT ex = SendMessageW(indexList.m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(indexList.m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex | LVS_EX_FULLROWSELECT);
    indexList.SetPaging(true, kPageSize);
    SendMessageW(indexList.m_hWnd, WM_SETFONT, WPARAM(GetApp().listFont.value), FALSE);

    GetApp().GetIndexList(indexRecords);
    indexList.SetItems(&indexRecords, nullptr);
    SetCursor(previous);
}

// Destroys this screen through the application.
void CIndexDlg::Choose() {
    const int position = indexList.GetSelection();
    if (position < 0 || std::size_t(position) >= indexRecords.size())
        return;
    const std::uint32_t record = indexRecords[std::size_t(position)];
    std::uint8_t kind = 0;
    GetApp().GetRecord(record, &kind);
    GetApp().IndexChosen(record, kind);
}

BOOL CIndexDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return TRUE;
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam))) {
            MoveChild(indexList.m_hWnd, 0, 0, sizeDelta.width, sizeDelta.height);
            if (separator) {
                const RECT r = ChildRect(separator);
                MoveWindow(separator, r.left, r.top, initialSize.right, 1, TRUE);
            }
        }
        result = 0;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case cmd::Ok:
        case cmd::Cancel:
        case cmd::Back:
            GetApp().IndexBack();
            Close(LOWORD(wParam));
            result = 0;
            return TRUE;
        case cmd::Home:
            GetApp().IndexHome();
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
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == NM_CLICK && header->idFrom == kList) {
            Choose();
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
