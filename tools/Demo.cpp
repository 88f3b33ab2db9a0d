#include "tools/Demo.h"

#include "app/Startup.h"
#include "content/Picture.h"
#include "platform/backends/Backend.h"
#include "platform/desktop/Launcher.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DialogImpl.h"
#include "platform/ui/Display.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBoxWindow.h"
#include "platform/ui/controls/CommonControls.h"
#include "resources/Bitmaps.h"
#include "resources/Ids.h"
#include "resources/Menus.h"
#include "resources/StringTable.h"
#include "tools/ScreenChrome.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tools {

namespace {

using namespace plat;

constexpr UINT kSearchDone = WM_APP + 1;
constexpr UINT kWheelStep = WM_APP + 2; // wParam: +1 or -1 row (as a signed value)
constexpr UINT kWheelDone = WM_APP + 3;
constexpr std::u16string_view kWebSite = u"https://www.example.com/quillora";
constexpr int kNumberWidth = 18; // the list's number column at 96 dpi

struct Row {
    const char16_t* number;
    const char16_t* subject;
};
constexpr std::array<Row, 9> kRows{{{u"1", u"Dining"},
                                    {u"2", u"Museums"},
                                    {u"3", u"Parks and Gardens"},
                                    {u"4", u"Shopping"},
                                    {u"5", u"Hotels"},
                                    {u"6", u"Getting Around"},
                                    {u"7", u"Nightlife"},
                                    {u"8", u"Events"},
                                    {u"9", u"Useful Numbers"}}};

struct Database {
    const char16_t* group; // a new group header when not null
    const char16_t* name;
};
constexpr std::array<Database, 3> kDatabases{
    {{u"Cities", u"Harbourton"}, {nullptr, u"Riverside"}, {u"Walks", u"Old Town Walks"}}};

const DialogTemplate kTemplate{
    kDemoTemplateId,
    WS_POPUP | DS_SETFONT,
    0,
    0,
    0,
    139,
    150,
    u"",
    10,
    u"System",
    {{kDemoLogo, u"STATIC", res::kLogoText, 4, 1, 21, 22, res::kLogoStyle},
     {res::IDC_HOME_TITLE1, u"STATIC", u"Quillora", 28, 4, 102, 9, res::kStaticStyle},
     {res::IDC_HOME_TITLE2, u"STATIC", u"Demonstration", 28, 13, 108, 9, res::kStaticStyle},
     {res::IDC_HOME_PROMPT, u"STATIC", u"Subject:", 2, 30, 133, 8, res::kStaticStyle},
     {kDemoList, u"SysListView32", u"", 2, 38, 134, 70, res::kListStyle},
     {kDemoArrow, u"STATIC", u"", 2, 112, 10, 10, res::kChooserArrowStyle},
     {kDemoCaption, u"STATIC", u"Please choose here", 14, 113, 120, 9, res::kChooserCaptionStyle},
     {kDemoCheck, u"BUTTON", u"Enable ClearType", 4, 128, 90, 10, res::kCheckBoxStyle}}};

Hbitmap ScaledArrow(UINT id) {
    const Hbitmap resource = res::LoadBitmap(id);
    Picture picture;
    const bool made = resource && picture.FromBitmap(resource);
    if (resource)
        DeleteObject(resource);
    return made ? picture.MakeDibSection() : Hbitmap();
}

class CDemoDlg final : public CDialogImplBase, public CMessageFilter {
public:
    explicit CDemoDlg(CMessageLoop& loop) : loop(loop) { current = this; }
    ~CDemoDlg() override {
        if (current == this)
            current = nullptr;
    }
    // The live demonstration object, so that a failed creation knows
    // whether the window's end already deleted it.
    static inline CDemoDlg* current = nullptr;

