#include "screens/HomeDlg.h"

#include "app/Program.h"
#include "app/ViewerApp.h"
#include "content/ScaleForScreen.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/shell/Shell.h"
#include "resources/StringTable.h"
#include "screens/CoverDlg.h"

using namespace plat;

namespace {

constexpr int kSubjectList = 1007;
constexpr int kNoDatabase = 1029;
constexpr int kPrompt = 1017;
constexpr int kTitle1 = 1010;
constexpr int kTitle2 = 1011;
constexpr int kTitleImage = 1012;
constexpr int kIcon = 1013;

// The Back key's release as the shell posts it: hot key 2, key 0x1B up.
constexpr LPARAM kBackReleased = 0x001B1000;

void Show(Hwnd hwnd, bool visible) {
    if (hwnd)
        ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

} // namespace

CHomeDlg::CHomeDlg() : CBaseDlg(kTemplate) {
    doneButton = false;
}

CHomeDlg::~CHomeDlg() = default;

void CHomeDlg::OnInitDialog() {
    subjectList.Attach(GetDlgItem(m_hWnd, kSubjectList));
    noDatabaseText.Attach(GetDlgItem(m_hWnd, kNoDatabase));
    prompt.Attach(GetDlgItem(m_hWnd, kPrompt));
    titleLine1.Attach(GetDlgItem(m_hWnd, kTitle1));
    titleLine2.Attach(GetDlgItem(m_hWnd, kTitle2));
    titleImage.Attach(GetDlgItem(m_hWnd, kTitleImage));
    icon = GetDlgItem(m_hWnd, kIcon);
    ShowLogo(icon);
    InitDialog();

    titleLine1.SetText(res::LoadString(res::IDS_HOME_TITLE1));
    titleLine2.SetText(res::LoadString(res::IDS_HOME_TITLE2));
    prompt.SetText(res::LoadString(res::IDS_HOME_PROMPT));
    noDatabaseText.SetText(res::LoadString(res::IDS_NO_DATABASES));
    titleLine1.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(15), CHLStatic::Underlined::No,
                            RGB(0, 0, 0));
    titleLine2.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(15), CHLStatic::Underlined::No,
                            RGB(0, 0, 0));
    prompt.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(13), CHLStatic::Underlined::No, RGB(0, 0, 0));
    noDatabaseText.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(14), CHLStatic::Underlined::No,
                                RGB(0, 0, 0));

    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.pszText = u"";
    SendMessageW(subjectList.m_hWnd, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    const LRESULT ex = SendMessageW(subjectList.m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(subjectList.m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex | LVS_EX_FULLROWSELECT);
    SendMessageW(subjectList.m_hWnd, WM_SETFONT, WPARAM(GetApp().listFont.value), FALSE);
    subjectList.SetPaging(true, kPageSize);

    UpdateScreen();
}

void CHomeDlg::UpdateScreen() {
    CViewerApp& app = GetApp();
    if (!app.IsOpen() || !app.GetAppInfo()) {
        for (UINT command : {cmd::Index, cmd::Search, cmd::Home, cmd::Beam, cmd::Delete, cmd::Options})
            SetMenuItemEnabled(command, false);
        SetButtonEnabled(cmd::DatabaseButton, false);
        Show(prompt.m_hWnd, false);
        Show(subjectList.m_hWnd, false);
        Show(titleImage.m_hWnd, false);
        Show(noDatabaseText.m_hWnd, true);
        Show(icon, true);
        Show(titleLine1.m_hWnd, true);
        Show(titleLine2.m_hWnd, true);
        titleLine1.SetText(res::LoadString(res::IDS_HOME_TITLE1));
        titleLine2.SetText(res::LoadString(res::IDS_HOME_TITLE2));
        subjects.clear();
        subjectList.SetItems(&subjects, nullptr);
        return;
    }
    SetMenuItemEnabled(cmd::Index, true);
    SetMenuItemEnabled(cmd::Search, true);
    SetMenuItemEnabled(cmd::Home, false);
    SetButtonEnabled(cmd::DatabaseButton, true);
    SetMenuItemEnabled(cmd::Beam, true);
    SetMenuItemEnabled(cmd::Delete, true);
    SetMenuItemEnabled(cmd::Options, true);
    Show(noDatabaseText.m_hWnd, false);
    Show(prompt.m_hWnd, true);
    Show(subjectList.m_hWnd, true);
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
        Show(titleImage.m_hWnd, false);
        Show(icon, true);
        Show(titleLine1.m_hWnd, true);
        Show(titleLine2.m_hWnd, true);
        titleLine1.SetText(info.GetTitleLine1());
        titleLine2.SetText(info.GetTitleLine2());
    }

    app.GetChain(0, subjects);
    subjectList.SetItems(&subjects, nullptr);
    SetFocus(subjectList.m_hWnd);

    // The cover comes last: the focus given to the list above would
    // otherwise bring Home back over it.
    kind = 0;
    if (app.GetRecord(info.GetCoverImage(), &kind) && kind == RecordKind::JpegImage) {
        CCoverDlg* cover = new CCoverDlg();
        if (cover->CreateModeless(m_hWnd))
            ShowWindow(cover->m_hWnd, SW_SHOW);
        else
            delete cover;
    }
}

void CHomeDlg::ChooseSubject() {
    const int position = subjectList.GetSelection();
    if (position < 0 || std::size_t(position) >= subjects.size())
        return;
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
        result = TRUE;
        return TRUE;
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)))
            Layout();
        result = 0;
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) {
            if (subjectList.m_hWnd && IsWindowVisible(subjectList.m_hWnd))
                SetFocus(subjectList.m_hWnd);
        }
        return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case cmd::Ok:
        case cmd::Cancel:
            ExitBehaviour();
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
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->code == NM_CLICK && header->idFrom == kSubjectList) {
            ChooseSubject();
            result = 0;
            return TRUE;
        }
        break;
    }
    case WM_HL_BACK:
        if (int(wParam) == kSubjectList && subjectList.GetPage() > 0)
            subjectList.ShowPage(subjectList.GetPage() - 1);
        else
            ShowDatabaseMenu();
        result = 0;
        return TRUE;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
