// gallery: one headless screen per control kind, inside the screens' chrome
// (title bar with "ok", the main menu bar), written as controls-<kind>-<dpi>.png
// at 96 and 192 dpi. The screen profile is switched in this process: every
// window, font and bitmap is made again after the switch, nothing is kept
// from the previous profile (the content's kept scale is forgotten too).
#include "app/BaseDlg.h"
#include "app/MainWnd.h"
#include "app/Startup.h"
#include "content/FontTable.h"
#include "controls/BitmapCtrl.h"
#include "controls/HLCombo.h"
#include "controls/HLListViewCtrl.h"
#include "controls/HLStatic.h"
#include "controls/ReflectorWnd.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/DialogImpl.h"
#include "platform/ui/Display.h"
#include "platform/ui/chrome/Shell.h"
#include "platform/ui/controls/CommonControls.h"
#include "resources/Bitmaps.h"
#include "resources/Ids.h"
#include "tools/Commands.h"
#include "tools/ScreenChrome.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace tools {

namespace {

using namespace plat;

// The program's styles. The control ids are the gallery's own, kept out of
// the program's range so that none reads as one of its controls.
constexpr DWORD kStatic = res::kStaticStyle;
constexpr DWORD kNotify = res::kNotifyStaticStyle;
constexpr DWORD kSeparator = res::kSeparatorStyle;
constexpr DWORD kList = res::kListStyle;
constexpr DWORD kCheck = res::kCheckBoxStyle;
constexpr DWORD kDisabled = WS_DISABLED;

enum class Kind { Static, Button, Edit, ListBox, UpDown, ListView, PagedList, Label, Chooser, Bitmap };

struct Screen {
    Kind kind;
    const char* name; // in the file name
    std::u16string_view title;
    std::vector<DialogItemTemplate> items;
};

const std::vector<Screen>& Screens() {
    static const std::vector<Screen> screens{
        {Kind::Static,
         "static",
         u"Statics",
         {{2001, u"STATIC", u"Left aligned, wrapping onto a second line when the text is long", 4, 2, 130, 20,
           kStatic},
          {2002, u"STATIC", u"Centred", 4, 24, 130, 10, kStatic | SS_CENTER},
          {2003, u"STATIC", u"Right aligned", 4, 36, 130, 10, kStatic | SS_RIGHT},
          {2004, u"STATIC", u"One line without wrapping, cut at the edge of the control", 4, 48, 130, 10,
           kStatic | SS_LEFTNOWORDWRAP},
          {2005, u"STATIC", u"", 0, 62, 137, 1, kSeparator},
          {2006, u"STATIC", u"Below the separator", 4, 66, 130, 10, kStatic},
          {2007, u"STATIC", u"Disabled text", 4, 78, 130, 10, kStatic | kDisabled},
          {2008, u"STATIC", u"", 4, 92, 24, 24, kStatic | SS_BITMAP | SS_CENTERIMAGE},
          {2009, u"STATIC", u"A bitmap static, centred", 32, 100, 104, 10, kStatic}}},
        {Kind::Button,
         "button",
         u"Buttons",
         {{2011, u"BUTTON", u"Push", 4, 4, 50, 14, 0x50010000},
          {2012, u"BUTTON", u"Default", 60, 4, 50, 14, 0x50010001},
          {2013, u"BUTTON", u"Checked", 4, 26, 100, 10, kCheck},
          {2014, u"BUTTON", u"Unchecked", 4, 40, 100, 10, kCheck},
          {2015, u"BUTTON", u"Disabled, checked", 4, 54, 100, 10, kCheck | kDisabled},
          {2016, u"BUTTON", u"Disabled, unchecked", 4, 68, 100, 10, kCheck | kDisabled}}},
        {Kind::Edit,
         "edit",
         u"Edits",
         {{2021, u"STATIC", u"Search for:", 4, 2, 130, 8, kStatic},
          {2022, u"EDIT", u"Harbour Street", 4, 12, 130, 12, res::kSearchEditStyle},
          {2023, u"STATIC", u"Read-only, several lines:", 4, 30, 130, 8, kStatic},
          {2024, u"EDIT",
           u"Quillora shows reference databases: city guides, directories and similar products.\r\n"
           u"This text is longer than the field, so the field scrolls and shows its scroll bar.\r\n"
           u"Line three.\r\nLine four.\r\nLine five.\r\nLine six.",
           4, 40, 130, 56, 0x50A00844}}},
        {Kind::ListBox,
         "listbox",
         u"List box",
         {{2031, u"STATIC", u"Font:", 4, 2, 130, 8, kStatic},
          {2032, u"LISTBOX", u"", 4, 12, 100, 70, 0x50810101}}},
        {Kind::UpDown,
         "updown",
         u"Up-downs",
         {{2041, u"STATIC", u"Font:", 5, 4, 60, 8, kStatic},
          {2042, u"LISTBOX", u"", 10, 14, 85, 10, res::kFontListStyle},
          {2043, u"msctls_updown32", u"", 103, 14, 20, 10, res::kWrapSpinStyle},
          {2044, u"STATIC", u"Size:", 5, 30, 60, 8, kStatic},
          {2045, u"EDIT", u"", 72, 28, 30, 12, res::kNumberEditStyle},
          {2046, u"msctls_updown32", u"", 103, 29, 20, 10, res::kSpinStyle},
          {2047, u"STATIC", u"Results:", 5, 46, 60, 8, kStatic},
          {2048, u"EDIT", u"", 72, 44, 30, 12, res::kNumberEditStyle},
          {2049, u"msctls_updown32", u"", 110, 42, 10, 16, 0x500000B2}}},
        {Kind::ListView,
         "listview",
         u"List view",
         {{2051, u"STATIC", u"Report view, owner data:", 4, 2, 130, 8, kStatic},
          {2052, u"SysListView32", u"", 3, 12, 131, 90, kList}}},
        {Kind::PagedList,
         "pagedlist",
         u"Paged list",
         {{2061, u"STATIC", u"Page 1 of 3:", 4, 2, 130, 8, kStatic},
          {2062, u"SysListView32", u"", 3, 12, 131, 130, kList}}},
        {Kind::Label,
         "label",
         u"Labels",
         {{2071, u"STATIC", u"Harbourton", 4, 2, 130, 20, kStatic},
          {2072, u"STATIC", u"City guide", 4, 24, 130, 12, kStatic},
          {2073, u"STATIC", u"Underlined link", 4, 40, 130, 12, kNotify},
          {2074, u"STATIC", u"Right aligned", 4, 56, 130, 12, kStatic | SS_RIGHT},
          {2075, u"STATIC", u"Centred", 4, 72, 130, 12, kStatic | SS_CENTER},
          {2076, u"STATIC", u"Please choose a subject:", 4, 88, 130, 12, kStatic}}},
        {Kind::Chooser,
         "chooser",
         u"Choosers",
         {{2081, u"STATIC", u"", 2, 4, 120, 10, kNotify},
          {2082, u"STATIC", u"", 2, 20, 120, 10, kNotify},
          {2083, u"STATIC", u"", 2, 36, 120, 10, kNotify}}},
        {Kind::Bitmap,
         "bitmap",
         u"Pictures",
         {{2091, u"STATIC", u"", 3, 2, 131, 70, kStatic}, {2092, u"STATIC", u"", 3, 76, 131, 70, kStatic}}},
    };
    return screens;
}

DialogTemplate TemplateOf(const Screen& screen) {
    DialogTemplate t;
    t.style = WS_POPUP | DS_SETFONT;
    t.cx = 140;
    t.cy = 150;
    t.pointSize = 10;
    t.faceName = u"System";
    t.items = screen.items;
    return t;
}

constexpr std::array<const char16_t*, 24> kTitles{
    u"Harbour Museum", u"Old Town Hall",  u"Riverside Park",   u"Lighthouse Point", u"Market Square",
    u"Cathedral",      u"Botanic Garden", u"Maritime Library", u"Fish Market",      u"North Pier",
    u"Castle Hill",    u"City Theatre",   u"Tram Museum",      u"Weavers' Quarter", u"Observatory",
    u"Glassworks",     u"Clock Tower",    u"Sailors' Chapel",  u"Customs House",    u"Bridge of Sighs",
    u"Harbour Baths",  u"Windmill Lane",  u"Old Brewery",      u"Signal Station"};

std::u16string TitleOf(std::uint32_t record) {
    return record < kTitles.size() ? std::u16string(kTitles[record]) : std::u16string();
}

// A 24-bit bottom-up BMP file image of w x h pixels at 96 dpi: a colour
// ramp with a checkered band and a black frame, so that scaling, row order
// and colour order all show.
std::vector<BYTE> MakeBmp(int w, int h) {
    const int stride = (w * 3 + 3) & ~3;
    const std::uint32_t bitsSize = std::uint32_t(stride * h);
    std::vector<BYTE> file(54 + bitsSize, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        file[at] = BYTE(v);
        file[at + 1] = BYTE(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, std::uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, bitsSize);
    for (int row = 0; row < h; ++row) {
        const int y = h - 1 - row; // from the top
        BYTE* line = file.data() + 54 + std::size_t(row) * std::size_t(stride);
        for (int x = 0; x < w; ++x) {
            BYTE r = BYTE(255 * x / std::max(1, w - 1));
            BYTE g = BYTE(255 * y / std::max(1, h - 1));
            BYTE b = 160;
            if (y > h / 3 && y < h / 3 + 8 && ((x / 4 + y / 4) % 2 == 0))
                r = g = b = 255;
            // Thick enough to survive a shrink to the control.
            if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3)
                r = g = b = 0;
            line[x * 3] = b;
            line[x * 3 + 1] = g;
            line[x * 3 + 2] = r;
        }
    }
    return file;
}

class CGalleryDlg final : public CDialogImplBase {
public:
    CGalleryDlg(const Screen& screen, Hfont listFont) : screen(screen), listFont(listFont) {
        for (std::uint32_t i = 0; i < kTitles.size(); ++i)
            items.push_back(i);
        shortItems = {0, 1, 2};
    }
    ~CGalleryDlg() override {
        if (logo)
            DeleteObject(logo);
    }

