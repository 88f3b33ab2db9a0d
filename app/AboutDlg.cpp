#include "app/AboutDlg.h"

#include "app/VersionInfo.h"
#include "app/ViewerApp.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/chrome/DeviceId.h"
#include "resources/StringTable.h"

#include <algorithm>

using namespace plat;

namespace {

constexpr std::u16string_view kExitCode = u"41396";
constexpr std::u16string_view kDeviceIdCode = u"53180";
constexpr std::size_t kKeyBufferSize = 5;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr WORD kEnglishUs = 1033;
constexpr DWORD kUnicode = 1200;
// The legal box fills the dialog but for this margin.
constexpr int kLegalMargin = 2;

void Hide(Hwnd hwnd) {
    if (hwnd)
        ShowWindow(hwnd, SW_HIDE);
}

std::u16string Replaced(std::u16string_view text, std::u16string_view what, std::u16string_view with) {
    std::u16string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, what.size()) == what) {
            out += with;
            at += what.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

} // namespace

CAboutDlg::CAboutDlg(Form form) : CBaseDlg(res::IDD_ABOUT), legalForm(form == Form::Legal) {
    menuBarId = legalForm ? res::IDR_MENUBAR_DONE : res::IDR_MENUBAR_ABOUT;
}

CAboutDlg::~CAboutDlg() = default;

std::u16string& CAboutDlg::KeyBuffer() {
    static std::u16string keys;
    return keys;
}

void CAboutDlg::OnInitDialog() {
    InitDialog();
    versionText.Attach(GetDlgItem(m_hWnd, res::IDC_ABOUT_VERSION));
    legalNotice.Attach(GetDlgItem(m_hWnd, res::IDC_ABOUT_LEGAL_NOTICE));
    aboutText.Attach(GetDlgItem(m_hWnd, res::IDC_ABOUT_TEXT));
    legalBox = GetDlgItem(m_hWnd, res::IDC_ABOUT_LEGAL_BOX);
    logo = GetDlgItem(m_hWnd, res::IDC_LOGO);
    databaseLine.Attach(GetDlgItem(m_hWnd, res::IDC_ABOUT_DATABASE));
    productName.Attach(GetDlgItem(m_hWnd, res::IDC_ABOUT_PRODUCT));
    exitMessage.Attach(GetDlgItem(m_hWnd, res::IDC_ABOUT_EXIT_MESSAGE));
    if (legalForm)
        ShowLegalTerms();
    else
        ShowProgramAndDatabase();
}

void CAboutDlg::ShowLegalTerms() {
    for (const Hwnd h : {productName.m_hWnd, databaseLine.m_hWnd, legalNotice.m_hWnd, aboutText.m_hWnd, logo,
                         versionText.m_hWnd})
        Hide(h);
    if (!legalBox)
        return;
    MoveWindow(legalBox, kLegalMargin, kLegalMargin, initialSize.right - 2 * kLegalMargin,
               initialSize.bottom - 2 * kLegalMargin, TRUE);
    ShowWindow(legalBox, SW_SHOW);
    SetWindowTextW(legalBox, res::LoadString(res::IDS_LEGAL_TERMS));
}