    BOOL PreTranslateMessage(MSG* msg) override {
        if (!m_hWnd || !IsWindow(m_hWnd))
            return FALSE;
        const Hwnd list = GetDlgItem(m_hWnd, kDemoList);
        if (msg->message == WM_KEYDOWN && msg->hwnd == list) {
            // Enter on the list chooses its row; elsewhere it is the dialog's IDOK.
            if (msg->wParam == VK_RETURN) {
                ChooseRow(SelectedRow());
                return TRUE;
            }
            if (msg->wParam == 'C' && GetKeyState(VK_CONTROL) < 0) {
                if (const int row = SelectedRow(); row >= 0)
                    SetClipboardText(kRows[std::size_t(row)].subject);
                return TRUE;
            }
            // A pad goes round from one end of the list to the other, as the
            // detail screen's goes on to the next entry; arrow keys stop.
            const int last = int(kRows.size()) - 1;
            const int row = SelectedRow();
            if (((msg->wParam == VK_DOWN && row == last) || (msg->wParam == VK_UP && row == 0)) &&
                PadMarkWaiting()) {
                SelectRow(list, row == 0 ? last : 0);
                return TRUE;
            }
        }
        return IsDialogMessageW(m_hWnd, msg);
    }

    BOOL ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(hwnd);
            result = TRUE;
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_SIZE:
            FitWidths(LOWORD(std::uintptr_t(lParam)));
            return FALSE;
        case WM_NOTIFY:
            return OnNotify(reinterpret_cast<NMHDR*>(lParam));
        case kSearchDone:
            if (worker.joinable())
                worker.join();
            SetCursor(LoadCursorW(Hinstance(), IDC_ARROW));
            SetDlgItemCaption(u"Search complete");
            return TRUE;
        case WM_MOUSEWHEEL:
            OnWheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return TRUE;
        case kWheelStep:
            MoveSelection(int(LPARAM(wParam)));
            return TRUE;
        case kWheelDone:
            if (animator.joinable())
                animator.join();
            EndAnimation();
            if (wheelRows != 0)
                StartAnimator(); // rows turned after the animator's last look
            return TRUE;
        case WM_DESTROY:
            if (worker.joinable())
                worker.join();
            wheelRows = 0;
            if (animator.joinable()) {
                animator.join();
                EndAnimation();
            }
            loop.RemoveMessageFilter(this);
            for (const Hbitmap b : {logo, closedArrow, openArrow}) {
                if (b)
                    DeleteObject(b);
            }
            if (databaseMenu)
                DestroyMenu(databaseMenu);
            PostQuitMessage(0);
            return FALSE;
        default:
            return FALSE;
        }
    }

    void OnFinalMessage(Hwnd) override { delete this; }

