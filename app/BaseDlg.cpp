#include "app/BaseDlg.h"

#include "app/MainWnd.h"
#include "app/Startup.h"
#include "app/ViewerApp.h"
#include "controls/HLListViewCtrl.h"
#include "platform/gfx/Dc.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/Menu.h"
#include "platform/ui/chrome/ChangeNotify.h"
#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/controls/Static.h"
#include "resources/Bitmaps.h"
#include "resources/Dialogs.h"
#include "resources/StringTable.h"

using namespace plat;

namespace {

MenuCommandHandlers& Handlers() {
    static MenuCommandHandlers handlers;
    return handlers;
}

constexpr UINT kTooltipIds[8] = {res::IDS_TOOLTIP_SKIP,   res::IDS_TOOLTIP_BACK,   res::IDS_TOOLTIP_HOME,
                                 res::IDS_TOOLTIP_INDEX,  res::IDS_TOOLTIP_SEARCH, res::IDS_TOOLTIP_SAVE,
                                 res::IDS_TOOLTIP_CANCEL, res::IDS_TOOLTIP_REFRESH};

constexpr UINT kFileChangeEvents = 0x1E0;

void Run(const std::function<void(CBaseDlg&)>& handler, CBaseDlg& screen) {
    if (handler)
        handler(screen);
}

} // namespace

void SetMenuCommandHandlers(MenuCommandHandlers handlers) {
    Handlers() = std::move(handlers);
}

CBaseDlg::CBaseDlg(UINT id) : templateId(id) {
    if (CMessageLoop* loop = Module().GetMessageLoop())
        loop->AddMessageFilter(this);
}

CBaseDlg::~CBaseDlg() {
    if (CMessageLoop* loop = Module().GetMessageLoop())
        loop->RemoveMessageFilter(this);
    if (databaseMenu)
        DestroyMenu(databaseMenu);
    if (logo)
        DeleteObject(logo);
}

void CBaseDlg::ShowLogo(Hwnd icon) {
    if (!icon)
        return;
    if (!logo)
        logo = res::LoadBitmap(res::IDB_LOGO);
    if (logo)
        SendMessageW(icon, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(logo.value));
}

Hwnd CBaseDlg::CreateModeless(Hwnd owner) {
    const DialogTemplate* t = res::FindDialogTemplate(templateId);
    if (!t)
        return Hwnd();
    creating = true;
    finalDuringCreate = false;
    const Hwnd hwnd = Create(owner, t);
    creating = false;
    // A screen that ended during its own initialisation (the cover without
    // a picture) is handed back to the caller, which deletes it.
    if (finalDuringCreate || !IsWindow(hwnd))
        return Hwnd();
    return hwnd;
}

LONG_PTR CBaseDlg::DoModal(Hwnd owner) {
    const DialogTemplate* t = res::FindDialogTemplate(templateId);
    if (!t)
        return -1;
    isModal = true;
    return CDialogImplBase::DoModal(owner, t);
}

void CBaseDlg::OnFinalMessage(Hwnd) {
    if (HasApp())
        GetApp().ForgetScreen(this);
    if (isModal)
        return;
    if (creating) {
        finalDuringCreate = true;
        return;
    }
    delete this;
}

void CBaseDlg::OnDatabasesChanged() {
    if (isModal || spvMode)
        EndDialog(IDCANCEL);
}

void CBaseDlg::Close(UINT command) {
    if (isModal)
        EndDialog(command);
    else
        DestroyWindow(m_hWnd);
}

BOOL CBaseDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return FALSE;
    if (!m_hWnd || !IsWindow(m_hWnd))
        return FALSE;
    return IsDialogMessageW(m_hWnd, msg);
}

void CBaseDlg::InitDialog() {
    GetClientRect(m_hWnd, &initialSize);

    SHMENUBARINFO bar;
    bar.hwndParent = m_hWnd;
    bar.nToolBarId = menuBarId;
    if (SHCreateMenuBar(&bar))
        menuBar = bar.hwndMB;

    const char16_t* texts[8];
    for (std::size_t i = 0; i < 8; ++i) {
        if (kTooltipIds[i] != res::IDS_TOOLTIP_SKIP)
            tooltips[i] = std::u16string(res::LoadString(kTooltipIds[i]));
        texts[i] = tooltips[i].c_str();
    }
    if (menuBar)
        SendMessageW(menuBar, TB_SETTOOLTIPS, 8, LPARAM(texts));

    if (!databaseMenu)
        databaseMenu = CreatePopupMenu();
    RebuildDatabaseMenu();

    SHINITDLGINFO init;
    init.dwMask = SHIDIM_FLAGS;
    init.hDlg = m_hWnd;
    init.dwFlags =
        SHIDIF_SIPDOWN | (fullScreen ? SHIDIF_SIZEDLGFULLSCREEN : 0) | (doneButton ? SHIDIF_DONEBUTTON : 0);
    SHInitDialog(&init);

    SHCHANGENOTIFYENTRY entry;
    entry.dwEventMask = kFileChangeEvents;
    changeNotifyRegistered = SHChangeNotifyRegister(m_hWnd, &entry);
}