    BOOL ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        switch (message) {
        case WM_INITDIALOG:
            SetWindowTextW(hwnd, screen.title);
            AttachScreenChrome(hwnd);
            Fill();
            result = FALSE; // the focus stays where Fill put it
            return TRUE;
        case WM_NOTIFY:
            if (OnNotify(reinterpret_cast<NMHDR*>(lParam), result))
                return TRUE;
            return ReflectNotification(hwnd, message, wParam, lParam, result) ? TRUE : FALSE;
        default:
            return FALSE;
        }
    }

    // What needs the screen shown and active: an open drop-down closes as
    // soon as its list loses the focus to the activated dialog.
    void AfterShow() {
        if (screen.kind == Kind::Chooser)
            choosers[2].DropDown(true);
    }

private:
    Hwnd Item(int id) const { return GetDlgItem(m_hWnd, id); }

    static void SelectRow(Hwnd list, int row) {
        LVITEMW item;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
    }

    void Fill() {
        switch (screen.kind) {
        case Kind::Static:
            logo = res::LoadBitmap(res::IDB_LOGO);
            SendMessageW(Item(2008), STM_SETIMAGE, IMAGE_BITMAP, LPARAM(logo.value));
            break;
        case Kind::Button:
            for (const int id : {2013, 2015})
                SendMessageW(Item(id), BM_SETCHECK, BST_CHECKED, 0);
            SetFocus(Item(2011));
            break;
        case Kind::Edit:
            SetFocus(Item(2022));
            SendMessageW(Item(2022), EM_SETSEL, 0, 7);
            break;
        case Kind::ListBox:
            for (const char16_t* face :
                 {u"HL Palm", u"Tahoma", u"DejaVu Sans", u"DejaVu Serif", u"Courier New", u"Georgia",
                  u"Verdana", u"Arial", u"Times New Roman"})
                SendMessageW(Item(2032), LB_ADDSTRING, 0, LPARAM(face));
            SendMessageW(Item(2032), LB_SETCURSEL, 2, 0);
            SetFocus(Item(2032));
            break;
        case Kind::UpDown:
            for (const char16_t* face : {u"HL Palm", u"Tahoma", u"DejaVu Sans"})
                SendMessageW(Item(2042), LB_ADDSTRING, 0, LPARAM(face));
            SendMessageW(Item(2042), LB_SETCURSEL, 1, 0);
            SendMessageW(Item(2043), UDM_SETBUDDY, WPARAM(Item(2042).value), 0);
            SendMessageW(Item(2043), UDM_SETRANGE, 0, MAKELONG(2, 0));
            SendMessageW(Item(2043), UDM_SETPOS, 0, 1);
            for (const auto& [updown, buddy, low, high, pos] :
                 {std::array<int, 5>{2046, 2045, -4, 4, 2}, std::array<int, 5>{2049, 2048, 10, 500, 100}}) {
                SendMessageW(Item(updown), UDM_SETBUDDY, WPARAM(Item(buddy).value), 0);
                SendMessageW(Item(updown), UDM_SETRANGE, 0, MAKELONG(WORD(high), WORD(low)));
                SendMessageW(Item(updown), UDM_SETPOS, 0, MAKELONG(WORD(pos), 0));
            }
            SetFocus(Item(2045));
            break;
        case Kind::ListView: {
            const Hwnd list = Item(2052);
            LVCOLUMNW column;
            column.mask = LVCF_WIDTH;
            column.cx = ScaleForScreen(24, ScreenAxis::Horizontal);
            SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
            RECT client;
            GetClientRect(list, &client);
            column.cx = client.right - column.cx;
            SendMessageW(list, LVM_INSERTCOLUMNW, 1, LPARAM(&column));
            SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
            SendMessageW(list, LVM_SETITEMCOUNT, kTitles.size(), 0);
            // The client narrowed for the scroll bar: the text column follows.
            GetClientRect(list, &client);
            SendMessageW(list, LVM_SETCOLUMNWIDTH, 1,
                         client.right - ScaleForScreen(24, ScreenAxis::Horizontal));
            SelectRow(list, 2);
            SetFocus(list);
            break;
        }
        case Kind::PagedList:
            pagedList.Attach(Item(2062));
            PrepareScreenList(pagedList, listFont, 8);
            pagedList.SetItems(&items, nullptr);
            pagedList.SelectItem(1);
            SetFocus(pagedList.m_hWnd);
            break;
        case Kind::Label:
            FillLabels();
            break;
        case Kind::Chooser:
            for (int i = 0; i < 3; ++i) {
                CHLCombo& chooser = choosers[std::size_t(i)];
                chooser.Attach(Item(2081 + i));
                chooser.SetFont(listFont, FALSE);
                chooser.list.SetItems(i == 2 ? &items : &shortItems, nullptr);
                chooser.LayoutDropDown();
            }
            choosers[0].Select(1);
            choosers[1].DropDown(false); // "Please choose here"
            choosers[2].Select(4);
            break;
        case Kind::Bitmap:
            for (int i = 0; i < 2; ++i) {
                CBitmapCtrl& control = pictures[std::size_t(i)];
                control.Attach(Item(2091 + i));
                // The first fits and is centred; the second is shrunk to the control.
                const std::vector<BYTE> bmp = i == 0 ? MakeBmp(120, 60) : MakeBmp(400, 200);
                control.picture.Decode(bmp.data(), bmp.size());
            }
            break;
        }
    }

