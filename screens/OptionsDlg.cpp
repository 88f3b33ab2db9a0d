#include "screens/OptionsDlg.h"

#include "app/ViewerApp.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Paint.h"
#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/UpDown.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <tuple>

using namespace plat;

namespace {

constexpr COLORREF kLabelColour = RGB(57, 79, 154);

int CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
    reinterpret_cast<std::vector<LOGFONTW>*>(param)->push_back(*font);
    return 1;
}

void ShowNumber(Hwnd field, int value) {
    SetWindowTextW(field, FormatText(u"%d", value));
}

// The number a field holds, within [min(a, b), max(a, b)]; none when it holds
// no number (empty, or a lone minus sign). Too many digits count as the end
// of the range on their side.
std::optional<int> TypedNumber(Hwnd field, int a, int b) {
    const std::string text = Utf16ToUtf8(GetWindowTextW(field));
    const int low = std::min(a, b), high = std::max(a, b);
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range)
        return text.front() == '-' ? low : high;
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return int(std::clamp<long long>(value, low, high));
}

} // namespace

COptionsDlg::COptionsDlg() : CBaseDlg(res::IDD_OPTIONS) {
    menuBarId = res::IDR_MENUBAR_OPTIONS;
}

COptionsDlg::~COptionsDlg() = default;

void COptionsDlg::OnInitDialog() {
    separator = GetDlgItem(m_hWnd, res::IDC_SEPARATOR);
    title.Attach(GetDlgItem(m_hWnd, res::IDC_OPTIONS_TITLE));
    fontLabel.Attach(GetDlgItem(m_hWnd, res::IDC_OPTIONS_FONT_LABEL));
    sizeLabel.Attach(GetDlgItem(m_hWnd, res::IDC_OPTIONS_SIZE_LABEL));
    resultsLabel.Attach(GetDlgItem(m_hWnd, res::IDC_OPTIONS_RESULTS_LABEL));
    sizeSpin = GetDlgItem(m_hWnd, res::IDC_OPTIONS_SIZE_SPIN);
    sizeField = GetDlgItem(m_hWnd, res::IDC_OPTIONS_SIZE);
    resultsSpin = GetDlgItem(m_hWnd, res::IDC_OPTIONS_RESULTS_SPIN);
    resultsField = GetDlgItem(m_hWnd, res::IDC_OPTIONS_RESULTS);
    fontList = GetDlgItem(m_hWnd, res::IDC_OPTIONS_FONT);
    clearType = GetDlgItem(m_hWnd, res::IDC_OPTIONS_CLEARTYPE);
    fontSpin = GetDlgItem(m_hWnd, res::IDC_OPTIONS_FONT_SPIN);
    // A tap on the font list then opens every face as a full list.
    if (fontSpin)
        SetWindowLongW(fontSpin, GWL_STYLE, GetWindowLongW(fontSpin, GWL_STYLE) | UDS_EXPANDABLE);

    InitDialog();

    title.SetText(res::LoadString(res::IDS_OPTIONS_TITLE));
    sizeLabel.SetText(res::LoadString(res::IDS_OPTIONS_SIZE));
    resultsLabel.SetText(res::LoadString(res::IDS_MAX_RESULTS));
    fontLabel.SetText(res::LoadString(res::IDS_OPTIONS_FONT));

    CViewerApp& app = GetApp();
    const int dpi = ScreenDpi(ScreenAxis::Vertical);
    sizeAdjustment = scale(app.viewFont.lfHeight, 96, dpi);
    ShowNumber(sizeField, sizeAdjustment);
    maxResults = int(app.settings.ValueOf(u"MaxSearchItems").AsInteger());
    ShowNumber(resultsField, maxResults);
    SendMessageW(clearType, BM_SETCHECK, app.settings.ValueOf(u"UseClearType").AsInteger() ? BST_CHECKED : 0,
                 0);

    title.SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(13), CHLStatic::Underlined::No, kLabelColour);
    for (CHLStatic* label : {&fontLabel, &sizeLabel, &resultsLabel})
        label->SetLabelFont(CHLStatic::Weight::Bold, ScaleForScreen(12), CHLStatic::Underlined::No,
                            kLabelColour);

    MakeRoomForLabels();
    FillFontList();

    SendMessageW(sizeSpin, UDM_SETRANGE, 0, MAKELPARAM(WORD(short(kSizeUpper)), WORD(short(kSizeLower))));
    SendMessageW(resultsSpin, UDM_SETRANGE, 0,
                 MAKELPARAM(WORD(short(kResultsUpper)), WORD(short(kResultsLower))));
    SendMessageW(sizeSpin, UDM_SETPOS, 0, MAKELPARAM(WORD(short(sizeAdjustment)), 0));
    SendMessageW(resultsSpin, UDM_SETPOS, 0, MAKELPARAM(WORD(short(maxResults)), 0));

    // Back erases in the number fields instead of closing the screen.
    const WORD flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    SendMessageW(menuBar, SHCMBM_OVERRIDEKEY, VK_TBACK, MAKELPARAM(flags, flags));
}

