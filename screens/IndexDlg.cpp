#include "screens/IndexDlg.h"

#include "app/ViewerApp.h"
#include "platform/gfx/ScaleForScreen.h"
#include "resources/StringTable.h"

using namespace plat;

namespace {

constexpr COLORREF kTitleColour = RGB(57, 79, 154);

} // namespace

CIndexDlg::CIndexDlg() : CBaseDlg(res::IDD_INDEX) {}

CIndexDlg::~CIndexDlg() = default;

void CIndexDlg::OnInitDialog() {
    const Hcursor previous = SetCursor(LoadCursorW(Hinstance(), IDC_WAIT));
    separator = GetDlgItem(m_hWnd, res::IDC_SEPARATOR);
    title.Attach(GetDlgItem(m_hWnd, res::IDC_INDEX_TITLE));
    indexList.Attach(GetDlgItem(m_hWnd, res::IDC_INDEX_LIST));
    InitDialog();
    SetMenuItemEnabled(res::ID_INDEX, false);
    title.SetText(res::LoadString(res::IDS_INDEX_TITLE));
    title.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(16), CHLStatic::Underlined::No, kTitleColour);

    PrepareList(indexList, kPageSize);

    GetApp().GetIndexList(indexRecords);
    indexList.SetItems(&indexRecords, nullptr);
    SetCursor(previous);
}

// Destroys this screen through the application.
void CIndexDlg::Choose() {
    const int position = SelectedPosition(indexList, indexRecords);
    if (position < 0)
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
        return Handled(result, TRUE);
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam))) {
            MoveChild(indexList.m_hWnd, 0, 0, sizeDelta.width, sizeDelta.height);
            if (separator) {
                const RECT r = ChildRect(separator);
                MoveWindow(separator, r.left, r.top, initialSize.right, 1, TRUE);
            }
        }
        return Handled(result);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case res::ID_BACK:
            GetApp().IndexBack();
            Close(LOWORD(wParam));
            return Handled(result);
        case res::ID_HOME:
            GetApp().IndexHome();
            return Handled(result);
        case res::ID_SEARCH:
            GetApp().ShowSearch();
            return Handled(result);
        default:
            break;
        }
        break;
    case WM_NOTIFY:
        if (IsClickFrom(lParam, res::IDC_INDEX_LIST)) {
            Choose();
            return Handled(result);
        }
        break;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
