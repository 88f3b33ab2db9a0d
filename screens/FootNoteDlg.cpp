#include "screens/FootNoteDlg.h"

#include "platform/gfx/Rect.h"
#include "resources/Ids.h"
#include "resources/StringTable.h"
#include "screens/DetailDlg.h"

using namespace plat;

namespace {

constexpr int kNestingStep = 4;
constexpr int kShadowDx = 3;
constexpr int kShadowDy = 5;

int popups = 0;

} // namespace

int CFootNoteDlg::Count() {
    return popups;
}

CFootNoteDlg::CFootNoteDlg(Glyph::LinkHandler* parent, std::uint32_t shown)
    : CBaseDlg(res::IDD_FOOTNOTE), view(this), record(shown), parentHandler(parent) {
    menuBarId = res::IDR_MENUBAR_DONE;
    fullScreen = false;
    ++popups;
}

CFootNoteDlg::~CFootNoteDlg() {
    --popups;
}

void CFootNoteDlg::OnInitDialog() {
    view.Attach(GetDlgItem(m_hWnd, res::IDC_FOOTNOTE_VIEW));
    SetWindowTextW(m_hWnd, res::LoadString(res::IDS_APP_NAME));
    InitDialog();
    const int menu = GetSystemMetrics(SM_CYMENU);
    RECT r{2, 2 * menu, GetSystemMetrics(SM_CXSCREEN) - 10, GetSystemMetrics(SM_CYSCREEN) - 2 * menu};
    OffsetRect(&r, kNestingStep * popups, kNestingStep * popups);
    SetWindowTextW(m_hWnd, res::LoadString(res::IDS_CROSS_REFERENCE));
    MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    SetWindowLongW(m_hWnd, GWL_STYLE, GetWindowLongW(m_hWnd, GWL_STYLE) | LONG_PTR(WS_POPUP | WS_CAPTION));
    view.ShowRecord(record);
    shadow.Create(m_hWnd, kShadowDx, kShadowDy);
    shadow.Show(SW_SHOWNA);
}

void CFootNoteDlg::ShowFootnote(std::uint32_t shown) {
    CFootNoteDlg nested(this, shown);
    nested.DoModal(m_hWnd);
}

void CFootNoteDlg::JumpToRecord(std::uint32_t shown) {
    view.ShowRecord(shown);
}

void CFootNoteDlg::JumpToCategory(std::uint32_t category) {
    EndDialog(1);
    if (parentHandler)
        parentHandler->JumpToCategory(category);
}

bool CFootNoteDlg::OnKeyDown(UINT key) {
    switch (key) {
    case VK_RETURN:
        if (!view.ActivateFocusedLink())
            EndDialog(1);
        return true;
    case VK_UP:
        view.ScrollBackward();
        DiscardWaitingMessages(m_hWnd);
        return true;
    case VK_DOWN:
        view.ScrollForward();
        DiscardWaitingMessages(m_hWnd);
        return true;
    default:
        if (IsCopyShortcut(key)) {
            CopyViewText(view);
            return true;
        }
        return false;
    }
}

BOOL CFootNoteDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return Handled(result, TRUE);
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam))) {
            MoveChild(view.m_hWnd, 0, 0, sizeDelta.width, sizeDelta.height);
            shadow.Reposition();
        }
        return Handled(result);
    case WM_DESTROY:
        if (shadow.m_hWnd)
            DestroyWindow(shadow.m_hWnd);
        break;
    case WM_GETDLGCODE:
        return Handled(result, DLGC_WANTALLKEYS);
    case WM_KEYDOWN:
        if (OnKeyDown(UINT(wParam)))
            return Handled(result);
        break;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