    void FillLabels() {
        struct LabelStyle {
            CHLStatic::Weight weight;
            int extra; // at 96 dpi
            CHLStatic::Underlined underline;
            COLORREF colour;
        };
        const std::array<LabelStyle, 6> styles{{
            {CHLStatic::Weight::Bold, 16, CHLStatic::Underlined::No, RGB(0, 0, 0)},
            {CHLStatic::Weight::Normal, 8, CHLStatic::Underlined::No, RGB(0x40, 0x40, 0x40)},
            {CHLStatic::Weight::Normal, 8, CHLStatic::Underlined::Yes, RGB(0, 0, 0xC0)},
            {CHLStatic::Weight::Bold, 8, CHLStatic::Underlined::No, RGB(0xA0, 0, 0)},
            {CHLStatic::Weight::Normal, 8, CHLStatic::Underlined::No, RGB(0, 0x80, 0)},
            {CHLStatic::Weight::Normal, 10, CHLStatic::Underlined::No, RGB(0, 0, 0)},
        }};
        for (std::size_t i = 0; i < styles.size(); ++i) {
            labels[i].Attach(Item(2071 + int(i)));
            labels[i].SetLabelFont(styles[i].weight, ScaleForScreen(styles[i].extra), styles[i].underline,
                                   styles[i].colour);
        }
    }

