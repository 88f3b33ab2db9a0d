#include "screens/CoverDlg.h"

#include "app/ViewerApp.h"
#include "platform/ui/Paint.h"

#include <vector>

using namespace plat;

CCoverDlg::CCoverDlg() : CBaseDlg(res::IDD_COVER) {
    menuBarId = res::IDR_MENUBAR_DONE;
}

CCoverDlg::~CCoverDlg() = default;

void CCoverDlg::OnFinalMessage(Hwnd hwnd) {
    if (HasApp())
        GetApp().ShowHome();
    CBaseDlg::OnFinalMessage(hwnd);
}

void CCoverDlg::OnDatabasesChanged() {
    DestroyWindow(m_hWnd);
}

void CCoverDlg::DestroyCoversOf(Hwnd owner) {
    std::vector<Hwnd> covers;
    for (Hwnd h = FindWindowW(u"#32770", nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        if (GetWindow(h, GW_OWNER) == owner && dynamic_cast<CCoverDlg*>(CWindowImpl::FromHandle(h)))
            covers.push_back(h);
    for (Hwnd h : covers)
        DestroyWindow(h);
}

BOOL CCoverDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG: {
        picture.Attach(GetDlgItem(hwnd, res::IDC_COVER_PICTURE));
        InitDialog();
        CViewerApp& app = GetApp();
        const std::uint16_t index = app.GetAppInfo() ? app.GetAppInfo()->GetCoverImage() : 0;
        if (index == 0) {
            DestroyWindow(hwnd);
            result = TRUE;
            return TRUE;
        }
        picture.LoadRecordPicture(app, index);
        result = TRUE;
        return TRUE;
    }
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)) && picture.m_hWnd) {
            RECT r = ChildRect(picture.m_hWnd);
            r.top = r.top < 0 ? 0 : r.top;
            r.right += sizeDelta.width;
            r.bottom += sizeDelta.height;
            MoveWindow(picture.m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            InvalidateRect(picture.m_hWnd, nullptr, TRUE);
        }
        result = 0;
        return TRUE;
    case WM_ACTIVATE:
        if (IsWindow(hwnd) && LOWORD(wParam) == WA_INACTIVE)
            SetActiveWindow(hwnd);
        return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    case WM_LBUTTONUP:
        DestroyWindow(hwnd);
        return TRUE;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RETURN:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            DestroyWindow(hwnd);
            result = 0;
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