bool CBaseDlg::TrackSize(int width, int height) {
    if (initialSize.right == 0 || width == 0)
        return false;
    sizeDelta.height = height - initialSize.bottom;
    sizeDelta.width = width - initialSize.right;
    initialSize.right = width;
    initialSize.bottom = height;
    return true;
}

RECT CBaseDlg::ChildRect(Hwnd child) const {
    RECT r{};
    if (!GetWindowRect(child, &r))
        return r;
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(Hwnd(), m_hWnd, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CBaseDlg::MoveChild(Hwnd child, int dx, int dy, int dw, int dh) const {
    if (!child)
        return;
    const RECT r = ChildRect(child);
    MoveWindow(child, r.left + dx, r.top + dy, r.right - r.left + dw, r.bottom - r.top + dh, TRUE);
}

void PrepareScreenList(CHLListViewCtrl& list, Hfont font, int pageSize) {
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.pszText = u"";
    SendMessageW(list.m_hWnd, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    const LRESULT ex = SendMessageW(list.m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageW(list.m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, ex | LVS_EX_FULLROWSELECT);
    SendMessageW(list.m_hWnd, WM_SETFONT, WPARAM(font.value), FALSE);
    list.SetPaging(true, pageSize);
}

void CBaseDlg::PrepareList(CHLListViewCtrl& list, int pageSize) const {
    PrepareScreenList(list, GetApp().listFont, pageSize);
}

int CBaseDlg::SelectedPosition(CHLListViewCtrl& list, const std::vector<std::uint32_t>& items) {
    const int position = list.GetSelection();
    return position >= 0 && std::size_t(position) < items.size() ? position : -1;
}

bool CBaseDlg::IsClickFrom(LPARAM lParam, int control) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    return header && header->code == NM_CLICK && header->idFrom == std::uintptr_t(control);
}

bool CBaseDlg::ShowIndexOrSearch(UINT command) {
    if (command == res::ID_INDEX)
        GetApp().ShowIndex();
    else if (command == res::ID_SEARCH)
        GetApp().ShowSearch();
    else
        return false;
    return true;
}

void CBaseDlg::RebuildDatabaseMenu() {
    CViewerApp& app = GetApp();
    const std::u16string current = app.IsOpen() ? app.GetPath() : std::u16string();
    while (DeleteMenu(databaseMenu, 0, MF_BYPOSITION)) {
    }
    Discover(app.catalogue);
    std::u16string group;
    for (std::size_t i = 0; i < app.catalogue.size(); ++i) {
        const DatabaseInfo& info = app.catalogue[i];
        if (info.groupLabel != group) {
            const std::u16string header = u"--" + info.groupLabel + u"--";
            AppendMenuW(databaseMenu, MF_STRING | MF_GRAYED, 0, header.c_str());
            group = info.groupLabel;
        }
        const UINT command = res::ID_FIRST_DATABASE + UINT(i);
        const std::u16string item = u"   " + info.displayName;
        AppendMenuW(databaseMenu, MF_STRING, command, item.c_str());
        if (info.path == current) {
            CheckMenuItem(databaseMenu, command, MF_BYCOMMAND | MF_CHECKED);
            SetWindowTextW(m_hWnd, info.displayName);
        }
    }
    if (app.catalogue.empty())
        SetButtonEnabled(res::ID_DATABASE_BUTTON, false);
}

// May end this screen (slot 6): the notice is handed back first.
void CBaseDlg::OnFileChangeNotice(LPARAM lParam) {
    FILECHANGENOTIFY* notice = reinterpret_cast<FILECHANGENOTIFY*>(lParam);
    if (!notice)
        return;
    const LONG event = notice->fci.wEventId;
    SHChangeNotifyFree(notice);
    if (event == SHCNE_MEDIAINSERTED || event == SHCNE_MEDIAREMOVED || event == SHCNE_DRIVEREMOVED ||
        event == SHCNE_DRIVEADD)
        OnDatabasesChanged();
}

void CBaseDlg::ShowDatabaseMenu() {
    RebuildDatabaseMenu();
    TrackPopupMenuEx(databaseMenu, TPM_BOTTOMALIGN, 0,
                     GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYMENU), m_hWnd, nullptr);
}

void CBaseDlg::SetMenuItemEnabled(UINT command, bool enabled) {
    if (!menuBar)
        return;
    TBBUTTONINFOW info;
    info.cbSize = sizeof info;
    info.dwMask = TBIF_LPARAM;
    if (SendMessageW(menuBar, TB_GETBUTTONINFO, res::ID_MENU_BUTTON, LPARAM(&info)) < 0)
        return;
    const Hmenu menu(std::uint32_t(info.lParam));
    if (menu)
        EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

void CBaseDlg::SetButtonState(UINT command, BYTE state) {
    if (!menuBar)
        return;
    TBBUTTONINFOW info;
    info.cbSize = sizeof info;
    info.dwMask = TBIF_STATE;
    info.fsState = state;
    SendMessageW(menuBar, TB_SETBUTTONINFO, command, LPARAM(&info));
}

void CBaseDlg::SetButtonEnabled(UINT command, bool enabled) {
    SetButtonState(command, enabled ? TBSTATE_ENABLED : TBSTATE_INDETERMINATE);
}

void CBaseDlg::SetButtonVisible(UINT command, bool visible) {
    SetButtonState(command, visible ? TBSTATE_ENABLED : TBSTATE_HIDDEN);
}

// May destroy this screen (a switch of database destroys the browsing
// screens): nothing here touches the object after the action.
bool CBaseDlg::OnCommand(UINT command) {
    CViewerApp& app = GetApp();
    if (command >= res::ID_FIRST_DATABASE && command - res::ID_FIRST_DATABASE < app.catalogue.size()) {
        const std::u16string path = app.catalogue[command - res::ID_FIRST_DATABASE].path;
        app.SwitchDatabase(path);
        return true;
    }
    switch (command) {
    case IDOK:
    case IDCANCEL:
        Close(command);
        return true;
    case res::ID_ABOUT:
    case res::IDC_HOME_TITLE_IMAGE:
    case res::IDC_HOME_LOGO:
        Run(Handlers().about, *this);
        return true;
    case res::ID_DATABASE_BUTTON:
        ShowDatabaseMenu();
        return true;
    case res::ID_OPTIONS: {
        const LONG_PTR r = Handlers().options ? Handlers().options(*this) : 0;
        if (r == IDOK || r == res::ID_OPTIONS_APPLIED)
            ApplyViewOptions();
        return true;
    }
    case res::ID_BEAM_DATABASE:
        Run(Handlers().beam, *this);
        return true;
    case res::ID_DELETE_DATABASE:
        Run(Handlers().deleteDatabase, *this);
        return true;
    case res::ID_REFRESH:
        Run(Handlers().refresh, *this);
        return true;
    case res::ID_EXIT:
        app.ExitProgram();
        return true;
    default:
        return false;
    }
}

BOOL CBaseDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        InitDialog();
        return Handled(result, TRUE);
    case WM_SIZE:
        if (!TrackSize(LOWORD(lParam), HIWORD(lParam)))
            return Handled(result);
        return FALSE;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (wp && wp->hwndInsertAfter && wp->flags == kCloseButtonFlags)
            PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
        return FALSE;
    }
    case WM_DESTROY:
        if (changeNotifyRegistered)
            SHChangeNotifyDeregister(hwnd);
        changeNotifyRegistered = false;
        if (menuBar)
            DestroyWindow(menuBar);
        menuBar = Hwnd();
        return FALSE;
    case WM_FILECHANGEINFO:
        OnFileChangeNotice(lParam);
        return Handled(result);
    case WM_COMMAND: {
        const UINT command = LOWORD(wParam);
        if (OnCommand(command))
            return Handled(result);
        if (command == res::ID_BACK) {
            Close(command);
            return Handled(result);
        }
        return FALSE;
    }
    case WM_ACTIVATE:
        SHHandleWMActivate(hwnd, wParam, lParam, &activateInfo, 0);
        return FALSE;
    case WM_SETTINGCHANGE:
        SHHandleWMSettingChange(hwnd, wParam, lParam, &activateInfo);
        return FALSE;
    default:
        if (ReflectNotification(hwnd, message, wParam, lParam, result)) {
            // A colour request the control does not answer gets the dialog's default.
            const bool colour = message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
            return !colour || result != 0;
        }
        return FALSE;
    }
}