    bool OnNotify(NMHDR* header, LRESULT& result) {
        if (!header || header->idFrom != 2052 || header->code != LVN_GETDISPINFOW)
            return false;
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        const int row = info->item.iItem;
        if (row < 0 || std::size_t(row) >= kTitles.size() || !(info->item.mask & LVIF_TEXT))
            return true;
        if (info->item.iSubItem == 0) {
            number = Widen(std::to_string(row + 1));
            info->item.pszText = number.data();
        } else {
            info->item.pszText = const_cast<char16_t*>(kTitles[std::size_t(row)]);
        }
        result = TRUE;
        return true;
    }

    const Screen& screen;
    Hfont listFont;
    Hbitmap logo;
    std::vector<std::uint32_t> items;
    std::vector<std::uint32_t> shortItems;
    std::u16string number;
    CHLListViewCtrl pagedList;
    std::array<CHLStatic, 6> labels;
    std::array<CHLCombo, 3> choosers;
    std::array<CBitmapCtrl, 2> pictures;
};

// Sets QUILLORA_SCREEN for the scope and puts the old value back after.
class ScreenSwitch {
public:
    explicit ScreenSwitch(const std::string& profile) {
        if (const char* old = std::getenv("QUILLORA_SCREEN"))
            previous = old;
        setenv("QUILLORA_SCREEN", profile.c_str(), 1);
        ReloadScreenProfile();
        ForgetScreenDpi();
    }
    ~ScreenSwitch() {
        if (previous)
            setenv("QUILLORA_SCREEN", previous->c_str(), 1);
        else
            unsetenv("QUILLORA_SCREEN");
        ReloadScreenProfile();
        ForgetScreenDpi();
    }
    ScreenSwitch(const ScreenSwitch&) = delete;
    ScreenSwitch& operator=(const ScreenSwitch&) = delete;

private:
    std::optional<std::string> previous;
};