void COptionsDlg::MakeRoomForLabels() {
    for (CHLStatic* label : {&title, &fontLabel, &sizeLabel, &resultsLabel})
        label->FitHeight();
    const int gap = ScaleForScreen(2);
    auto move = [this](Hwnd h, int dx, int dy, int dw) { MoveChild(h, dx, dy, dw, 0); };

    // Top to bottom, each row clear of the one above.
    const std::vector<std::vector<Hwnd>> rows = {{title.m_hWnd},
                                                 {separator},
                                                 {fontLabel.m_hWnd},
                                                 {fontList, fontSpin},
                                                 {sizeLabel.m_hWnd, sizeField, sizeSpin},
                                                 {resultsLabel.m_hWnd, resultsField, resultsSpin},
                                                 {clearType}};
    int shift = 0;
    int above = INT32_MIN / 2;
    for (const auto& row : rows) {
        int top = INT32_MAX, bottom = INT32_MIN;
        for (const Hwnd h : row)
            if (h) {
                top = std::min<int>(top, ChildRect(h).top);
                bottom = std::max<int>(bottom, ChildRect(h).bottom);
            }
        if (top == INT32_MAX)
            continue;
        shift = std::max(shift, above + gap - top);
        for (const Hwnd h : row)
            move(h, 0, shift, 0);
        above = bottom + shift;
    }

    // The number fields right of their labels, each wide enough for the
    // widest number it may show.
    const int labelsEnd =
        std::max(ChildRect(sizeLabel.m_hWnd).right, ChildRect(resultsLabel.m_hWnd).right) + gap;
    const int fieldsStart = std::min(ChildRect(sizeSpin).left, ChildRect(resultsSpin).left);
    const int dx = std::max(0, labelsEnd - fieldsStart);
    for (const auto& [spin, field, widest] :
         {std::tuple{sizeSpin, sizeField, u"-10"}, std::tuple{resultsSpin, resultsField, u"500"}}) {
        if (!spin || !field)
            continue;
        const Hdc dc = GetDC(field);
        const Hgdiobj old = SelectObject(dc, Hfont(std::uint32_t(SendMessageW(field, WM_GETFONT, 0, 0))));
        SIZE text{};
        GetTextExtentExPointW(dc, widest, 3, 0, nullptr, nullptr, &text);
        SelectObject(dc, old);
        ReleaseDC(field, dc);
        const RECT f = ChildRect(field);
        const int dw = std::max(0, int(text.cx) + 2 * gap - int(f.right - f.left));
        move(spin, dx, 0, 0);
        move(field, dx, 0, dw);
    }
    // Each label level with its field.
    for (const auto& [label, field] :
         {std::pair{sizeLabel.m_hWnd, sizeField}, std::pair{resultsLabel.m_hWnd, resultsField}}) {
        if (!label || !field)
            continue;
        // Centred on the field, but never above its top (the row above).
        const RECT l = ChildRect(label), f = ChildRect(field);
        move(label, 0, std::max<int>((f.top + f.bottom - l.top - l.bottom) / 2, f.top - l.top), 0);
    }
}

