#include "screens/DetailDlg.h"

#include "app/ViewerApp.h"
#include "platform/ui/Clipboard.h"
#include "resources/Ids.h"
#include "resources/StringTable.h"
#include "screens/FootNoteDlg.h"

using namespace plat;

namespace {

// The category link's jump, taken from the queue once every handler that
// led to it has returned: the jump destroys this screen.
constexpr UINT WM_HL_JUMP_CATEGORY = WM_APP + 1;

bool ForWindowOrChild(Hwnd window, Hwnd target) {
    return window && (target == window || IsChild(window, target));
}

bool NextKeyIsPadMark(Hwnd window) {
    MSG next;
    return PeekMessageW(&next, window, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) && next.wParam == VK_DPAD_MARK;
}

bool CtrlDown() {
    return GetKeyState(int(VK_CONTROL)) < 0;
}

} // namespace

bool IsCopyShortcut(UINT key) {
    return key == 'C' && CtrlDown();
}

bool IsSearchShortcut(UINT key) {
    return key == 'F' && CtrlDown();
}

void CopyViewText(const GlyphWnd& view) {
    SetClipboardText(view.PlainText());
}

void DiscardWaitingMessages(Hwnd window) {
    MSG msg;
    while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT)
            break;
    }
}

CDetailDlg::CDetailDlg(std::vector<std::uint32_t>& list, int at)
    : CBaseDlg(res::IDD_DETAIL), view(this), records(list), position(at) {}

CDetailDlg::~CDetailDlg() = default;

void CDetailDlg::ShowPosition() {
    if (position >= 0 && std::size_t(position) < records.size())
        view.ShowRecord(records[std::size_t(position)]);
}

void CDetailDlg::PrevRecord() {
    if (position <= 0)
        return;
    --position;
    ShowPosition();
    UpdateWindow(view.m_hWnd);
}

void CDetailDlg::NextRecord() {
    if (std::size_t(position) + 1 >= records.size())
        return;
    ++position;
    ShowPosition();
    UpdateWindow(view.m_hWnd);
}

void CDetailDlg::ApplyViewOptions() {
    view.ReloadWithFreshCaches();
}

void CDetailDlg::ShowFootnote(std::uint32_t record) {
    CFootNoteDlg footnote(this, record);
    footnote.DoModal(m_hWnd);
}

void CDetailDlg::JumpToRecord(std::uint32_t record) {
    view.ShowRecord(record);
}

void CDetailDlg::JumpToCategory(std::uint32_t category) {
    PostMessageW(m_hWnd, WM_HL_JUMP_CATEGORY, WPARAM(category), 0);
}

bool CDetailDlg::OnKeyDown(UINT key) {
    switch (key) {
    case VK_RETURN:
        if (!view.ActivateFocusedLink()) {
            const int shown = position;
            const Hwnd window = m_hWnd;
            GetApp().DetailBack(shown);
            DestroyWindow(window); // deletes this screen
        }
        return true;
    case VK_LEFT:
        PrevRecord();
        return true;
    case VK_RIGHT:
        NextRecord();
        return true;
    case VK_UP:
        if (!view.ScrollBackward() && NextKeyIsPadMark(m_hWnd))
            PrevRecord();
        DiscardWaitingMessages(m_hWnd);
        return true;
    case VK_DOWN:
        if (!view.ScrollForward() && NextKeyIsPadMark(m_hWnd))
            NextRecord();
        DiscardWaitingMessages(m_hWnd);
        return true;
    default:
        if (IsCopyShortcut(key)) {
            CopyViewText(view);
            return true;
        }
        if (IsSearchShortcut(key)) {
            GetApp().ShowSearch();
            return true;
        }
        return false;
    }
}

BOOL CDetailDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && ForWindowOrChild(m_hWnd, msg->hwnd) && OnKeyDown(UINT(msg->wParam)))
        return TRUE;
    return CBaseDlg::PreTranslateMessage(msg);
}

BOOL CDetailDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        view.Attach(GetDlgItem(m_hWnd, res::IDC_DETAIL_VIEW));
        SetWindowTextW(m_hWnd, res::LoadString(res::IDS_DETAIL_TITLE));
        InitDialog();
        return Handled(result, TRUE);
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)))
            MoveChild(view.m_hWnd, 0, 0, sizeDelta.width, sizeDelta.height);
        return Handled(result);
    case WM_ACTIVATE:
        if ((LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) && !loaded) {
            loaded = true;
            ShowPosition();
        }
        break;
    case WM_HL_JUMP_CATEGORY:
        GetApp().JumpToCategory(std::uint32_t(wParam)); // destroys this screen
        return Handled(result);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
        case res::ID_BACK:
            GetApp().DetailBack(position);
            break; // the screen base closes the screen
        case res::ID_HOME:
            GetApp().DetailHome();
            return Handled(result);
        default:
            if (ShowIndexOrSearch(LOWORD(wParam)))
                return Handled(result);
            break;
        }
        break;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
