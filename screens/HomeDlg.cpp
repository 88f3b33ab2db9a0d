#include "screens/HomeDlg.h"

#include "app/Startup.h"
#include "app/ViewerApp.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/ui/Paint.h"
#include "platform/ui/chrome/Shell.h"
#include "resources/StringTable.h"
#include "screens/CoverDlg.h"

using namespace plat;

namespace {

// The Back key's release as the shell posts it: hot key 2, key 0x1B up.
constexpr LPARAM kBackReleased = 0x001B1000;

void Show(Hwnd hwnd, bool visible) {
    if (hwnd)
        ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

} // namespace

CHomeDlg::CHomeDlg() : CBaseDlg(res::IDD_HOME) {
    doneButton = false;
}

CHomeDlg::~CHomeDlg() = default;

void CHomeDlg::OnInitDialog() {
    subjectList.Attach(GetDlgItem(m_hWnd, res::IDC_HOME_SUBJECTS));
    noDatabaseText.Attach(GetDlgItem(m_hWnd, res::IDC_HOME_NO_DATABASE));
    prompt.Attach(GetDlgItem(m_hWnd, res::IDC_HOME_PROMPT));
    titleLine1.Attach(GetDlgItem(m_hWnd, res::IDC_HOME_TITLE1));
    titleLine2.Attach(GetDlgItem(m_hWnd, res::IDC_HOME_TITLE2));
    titleImage.Attach(GetDlgItem(m_hWnd, res::IDC_HOME_TITLE_IMAGE));
    icon = GetDlgItem(m_hWnd, res::IDC_HOME_LOGO);
    ShowLogo(icon);
    InitDialog();

    const struct {
        CHLStatic& label;
        UINT text;
        int size;
    } labels[] = {{titleLine1, res::IDS_HOME_TITLE1, 15},
                  {titleLine2, res::IDS_HOME_TITLE2, 15},
                  {prompt, res::IDS_HOME_PROMPT, 13},
                  {noDatabaseText, res::IDS_NO_DATABASES, 14}};
    for (const auto& l : labels) {
        l.label.SetText(res::LoadString(l.text));
        l.label.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(l.size), CHLStatic::Underlined::No,
                             RGB(0, 0, 0));
    }
    PrepareList(subjectList, kPageSize);

    UpdateScreen();
}

void CHomeDlg::UpdateScreen() {
    CViewerApp& app = GetApp();
    const bool open = app.IsOpen() && app.GetAppInfo();
    for (UINT command :
         {res::ID_INDEX, res::ID_SEARCH, res::ID_BEAM_DATABASE, res::ID_DELETE_DATABASE, res::ID_OPTIONS})
        SetMenuItemEnabled(command, open);
    SetMenuItemEnabled(res::ID_HOME, false);
    SetButtonEnabled(res::ID_DATABASE_BUTTON, open);
    Show(noDatabaseText.m_hWnd, !open);
    Show(prompt.m_hWnd, open);
    Show(subjectList.m_hWnd, open);
    if (!open) {
        ShowTextTitle(res::LoadString(res::IDS_HOME_TITLE1), res::LoadString(res::IDS_HOME_TITLE2));
        subjects.clear();
        subjectList.SetItems(&subjects, nullptr);
        return;
    }
    Show(titleImage.m_hWnd, true);

    const CAppInfo& info = *app.GetAppInfo();
    std::uint8_t kind = 0;
    const std::uint16_t title = info.GetTitleImage();
    if (title != 0 && app.GetRecord(title, &kind) && kind == RecordKind::JpegImage) {
        Show(titleImage.m_hWnd, false);
        Show(titleImage.m_hWnd, true);
        Show(icon, false);
        Show(titleLine1.m_hWnd, false);
        Show(titleLine2.m_hWnd, false);
        titleImage.LoadRecordPicture(app, title);
        InvalidateRect(titleImage.m_hWnd, nullptr, TRUE);
    } else {
        ShowTextTitle(info.GetTitleLine1(), info.GetTitleLine2());
    }

    app.GetChain(0, subjects);
    subjectList.SetItems(&subjects, nullptr);
    SetFocus(subjectList.m_hWnd);

    // The cover comes last: the focus given to the list above would
    // otherwise bring Home back over it.
    kind = 0;
    if (app.GetRecord(info.GetCoverImage(), &kind) && kind == RecordKind::JpegImage) {
        // A cover still shown ends first: its end brings Home forward, which
        // must come before the new cover does.
        CCoverDlg::DestroyCoversOf(m_hWnd);
        CCoverDlg* cover = new CCoverDlg();
        if (cover->CreateModeless(m_hWnd))
            ShowWindow(cover->m_hWnd, SW_SHOW);
        else
            delete cover;
    }
}