void CAboutDlg::ShowProgramAndDatabase() {
    ShowLogo(logo);
    // Drawn over the legal notice, whose box overlaps them.
    for (const Hwnd h : {logo, versionText.m_hWnd})
        if (h)
            SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // These two wrap inside their boxes; a label fitted to one line of a long
    // text would run off the screen.
    legalNotice.autoSize = false;
    aboutText.autoSize = false;

    CVersionRes version;
    CVersionInfo(kUnicode, kEnglishUs).Read(version, std::nullopt);
    versionText.SetText(Replaced(version.String(CVersionRes::ProductVersion), u", ", u"."));

    const struct {
        CHLStatic& label;
        CHLStatic::Weight weight;
        int size;
        COLORREF colour;
    } fonts[] = {{productName, CHLStatic::Weight::Bold, 12, kBlack},
                 {databaseLine, CHLStatic::Weight::Bold, 12, kBlack},
                 {versionText, CHLStatic::Weight::Normal, 11, kBlack},
                 {exitMessage, CHLStatic::Weight::Bold, 11, kRed},
                 {legalNotice, CHLStatic::Weight::Normal, 11, kBlack},
                 {aboutText, CHLStatic::Weight::Normal, 11, kBlack}};
    for (const auto& f : fonts)
        if (f.label.m_hWnd)
            f.label.SetLabelFont(f.weight, ScaleForScreen(f.size), CHLStatic::Underlined::No, f.colour);

    productName.SetText(version.String(CVersionRes::ProductName));
    legalNotice.SetText(version.String(CVersionRes::LegalCopyright));
    // One-line labels whose font is taller than the template made them.
    for (CHLStatic* label : {&productName, &versionText, &databaseLine, &exitMessage})
        label->FitHeight();
    GiveTheAboutTextTheRoom();

    CViewerApp& app = GetApp();
    const CAppInfo* info = app.IsOpen() ? app.GetAppInfo() : nullptr;
    if (!info)
        return;
    static constexpr UINT kTypeLabels[] = {res::IDS_DBTYPE_FREEWARE, res::IDS_DBTYPE_SHAREWARE,
                                           res::IDS_DBTYPE_RETAIL, res::IDS_DBTYPE_DEMO};
    const std::uint16_t type = info->GetDbType();
    const std::u16string_view label =
        type < std::size(kTypeLabels) ? res::LoadString(kTypeLabels[type]) : u"";
    const unsigned v = info->GetDbVersion();
    const std::u16string name = app.GetName();
    const std::u16string shortName = name.size() > 3 ? name.substr(3) : std::u16string();
    databaseLine.SetText(FormatText(u"%s v(%u.%02u)", shortName, v / 100, v % 100));
    aboutText.SetText(FormatText(u"%s\n%s", label, info->GetAboutText()));
}

// The exit message sits at the foot of the dialog and the about text takes
// the room above it: a database's about text is often longer than the
// template's box, which would cut it off mid-line.
void CAboutDlg::GiveTheAboutTextTheRoom() {
    if (!aboutText.m_hWnd || !exitMessage.m_hWnd)
        return;
    const int margin = ScaleForScreen(2);
    const RECT message = ChildRect(exitMessage.m_hWnd);
    const int messageTop =
        std::max<int>(message.top, initialSize.bottom - margin - (message.bottom - message.top));
    MoveWindow(exitMessage.m_hWnd, message.left, messageTop, message.right - message.left,
               message.bottom - message.top, TRUE);
    const RECT text = ChildRect(aboutText.m_hWnd);
    MoveWindow(aboutText.m_hWnd, text.left, text.top, text.right - text.left,
               std::max<int>(text.bottom - text.top, messageTop - margin - text.top), TRUE);
}

void CAboutDlg::OnKey(UINT key) {
    if (legalForm)
        return;
    std::u16string& keys = KeyBuffer();
    if (keys.size() >= kKeyBufferSize)
        keys.erase(0, 1);
    keys.push_back(char16_t(key));
    if (keys == kExitCode) {
        SettingsStore& settings = GetApp().settings;
        const bool on = settings.ValueOf(u"ExitEnabled").AsInteger() != 0;
        settings.ValueOf(u"ExitEnabled").SetInteger(on ? 0 : 1);
        settings.Save();
        exitMessage.SetText(res::LoadString(on ? res::IDS_EXIT_DISABLED : res::IDS_EXIT_ENABLED));
        ShowWindow(exitMessage.m_hWnd, SW_SHOW);
    }
    if (keys == kDeviceIdCode)
        ShowDeviceIdentifier();
}

void CAboutDlg::ShowDeviceIdentifier() {
    char16_t identifier[260] = {};
    GetDeviceIdentifier(identifier, 260);
    MessageBoxW(GetActiveWindow(), identifier, u"Processor ID", MB_OK);
}

BOOL CAboutDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return Handled(result, TRUE);
    case WM_SIZE:
        TrackSize(LOWORD(lParam), HIWORD(lParam));
        return Handled(result);
    case WM_KEYDOWN:
        OnKey(UINT(wParam));
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == res::IDC_LOGO || LOWORD(wParam) == res::ID_LEGAL) {
            CAboutDlg legal(Form::Legal);
            legal.DoModal(hwnd);
            return Handled(result);
        }
        break;
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