// One screen at the current profile; false with a message on `err` when it
// cannot be made, a message box opened while it was made, or the file cannot
// be written.
bool ShootScreen(const Screen& screen, const std::filesystem::path& file, std::ostream& err) {
    ResetWindowSystem();
    ResetShell();
    backends::InstallHeadless().SetStarveLimit(50);
    const LOGFONTW description = ListFontDescription(ClearType::On);
    const Hfont listFont = CreateFontIndirectW(&description);
    bool ok = true;
    {
        const DialogTemplate t = TemplateOf(screen);
        CGalleryDlg dialog(screen, listFont);
        if (!dialog.Create(Hwnd(), &t)) {
            err << "the " << screen.name << " screen cannot be made\n";
            ok = false;
        } else {
            ShowWindow(dialog.m_hWnd, SW_SHOW);
            backends::PumpUntilIdle();
            dialog.AfterShow();
            backends::PumpUntilIdle();
            if (!backends::SaveFrame(file)) {
                err << "cannot write " << file.string() << '\n';
                ok = false;
            }
        }
        // The windows go while their objects still live.
        ResetWindowSystem();
        ResetShell();
    }
    if (listFont)
        DeleteObject(listFont);
    return ok;
}

int RunGallery(const std::string& out, const std::vector<int>& dpis, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        err << "cannot make the folder " << out << ": " << ec.message() << '\n';
        return 1;
    }
    RegisterControlClasses();
    RegisterControlWindowClasses();
    InstallProgramResources();
    CHLListViewCtrl::SetTitleSource(TitleOf);
    int boxes = 0;
    MessageBoxPresenter previous = SetMessageBoxPresenter([&](const MessageBoxRequest& request) {
        err << "message box: " << Utf16ToUtf8(request.text) << '\n';
        ++boxes;
        return IDOK;
    });
    bool ok = true;
    for (const int dpi : dpis) {
        const ScreenSwitch profile(dpi == 96 ? "240x320@96" : "480x640@192");
        for (const Screen& screen : Screens()) {
            const std::string name =
                "controls-" + std::string(screen.name) + "-" + std::to_string(dpi) + ".png";
            ok = ShootScreen(screen, std::filesystem::path(out) / name, err) && ok;
        }
    }
    SetMessageBoxPresenter(std::move(previous));
    CHLListViewCtrl::SetTitleSource(nullptr);
    return ok && boxes == 0 ? 0 : 1;
}

} // namespace

void AddGalleryCommand(CLI::App& app, int& exitCode) {
    auto* gallery = app.add_subcommand(
        "gallery", "Write a screenshot of every control kind at 96 and 192 dpi (controls-KIND-DPI.png)");
    struct GalleryArgs {
        std::string out;
        std::vector<int> dpis{96, 192};
    };
    auto args = std::make_shared<GalleryArgs>();
    gallery->add_option("--out", args->out, "Folder for the PNG files")->required();
    gallery->add_option("--dpi", args->dpis, "Only these resolutions (96, 192)")
        ->check(CLI::IsMember({96, 192}));
    gallery->callback([&exitCode, args] { exitCode = RunGallery(args->out, args->dpis, std::cerr); });
}

} // namespace tools