void CHomeDlg::ShowTextTitle(std::u16string_view line1, std::u16string_view line2) {
    Show(titleImage.m_hWnd, false);
    Show(icon, true);
    Show(titleLine1.m_hWnd, true);
    Show(titleLine2.m_hWnd, true);
    titleLine1.SetText(line1);
    titleLine2.SetText(line2);
}

void CHomeDlg::ChooseSubject() {
    const int position = SelectedPosition(subjectList, subjects);
    if (position >= 0)
        GetApp().ShowCategory(subjects[std::size_t(position)]);
}

void CHomeDlg::Layout() {
    const int dw = sizeDelta.width;
    const int dh = sizeDelta.height;
    if (titleImage.m_hWnd) {
        const RECT r = ChildRect(titleImage.m_hWnd);
        MoveWindow(titleImage.m_hWnd, 0, r.top, initialSize.right, r.bottom - r.top, TRUE);
    }
    MoveChild(titleLine1.m_hWnd, 0, 0, dw, 0);
    MoveChild(titleLine2.m_hWnd, 0, 0, dw, 0);
    MoveChild(subjectList.m_hWnd, 0, 0, dw, dh);
    MoveChild(noDatabaseText.m_hWnd, 0, 0, dw, dh);
}

void CHomeDlg::OnDatabasesChanged() {
    GetApp().ReloadDatabases();
}

void CHomeDlg::OnFinalMessage(Hwnd hwnd) {
    if (HasApp() && GetApp().home == this)
        GetApp().Quit();
    CBaseDlg::OnFinalMessage(hwnd);
}

BOOL CHomeDlg::PreTranslateMessage(MSG* msg) {
    // Only the shell's hot key: a command or notice that happens to carry
    // the same parameters is not the Back key.
    if (msg->message == WM_HOTKEY && msg->wParam == kBackHotKeyId && msg->lParam == kBackReleased) {
        if (subjectList.m_hWnd && subjectList.GetPage() > 0) {
            subjectList.ShowPage(subjectList.GetPage() - 1);
            return TRUE;
        }
    }
    if (!m_hWnd || (msg->hwnd != m_hWnd && !IsChild(m_hWnd, msg->hwnd)))
        return CBaseDlg::PreTranslateMessage(msg);
    if (msg->message == WM_KEYDOWN && msg->wParam == 'Q' && GetKeyState(VK_CONTROL) < 0) {
        DestroyWindow(m_hWnd);
        return TRUE;
    }
    return CBaseDlg::PreTranslateMessage(msg);
}

BOOL CHomeDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return Handled(result, TRUE);
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)))
            Layout();
        return Handled(result);
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) {
            if (subjectList.m_hWnd && IsWindowVisible(subjectList.m_hWnd))
                SetFocus(subjectList.m_hWnd);
        }
        return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    case WM_COMMAND: {
        const UINT command = LOWORD(wParam);
        if (command == IDOK || command == IDCANCEL) {
            ExitBehaviour();
            return Handled(result);
        }
        if (ShowIndexOrSearch(command))
            return Handled(result);
        break;
    }
    case WM_NOTIFY:
        if (IsClickFrom(lParam, res::IDC_HOME_SUBJECTS)) {
            ChooseSubject();
            return Handled(result);
        }
        break;
    case res::WM_HL_BACK:
        if (int(wParam) == res::IDC_HOME_SUBJECTS && subjectList.GetPage() > 0)
            subjectList.ShowPage(subjectList.GetPage() - 1);
        else
            ShowDatabaseMenu();
        return Handled(result);
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