private:
    void OnInitDialog(Hwnd hwnd) {
        SetWindowTextW(hwnd, u"Harbourton");
        AttachScreenChrome(hwnd);
        logo = res::LoadBitmap(res::IDB_LOGO);
        SendDlgItemImage(kDemoLogo, logo);
        closedArrow = ScaledArrow(res::IDB_ARROW_CLOSED);
        openArrow = ScaledArrow(res::IDB_ARROW_OPEN);
        SendDlgItemImage(kDemoArrow, closedArrow);

        const Hwnd list = GetDlgItem(hwnd, kDemoList);
        LVCOLUMNW column;
        column.mask = LVCF_WIDTH;
        column.cx = Scaled(kNumberWidth);
        SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
        SendMessageW(list, LVM_INSERTCOLUMNW, 1, LPARAM(&column));
        FitColumns();
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        SendMessageW(list, LVM_SETITEMCOUNT, kRows.size(), 0);
        SelectRow(list, 0);
        SetFocus(list);

        databaseMenu = CreatePopupMenu();
        for (std::size_t i = 0; i < kDatabases.size(); ++i) {
            if (kDatabases[i].group) {
                const std::u16string header = u"--" + std::u16string(kDatabases[i].group) + u"--";
                AppendMenuW(databaseMenu, MF_STRING | MF_GRAYED, 0, header.c_str());
            }
            const std::u16string entry = u"   " + std::u16string(kDatabases[i].name);
            AppendMenuW(databaseMenu, MF_STRING, res::ID_FIRST_DATABASE + i, entry.c_str());
        }
        CheckMenuItem(databaseMenu, res::ID_FIRST_DATABASE + openDatabase, MF_BYCOMMAND | MF_CHECKED);
        loop.AddMessageFilter(this);
    }

    // As the screens do with their size change: wide controls keep a margin
    // to the right edge whatever the template's units come to.
    void FitWidths(int clientWidth) {
        const int margin = Scaled(4);
        for (const int id :
             {res::IDC_HOME_TITLE1, res::IDC_HOME_TITLE2, res::IDC_HOME_PROMPT, kDemoList, kDemoCaption}) {
            const Hwnd control = GetDlgItem(m_hWnd, id);
            RECT r;
            if (!control || !GetWindowRect(control, &r))
                continue;
            MapWindowPoints(Hwnd(), m_hWnd, reinterpret_cast<POINT*>(&r), 2);
            MoveWindow(control, r.left, r.top, std::max<int>(0, clientWidth - margin - r.left),
                       r.bottom - r.top, TRUE);
        }
        FitColumns();
    }

    void FitColumns() {
        const Hwnd list = GetDlgItem(m_hWnd, kDemoList);
        RECT client;
        if (!list || !GetClientRect(list, &client))
            return;
        SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, std::max<int>(0, client.right - Scaled(kNumberWidth)));
    }

    static int Scaled(int v) { return (GetScreenProfile().dpiX * v + 48) / 96; }

    void SendDlgItemImage(int id, Hbitmap bitmap) {
        if (const Hwnd control = GetDlgItem(m_hWnd, id))
            SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(bitmap.value));
    }

    static void SelectRow(Hwnd list, int row) {
        LVITEMW item;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
    }

    int SelectedRow() const {
        return int(SendMessageW(GetDlgItem(m_hWnd, kDemoList), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    }

    BOOL OnNotify(NMHDR* header) {
        if (!header || header->idFrom != std::uintptr_t(kDemoList))
            return FALSE;
        if (header->code == LVN_GETDISPINFOW) {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            const int row = info->item.iItem;
            if (row >= 0 && std::size_t(row) < kRows.size() && (info->item.mask & LVIF_TEXT))
                info->item.pszText =
                    const_cast<char16_t*>(info->item.iSubItem == 0 ? kRows[row].number : kRows[row].subject);
            return TRUE;
        }
        if (header->code == NM_CLICK) {
            ChooseRow(reinterpret_cast<NMLISTVIEW*>(header)->iItem);
            return TRUE;
        }
        return FALSE;
    }

    void ChooseRow(int row) {
        if (row < 0 || std::size_t(row) >= kRows.size())
            return;
        const std::u16string text = u"You chose " + std::u16string(kRows[row].subject) + u".";
        MessageBoxW(m_hWnd, text, res::LoadString(res::IDS_APP_NAME), MB_OK | MB_ICONINFORMATION);
    }

    void OpenDatabaseMenu() {
        SendDlgItemImage(kDemoArrow, openArrow);
        TrackPopupMenuEx(databaseMenu, TPM_BOTTOMALIGN, 0,
                         GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYMENU), m_hWnd, nullptr);
        if (IsWindow(m_hWnd))
            SendDlgItemImage(kDemoArrow, closedArrow);
    }

    void SwitchDatabase(UINT index) {
        if (index >= kDatabases.size() || index == openDatabase)
            return;
        const std::u16string question = u"Open " + std::u16string(kDatabases[index].name) + u"?";
        if (MessageBoxW(m_hWnd, question, res::LoadString(res::IDS_APP_NAME), MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return;
        CheckMenuItem(databaseMenu, res::ID_FIRST_DATABASE + openDatabase, MF_BYCOMMAND | MF_UNCHECKED);
        openDatabase = index;
        CheckMenuItem(databaseMenu, res::ID_FIRST_DATABASE + openDatabase, MF_BYCOMMAND | MF_CHECKED);
        SetWindowTextW(m_hWnd, kDatabases[index].name);
        SetDlgItemCaption(kDatabases[index].name);
    }

    // A stand-in for the search worker: it runs off the user-interface
    // thread, counts itself for the tool's `wait`, and reports by posting.
    void StartSearch() {
        if (worker.joinable())
            return;
        SetCursor(LoadCursorW(Hinstance(), IDC_WAIT));
        SetDlgItemCaption(u"Searching...");
        NoteWorkerStarted();
        const Hwnd self = m_hWnd;
        worker = std::thread([self] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            PostMessageW(self, kSearchDone, 0, 0);
            NoteWorkerEnded();
        });
    }

    bool PadMarkWaiting() const {
        MSG next;
        return PeekMessageW(&next, m_hWnd, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE) &&
               next.wParam == VK_DPAD_MARK;
    }

    void MoveSelection(int rows) {
        const int row = std::clamp(SelectedRow() + rows, 0, int(kRows.size()) - 1);
        SelectRow(GetDlgItem(m_hWnd, kDemoList), row);
    }

    // The wheel moves the selection a row a notch (away from the user: up),
    // one row at a time as a smooth scroll moves: a stand-in for the content
    // view's, counted as an animation for the tool's `wait`.
    void OnWheel(int delta) {
        // Fine wheels and touchpads turn in parts of a notch.
        wheelRest += delta;
        wheelRows -= wheelRest / WHEEL_DELTA;
        wheelRest %= WHEEL_DELTA;
        if (!animator.joinable() && wheelRows != 0)
            StartAnimator();
    }

    void StartAnimator() {
        BeginAnimation();
        const Hwnd self = m_hWnd;
        animator = std::thread([self, &rows = wheelRows] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                int left = rows;
                while (left != 0 && !rows.compare_exchange_weak(left, left > 0 ? left - 1 : left + 1)) {
                }
                if (left == 0)
                    break;
                PostMessageW(self, kWheelStep, WPARAM(LPARAM(left > 0 ? 1 : -1)), 0);
            }
            PostMessageW(self, kWheelDone, 0, 0);
        });
    }

    void SetDlgItemCaption(std::u16string_view text) {
        if (const Hwnd caption = GetDlgItem(m_hWnd, kDemoCaption))
            SetWindowTextW(caption, text);
    }

    void OnCommand(UINT id, UINT) {
        const std::u16string_view caption = res::LoadString(res::IDS_APP_NAME);
        if (id >= res::ID_FIRST_DATABASE && id < res::ID_FIRST_DATABASE + kDatabases.size()) {
            SwitchDatabase(id - res::ID_FIRST_DATABASE);
            return;
        }
        switch (id) {
        case IDOK:
        case IDCANCEL:
        case res::ID_EXIT:
            DestroyWindow(m_hWnd);
            return;
        case res::ID_DATABASE_BUTTON:
        case kDemoArrow:
        case kDemoCaption:
            OpenDatabaseMenu();
            return;
        case kDemoLogo:
            // Links leave the program only through the launcher.
            if (OpenAddress(kWebSite) != 0)
                MessageBoxW(m_hWnd, u"The web site cannot be opened.", caption, MB_OK | MB_ICONSTOP);
            return;
        case res::ID_SEARCH:
            StartSearch();
            return;
        case res::ID_ABOUT:
            MessageBoxW(m_hWnd, u"Quillora 1.7.0.7", caption, MB_OK | MB_ICONINFORMATION);
            return;
        case res::ID_DELETE_DATABASE: {
            const std::u16string question = u"Delete " + std::u16string(kDatabases[openDatabase].name) + u"?";
            MessageBoxW(m_hWnd, question, caption, MB_YESNO | MB_ICONEXCLAMATION);
            return;
        }
        case kDemoCheck:
            return;
        default:
            if (id > 1000)
                MessageBoxW(m_hWnd, u"Not part of the demonstration.", caption, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }

    CMessageLoop& loop;
    Hbitmap logo;
    Hbitmap closedArrow;
    Hbitmap openArrow;
    Hmenu databaseMenu;
    UINT openDatabase = 0;
    std::thread worker;
    std::thread animator;
    std::atomic<int> wheelRows{0}; // rows still to move, positive downwards
    int wheelRest = 0;
};

} // namespace

const DialogTemplate& DemoTemplate() {
    return kTemplate;
}

Hwnd OpenDemo(CMessageLoop& loop) {
    RegisterControlClasses();
    InstallProgramResources();
    auto* dialog = new CDemoDlg(loop);
    const Hwnd hwnd = dialog->Create(Hwnd(), &kTemplate);
    if (!hwnd) {
        if (CDemoDlg::current == dialog)
            delete dialog;
        return Hwnd();
    }
    ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

int RunDemo() {
    backends::InstallDisplay();
    UseModalMessageBoxes();
    CMessageLoop loop;
    if (!OpenDemo(loop))
        return 1;
    const int code = loop.Run();
    ResetWindowSystem();
    return code;
}

} // namespace tools