void COptionsDlg::FillFontList() {
    faces.clear();
    SendMessageW(fontList, LB_RESETCONTENT, 0, 0);
    const std::u16string databaseDefault(res::LoadString(res::IDS_DATABASE_DEFAULT));
    SendMessageW(fontList, LB_ADDSTRING, 0, LPARAM(databaseDefault.c_str()));
    const Hdc dc = GetDC(m_hWnd);
    EnumFontFamiliesW(dc, nullptr, &CollectFamily, LPARAM(&faces));
    ReleaseDC(m_hWnd, dc);
    // Code-unit order, letter case counting.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const LOGFONTW& a, const LOGFONTW& b) { return FaceName(a) < FaceName(b); });
    for (const LOGFONTW& face : faces) {
        const std::u16string name = FaceName(face);
        SendMessageW(fontList, LB_ADDSTRING, 0, LPARAM(name.c_str()));
    }
    const std::u16string chosen = FaceName(GetApp().viewFont);
    const LRESULT found =
        chosen.empty() ? LB_ERR : SendMessageW(fontList, LB_FINDSTRINGEXACT, 0, LPARAM(chosen.c_str()));
    SendMessageW(fontList, LB_SETCURSEL, WPARAM(found == LB_ERR ? 0 : found), 0);
}

void COptionsDlg::OnSpinner(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) != SB_THUMBPOSITION)
        return;
    const Hwnd from{std::uint32_t(lParam)};
    const int position = short(HIWORD(wParam));
    if (from == sizeSpin) {
        sizeAdjustment = position;
        ShowNumber(sizeField, sizeAdjustment);
    } else if (from == resultsSpin) {
        maxResults = position;
        ShowNumber(resultsField, maxResults);
    }
}

void COptionsDlg::Done(UINT command) {
    if (const auto typed = TypedNumber(sizeField, kSizeLower, kSizeUpper))
        sizeAdjustment = *typed;
    if (const auto typed = TypedNumber(resultsField, kResultsLower, kResultsUpper))
        maxResults = *typed;

    CViewerApp& app = GetApp();
    const LRESULT item = SendMessageW(fontList, LB_GETCURSEL, 0, 0);
    if (item >= 1 && std::size_t(item) <= faces.size())
        app.viewFont = faces[std::size_t(item) - 1];
    else
        app.viewFont = LOGFONTW{};
    app.viewFont.lfHeight = scale(sizeAdjustment, ScreenDpi(ScreenAxis::Vertical), 96);

    const auto bytes = WriteLogFont(app.viewFont);
    app.settings.ValueOf(u"LogFont").SetBytes(std::vector<BYTE>(bytes.begin(), bytes.end()));
    app.settings.ValueOf(u"MaxSearchItems").SetInteger(DWORD(maxResults));
    app.settings.ValueOf(u"UseClearType")
        .SetInteger(SendMessageW(clearType, BM_GETCHECK, 0, 0) == BST_CHECKED);
    // A failed save is not reported: the choices hold for this run.
    app.settings.Save();
    EndDialog(command);
}

BOOL COptionsDlg::ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return Handled(result, TRUE);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case res::ID_OPTIONS_APPLIED:
            Done(LOWORD(wParam));
            return Handled(result);
        case IDCANCEL:
        case res::ID_STOP_SEARCH:
            EndDialog(LOWORD(wParam));
            return Handled(result);
        case res::IDC_OPTIONS_FONT:
        case res::IDC_OPTIONS_CLEARTYPE:
            return Handled(result);
        default:
            break;
        }
        break;
    case WM_HSCROLL:
        OnSpinner(wParam, lParam);
        return Handled(result);
    case WM_HOTKEY:
        if (HIWORD(std::uintptr_t(lParam)) == VK_TBACK) {
            SHSendBackToFocusWindow(message, wParam, lParam);
            return Handled(result);
        }
        break;
    case WM_SIZE:
        if (TrackSize(LOWORD(lParam), HIWORD(lParam)) && separator) {
            const RECT r = ChildRect(separator);
            MoveWindow(separator, r.left, r.top, initialSize.right - r.left, r.bottom - r.top, TRUE);
        }
        return Handled(result);
    default:
        break;
    }
    return CBaseDlg::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
}
