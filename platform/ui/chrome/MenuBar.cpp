#include "platform/ui/chrome/MenuBar.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/File.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowImpl.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/chrome/ShellState.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

namespace plat {

namespace {

inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr WORD kNoSubMenu = 0xFFFF;
// More buttons than fit on any screen means a damaged resource.
inline constexpr WORD kMaxButtons = 16;
inline constexpr std::size_t kMaxTooltips = 64;

const COLORREF kBarFace = RGB(222, 230, 245);
const COLORREF kBarEdge = RGB(112, 134, 180);
const COLORREF kDivider = RGB(160, 176, 208);
const COLORREF kText = RGB(0, 0, 0);
const COLORREF kGreyText = RGB(150, 156, 170);
const COLORREF kPressedFace = RGB(49, 106, 197);
const COLORREF kPressedText = RGB(255, 255, 255);

struct Button {
    WORD image = 0xFFFE;
    int command = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = TBSTYLE_AUTOSIZE;
    std::u16string text;
    Hmenu dropDown;
    RECT rect; // bar client coordinates; empty while hidden
};

bool Actionable(const Button& b) {
    return (b.state & TBSTATE_ENABLED) && !(b.state & (TBSTATE_HIDDEN | TBSTATE_INDETERMINATE));
}

void FillColor(Hdc dc, const RECT& r, COLORREF color) {
    const Hbrush brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

std::string Json(std::u16string_view text) {
    std::string out = "\"";
    for (char c : Utf16ToUtf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

class CMenuBar final : public CWindowImpl {
public:
    CMenuBar(Hwnd owner, Hmenu menu, std::vector<Button> buttons)
        : owner(owner), menu(menu), buttons(std::move(buttons)) {}
    ~CMenuBar() override {
        if (menu)
            DestroyMenu(menu);
    }

    BOOL ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
    void OnFinalMessage(Hwnd hwnd) override;

    shell::BackOverride Override(UINT vk) const {
        auto it = overrides.find(vk);
        if (it == overrides.end())
            return {};
        return {bool(it->second & SHMBOF_NODEFAULT), bool(it->second & SHMBOF_NOTIFY)};
    }
    bool ButtonRect(UINT command, RECT* out) const {
        const Button* b = ByCommand(int(command));
        if (!b || (b->state & TBSTATE_HIDDEN) || b->rect.right <= b->rect.left)
            return false;
        *out = b->rect;
        return true;
    }
    const std::vector<std::u16string>& Tooltips() const { return tooltips; }
    void Layout();

private:
    Button* ByCommand(int command) {
        for (Button& b : buttons)
            if (b.command == command)
                return &b;
        return nullptr;
    }
    const Button* ByCommand(int command) const { return const_cast<CMenuBar*>(this)->ByCommand(command); }
    int HitButton(POINT client) const {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (!(buttons[i].state & TBSTATE_HIDDEN) && ui::Inside(buttons[i].rect, client))
                return int(i);
        return -1;
    }
    void Paint();
    void StylusDown(POINT client);
    void StylusUp(POINT client);
    LRESULT GetButtonInfo(int command, TBBUTTONINFOW* info) const;
    BOOL SetButtonInfo(int command, const TBBUTTONINFOW* info);
    void Describe(std::string& out) const;

    Hwnd owner;
    Hmenu menu;
    std::vector<Button> buttons;
    std::vector<std::u16string> tooltips;
    std::map<UINT, WORD> overrides;
    int pressed = -1;
    bool tracking = false;
};

std::unordered_map<Hwnd, CMenuBar*>& Bars() {
    static std::unordered_map<Hwnd, CMenuBar*> bars;
    return bars;
}

CMenuBar* BarOf(Hwnd hwnd) {
    auto it = Bars().find(hwnd);
    return it == Bars().end() || !IsWindow(hwnd) ? nullptr : it->second;
}

void RegisterMenuBarClass() {
    shell::RegisterBarClass(kMenuBarClass);
}

void CMenuBar::Layout() {
    const Hdc dc = GetDC(Hwnd());
    const Hgdiobj oldFont = SelectObject(dc, ui::SystemFont());
    RECT client;
    GetClientRect(m_hWnd, &client);
    int x = 0;
    for (Button& b : buttons) {
        if (b.state & TBSTATE_HIDDEN) {
            b.rect = RECT{};
            continue;
        }
        SIZE s{};
        GetTextExtentPoint32W(dc, b.text.c_str(), int(b.text.size()), &s);
        int width = int(s.cx) + ui::Scale(20);
        if (b.dropDown)
            width += ui::Scale(9);
        width = std::max(width, ui::Scale(40));
        b.rect = RECT{x, client.top + ui::Scale(1), std::min<LONG>(client.right, x + width), client.bottom};
        x += width + ui::Scale(1);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(Hwnd(), dc);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CMenuBar::Paint() {
    PAINTSTRUCT ps;
    const Hdc dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    FillColor(dc, client, kBarFace);
    FillColor(dc, RECT{0, 0, client.right, ui::Scale(1)}, kBarEdge);
    const Hgdiobj oldFont = SelectObject(dc, ui::SystemFont());
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Button& b = buttons[i];
        if (b.state & TBSTATE_HIDDEN || b.rect.right <= b.rect.left)
            continue;
        const bool down = int(i) == pressed;
        if (down)
            FillColor(dc, b.rect, kPressedFace);
        const COLORREF ink = down ? kPressedText : Actionable(b) ? kText : kGreyText;
        SetTextColor(dc, ink);
        RECT text = b.rect;
        if (b.dropDown)
            text.right -= ui::Scale(9);
        DrawTextW(dc, b.text.c_str(), int(b.text.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (b.dropDown) {
            // A small upward triangle: the menu opens above the bar.
            const int rows = ui::Scale(3);
            const int cx = b.rect.right - ui::Scale(11);
            const int cy = (b.rect.top + b.rect.bottom) / 2 - rows / 2;
            const Hbrush brush = CreateSolidBrush(ink);
            for (int r = 0; r < rows; ++r) {
                const RECT line{cx - r, cy + r, cx + r + 1, cy + r + 1};
                FillRect(dc, &line, brush);
            }
            DeleteObject(brush);
        }
        const RECT divider{b.rect.right, b.rect.top + ui::Scale(4), b.rect.right + ui::Scale(1),
                           b.rect.bottom - ui::Scale(4)};
        FillColor(dc, divider, kDivider);
    }
    SelectObject(dc, oldFont);
    EndPaint(m_hWnd, &ps);
}

void CMenuBar::StylusDown(POINT client) {
    const int i = HitButton(client);
    if (i < 0 || !Actionable(buttons[std::size_t(i)]) || !IsWindowEnabled(owner) || tracking)
        return;
    pressed = i;
    InvalidateRect(m_hWnd, &buttons[std::size_t(i)].rect, TRUE);
    UpdateWindow(m_hWnd);
    const Hmenu dropDown = buttons[std::size_t(i)].dropDown;
    if (!dropDown)
        return;
    // Menus open on the press, upward from the bar, left-aligned with the button.
    const Hwnd self = m_hWnd;
    const Hwnd screen = owner;
    POINT at{buttons[std::size_t(i)].rect.left, 0};
    ClientToScreen(self, &at);
    tracking = true;
    TrackPopupMenuEx(dropDown, TPM_LEFTALIGN | TPM_BOTTOMALIGN, at.x, at.y, screen, nullptr);
    if (!BarOf(self))
        return; // the choice's window went away with the bar
    tracking = false;
    pressed = -1;
    InvalidateRect(self, nullptr, TRUE);
}

void CMenuBar::StylusUp(POINT client) {
    const int was = pressed;
    if (was < 0)
        return;
    pressed = -1;
    InvalidateRect(m_hWnd, nullptr, TRUE);
    const Button& b = buttons[std::size_t(was)];
    if (b.dropDown || HitButton(client) != was || !Actionable(b) || !IsWindowEnabled(owner))
        return;
    PostMessageW(owner, WM_COMMAND, MAKEWPARAM(WORD(b.command), 0), 0);
}

LRESULT CMenuBar::GetButtonInfo(int command, TBBUTTONINFOW* info) const {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Button& b = buttons[i];
        if (b.command != command)
            continue;
        if (!info)
            return -1;
        if (info->dwMask & TBIF_COMMAND)
            info->idCommand = b.command;
        if (info->dwMask & TBIF_IMAGE)
            info->iImage = b.image;
        if (info->dwMask & TBIF_STATE)
            info->fsState = b.state;
        if (info->dwMask & TBIF_STYLE)
            info->fsStyle = b.style;
        if (info->dwMask & TBIF_LPARAM)
            info->lParam = b.dropDown.value;
        if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
            const std::size_t n = std::min(b.text.size(), std::size_t(info->cchText - 1));
            std::copy_n(b.text.data(), n, info->pszText);
            info->pszText[n] = 0;
        }
        return LRESULT(i);
    }
    return -1;
}

BOOL CMenuBar::SetButtonInfo(int command, const TBBUTTONINFOW* info) {
    Button* b = ByCommand(command);
    if (!b || !info)
        return FALSE;
    if (info->dwMask & TBIF_STATE)
        b->state = info->fsState;
    if (info->dwMask & TBIF_STYLE)
        b->style = info->fsStyle;
    if (info->dwMask & TBIF_IMAGE)
        b->image = WORD(info->iImage);
    if (info->dwMask & TBIF_TEXT)
        b->text = info->pszText ? std::u16string(info->pszText) : std::u16string();
    if (info->dwMask & TBIF_LPARAM)
        b->dropDown = Hmenu(std::uint32_t(info->lParam));
    if (info->dwMask & TBIF_COMMAND)
        b->command = info->idCommand;
    if (pressed >= 0 && !Actionable(buttons[std::size_t(pressed)]))
        pressed = -1;
    Layout();
    return TRUE;
}

void CMenuBar::Describe(std::string& out) const {
    out += ",\"buttons\":[";
    bool first = true;
    for (const Button& b : buttons) {
        if (!first)
            out += ",";
        first = false;
        const char* state = (b.state & TBSTATE_HIDDEN) ? "hidden" : Actionable(b) ? "enabled" : "grayed";
        out += "{\"text\":" + Json(b.text) + ",\"id\":" + std::to_string(b.command) + ",\"state\":\"" +
               state + "\"}";
    }
    out += "]";
}

BOOL CMenuBar::ProcessWindowMessage(Hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_PAINT:
        Paint();
        return TRUE;
    case WM_ERASEBKGND:
        result = 1;
        return TRUE;
    case WM_LBUTTONDOWN:
        StylusDown(POINT{LOWORD(LPARAM(lParam)), HIWORD(LPARAM(lParam))});
        return TRUE;
    case WM_MOUSEMOVE:
        return TRUE;
    case WM_LBUTTONUP:
        StylusUp(POINT{LOWORD(LPARAM(lParam)), HIWORD(LPARAM(lParam))});
        return TRUE;
    case TB_BUTTONCOUNT:
        result = LRESULT(buttons.size());
        return TRUE;
    case TB_GETRECT: {
        RECT* out = reinterpret_cast<RECT*>(lParam);
        result = out && ButtonRect(UINT(wParam), out) ? TRUE : FALSE;
        return TRUE;
    }
    case TB_GETBUTTONINFO:
        result = GetButtonInfo(int(wParam), reinterpret_cast<TBBUTTONINFOW*>(lParam));
        return TRUE;
    case TB_SETBUTTONINFO:
        result = SetButtonInfo(int(wParam), reinterpret_cast<const TBBUTTONINFOW*>(lParam));
        return TRUE;
    case TB_SETTOOLTIPS: {
        tooltips.clear();
        const auto* texts = reinterpret_cast<const char16_t* const*>(lParam);
        const std::size_t count = texts ? std::min(std::size_t(wParam), kMaxTooltips) : 0;
        for (std::size_t i = 0; i < count; ++i)
            tooltips.emplace_back(texts[i] ? texts[i] : u"");
        result = TRUE;
        return TRUE;
    }
    case SHCMBM_GETSUBMENU: {
        const Button* b = ByCommand(int(lParam));
        result = b ? LRESULT(b->dropDown.value) : 0;
        return TRUE;
    }
    case SHCMBM_OVERRIDEKEY: {
        const WORD mask = LOWORD(LPARAM(lParam)) & (SHMBOF_NODEFAULT | SHMBOF_NOTIFY);
        const WORD values = HIWORD(LPARAM(lParam));
        WORD& flags = overrides[UINT(wParam)];
        flags = WORD((flags & ~mask) | (values & mask));
        result = TRUE;
        return TRUE;
    }
    case WM_PLAT_DESCRIBE:
        if (lParam)
            Describe(*reinterpret_cast<std::string*>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

void CMenuBar::OnFinalMessage(Hwnd hwnd) {
    Bars().erase(hwnd);
    delete this;
}

// Reads a menu bar resource: menu id, button count, then seven words per
// button. Anything short or out of bounds makes no bar.
bool ParseResource(const std::vector<WORD>& words, WORD* menuId, std::vector<Button>* out,
                   std::vector<WORD>* subs) {
    if (words.size() < 2)
        return false;
    *menuId = words[0];
    const std::size_t count = words[1];
    if (count > kMaxButtons || words.size() < 2 + 7 * count)
        return false;
    const ShellResources& res = shell::Resources();
    for (std::size_t i = 0; i < count; ++i) {
        const WORD* w = &words[2 + 7 * i];
        Button b;
        b.image = w[0];
        b.command = w[1];
        b.state = BYTE(w[2]);
        b.style = BYTE(w[3]);
        b.text = res.loadString ? res.loadString(w[4]) : std::u16string();
        out->push_back(b);
        subs->push_back(w[6]);
    }
    return true;
}

} // namespace

namespace shell {

BackOverride MenuBarOverride(Hwnd menuBar, UINT vk) {
    CMenuBar* bar = BarOf(menuBar);
    return bar ? bar->Override(vk) : BackOverride{};
}

void FitMenuBars() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const std::unordered_map<Hwnd, CMenuBar*> bars = Bars();
    for (const auto& [hwnd, bar] : bars) {
        if (!BarOf(hwnd))
            continue;
        SetWindowPos(hwnd, Hwnd(), 0, height - MenuBarHeight(), width, MenuBarHeight(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        bar->Layout();
    }
}

void ResetMenuBars() {
    const std::unordered_map<Hwnd, CMenuBar*> bars = Bars();
    for (const auto& [hwnd, bar] : bars)
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    // Bars whose windows went without their last message (a reset window system).
    for (const auto& [hwnd, bar] : Bars())
        delete bar;
    Bars().clear();
}

} // namespace shell

BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hwndMB = Hwnd();
    const Hwnd owner = info->hwndParent ? GetAncestorRoot(info->hwndParent) : Hwnd();
    if (!IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const ShellResources& res = shell::Resources();
    WORD menuId = 0;
    std::vector<Button> buttons;
    std::vector<WORD> subs;
    if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
        const std::vector<WORD> words = res.menuBar ? res.menuBar(info->nToolBarId) : std::vector<WORD>();
        if (!ParseResource(words, &menuId, &buttons, &subs)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return FALSE;
        }
    }
    Hmenu menu = menuId && res.loadMenu ? res.loadMenu(menuId) : Hmenu();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (menu && subs[i] != kNoSubMenu && int(subs[i]) < GetMenuItemCount(menu))
            buttons[i].dropDown = GetSubMenu(menu, int(subs[i]));
    }
    shell::ScreenChrome* screen = shell::Adopt(owner);
    if (!screen) {
        if (menu)
            DestroyMenu(menu);
        return FALSE;
    }
    RegisterMenuBarClass();
    auto* bar = new CMenuBar(owner, menu, std::move(buttons));
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const RECT rect{0, height - MenuBarHeight(), width, height};
    // Owned by the screen, so destroyed before it; topmost, so no other
    // screen covers it; a tap on it leaves the screen active.
    const Hwnd hwnd =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kMenuBarClass, u"", WS_POPUP, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, owner, Hmenu(), Hinstance(), nullptr);
    if (!hwnd) {
        delete bar;
        return FALSE;
    }
    bar->Attach(hwnd);
    Bars()[hwnd] = bar;
    bar->Layout();
    screen = shell::Find(owner);
    if (screen)
        screen->menuBar = hwnd;
    if (IsWindowVisible(owner) && !(info->dwFlags & SHCMBF_HIDDEN))
        ShowWindow(hwnd, SW_SHOWNA);
    info->hwndMB = hwnd;
    return TRUE;
}

Hwnd SHFindMenuBar(Hwnd screen) {
    shell::ScreenChrome* c = shell::Find(screen);
    return c && IsWindow(c->menuBar) ? c->menuBar : Hwnd();
}

bool GetMenuBarButtonRect(Hwnd bar, UINT command, RECT* screen) {
    CMenuBar* b = BarOf(bar);
    RECT r;
    if (!b || !screen || !b->ButtonRect(command, &r))
        return false;
    POINT tl{r.left, r.top};
    ClientToScreen(bar, &tl);
    *screen = RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    return true;
}

std::vector<std::u16string> GetMenuBarTooltips(Hwnd bar) {
    CMenuBar* b = BarOf(bar);
    return b ? b->Tooltips() : std::vector<std::u16string>();
}

} // namespace plat
