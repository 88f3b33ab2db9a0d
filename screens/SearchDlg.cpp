#include "screens/SearchDlg.h"

#include "app/ViewerApp.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "resources/StringTable.h"

using namespace plat;

namespace {

constexpr COLORREF kTitleColour = RGB(57, 79, 154);

// The menu bar keeps the Back key from its default and reports it as a hot
// key: mask and values both "no default" and "notify".
constexpr LPARAM kBackKeyOverride =
    MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY);

} // namespace

CSearchDlg::CSearchDlg() : CBaseDlg(res::IDD_SEARCH) {
    menuBarId = res::IDR_MENUBAR_SEARCH;
}

CSearchDlg::~CSearchDlg() = default;

void CSearchDlg::OnInitDialog() {
    separator = GetDlgItem(m_hWnd, res::IDC_SEPARATOR);
    title.Attach(GetDlgItem(m_hWnd, res::IDC_SEARCH_TITLE));
    label.Attach(GetDlgItem(m_hWnd, res::IDC_SEARCH_LABEL));
    matchCaseBox = GetDlgItem(m_hWnd, res::IDC_SEARCH_MATCH_CASE);
    textBox = GetDlgItem(m_hWnd, res::IDC_SEARCH_TEXT);
    InitDialog();

    title.SetText(res::LoadString(res::IDS_SEARCH));
    title.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(13), CHLStatic::Underlined::No, kTitleColour);
    label.SetText(res::LoadString(res::IDS_SEARCH_FOR));
    SetWindowTextW(matchCaseBox, res::LoadString(res::IDS_MATCH_CASE));

    SettingsStore& settings = GetApp().settings;
    searchText = settings.ValueOf(u"SearchString").AsText();
    matchCase = int(settings.ValueOf(u"SearchMatchCase").AsInteger());

    SetWindowTextW(textBox, searchText);
    SendMessageW(textBox, EM_SETSEL, 0, -1);
    SendMessageW(textBox, EM_SCROLLCARET, 0, 0);
    SendMessageW(matchCaseBox, BM_SETCHECK, matchCase ? BST_CHECKED : BST_UNCHECKED, 0);

    if (menuBar)
        SendMessageW(menuBar, SHCMBM_OVERRIDEKEY, VK_TBACK, kBackKeyOverride);
}

void CSearchDlg::Accept() {
    searchText = GetWindowTextW(textBox);
    matchCase = SendMessageW(matchCaseBox, BM_GETCHECK, 0, 0) == LRESULT(BST_CHECKED) ? 1 : 0;
    SettingsStore& settings = GetApp().settings;
    settings.ValueOf(u"SearchString").SetText(searchText);
    settings.ValueOf(u"SearchMatchCase").SetInteger(DWORD(matchCase));
    settings.Save();
}

BOOL CSearchDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return Handled(result, TRUE);
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)) && separator) {
            const RECT r = ChildRect(separator);
            MoveWindow(separator, r.left, r.top, initialSize.right - r.left, 1, TRUE);
        }
        return Handled(result);
    case WM_HOTKEY:
        if (HIWORD(lParam) == VK_TBACK) {
            SHSendBackToFocusWindow(message, wParam, lParam);
            return Handled(result);
        }
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            Accept();
        break;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
