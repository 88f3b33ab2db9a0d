// A headless device with the shell's chrome: resources like the program's
// (menu bar 145 with a plain button and a drop-down of menu 167's first
// sub-menu, bar 105 with two plain buttons) and a screen dialog whose
// initialisation does what the screen base does: menu bar, tooltips, shell
// dialog initialisation.
#pragma once

#include "platform/kernel/Unicode.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/chrome/MenuBar.h"
#include "platform/ui/chrome/Shell.h"
#include "platform/ui/controls/CommonControls.h"
#include "tests/platform/ui/UiFixture.h"

#include <map>

namespace chrometest {

inline std::map<plat::UINT, std::vector<plat::WORD>>& MenuBarWords() {
    static std::map<plat::UINT, std::vector<plat::WORD>> words;
    return words;
}

inline plat::Hmenu LoadTestMenu(plat::UINT id) {
    using namespace plat;
    if (id != 167)
        return Hmenu();
    const Hmenu bar = CreateMenu();
    const Hmenu sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, 1005, u"Home");
    AppendMenuW(sub, MF_STRING, 1008, u"Index");
    AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sub, MF_STRING, 40013, u"Exit");
    AppendMenuW(bar, MF_POPUP, sub.value, u"Menu");
    return bar;
}

inline std::u16string LoadTestString(plat::UINT id) {
    switch (id) {
    case 19:
        return u"Product";
    case 32789:
        return u"Menu";
    case 32837:
        return u"Done";
    case 32810:
        return u"New Search";
    default:
        return u"#" + plat::Widen(std::to_string(id));
    }
}

// What the screen saw, in order.
struct ScreenLog {
    std::vector<plat::UINT> messages;
    std::vector<plat::WORD> commands;
    std::vector<plat::WINDOWPOS> positions;
    std::vector<plat::LPARAM> hotKeys;
    bool sizedDuringInit = false;
    plat::RECT initialClient;
    plat::Hwnd menuBar;
};

struct ScreenSetup {
    plat::UINT menuBarId = 145;
    plat::DWORD initFlags = plat::SHIDIF_SIPDOWN | plat::SHIDIF_SIZEDLGFULLSCREEN | plat::SHIDIF_DONEBUTTON;
    const char16_t* title = u"Harbourton";
    bool overrideBack = false;
    bool withEdit = false;
    bool caption = false;
};

inline std::map<std::uint32_t, ScreenLog>& Logs() {
    static std::map<std::uint32_t, ScreenLog> logs;
    return logs;
}
inline ScreenLog& Log(plat::Hwnd h) {
    return Logs()[h.value];
}

inline ScreenSetup*& PendingSetup() {
    static ScreenSetup* setup = nullptr;
    return setup;
}

inline plat::LONG_PTR ScreenProc(plat::Hwnd h, plat::UINT m, plat::WPARAM w, plat::LPARAM l) {
    using namespace plat;
    ScreenLog& log = Log(h);
    log.messages.push_back(m);
    switch (m) {
    case WM_INITDIALOG: {
        const ScreenSetup setup = *PendingSetup();
        GetClientRect(h, &log.initialClient);
        SHMENUBARINFO mb;
        mb.hwndParent = h;
        mb.nToolBarId = setup.menuBarId;
        if (SHCreateMenuBar(&mb))
            log.menuBar = mb.hwndMB;
        SHINITDLGINFO init;
        init.dwMask = SHIDIM_FLAGS;
        init.hDlg = h;
        init.dwFlags = setup.initFlags;
        const std::size_t before = log.messages.size();
        SHInitDialog(&init);
        for (std::size_t i = before; i < log.messages.size(); ++i)
            log.sizedDuringInit |= log.messages[i] == WM_SIZE;
        SetWindowTextW(h, setup.title);
        if (setup.overrideBack && log.menuBar)
            SendMessageW(log.menuBar, SHCMBM_OVERRIDEKEY, VK_TBACK, 0x30003);
        return TRUE;
    }
    case WM_COMMAND:
        log.commands.push_back(LOWORD(w));
        return TRUE;
    case WM_WINDOWPOSCHANGED:
        log.positions.push_back(*reinterpret_cast<const WINDOWPOS*>(l));
        return FALSE;
    case WM_HOTKEY:
        log.hotKeys.push_back(l);
        return TRUE;
    default:
        return FALSE;
    }
}

class ChromeTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        plat::RegisterControlClasses();
        Logs().clear();
        MenuBarWords() = {
            {145, {167, 2, 0xFFFE, 32771, 4, 0x10, 19, 0, 0xFFFF, 0xFFFE, 32787, 4, 0x18, 32789, 0, 0}},
            {105, {0, 2, 0xFFFE, 1, 4, 0x10, 32837, 0, 0xFFFF, 0xFFFE, 1057, 4, 0x10, 32810, 0, 0xFFFF}},
        };
        plat::SetShellResources({[](plat::UINT id) {
                                     auto it = MenuBarWords().find(id);
                                     return it == MenuBarWords().end() ? std::vector<plat::WORD>()
                                                                       : it->second;
                                 },
                                 &LoadTestMenu, &LoadTestString, u"Quillora"});
    }
    void TearDown() override {
        plat::ResetShell();
        UiTest::TearDown();
    }

    plat::Hwnd OpenScreen(ScreenSetup setup = {}, plat::Hwnd owner = {}) {
        using namespace plat;
        DialogTemplate t;
        t.style = WS_POPUP | WS_BORDER | DS_SETFONT | WS_VISIBLE | (setup.caption ? WS_CAPTION : 0);
        t.cx = 139;
        t.cy = 131;
        t.pointSize = 10;
        if (setup.withEdit)
            t.items = {{1030, u"EDIT", u"", 5, 5, 100, 12, WS_VISIBLE | WS_TABSTOP | WS_BORDER}};
        PendingSetup() = &setup;
        const Hwnd h = CreateDialogIndirectParamW(Hinstance(), &t, owner, &ScreenProc, 0);
        PendingSetup() = nullptr;
        plat::backends::PumpUntilIdle();
        return h;
    }

    static plat::POINT Centre(const plat::RECT& r) {
        return plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void TapAt(const plat::RECT& r) {
        const plat::POINT c = Centre(r);
        plat::backends::Tap(c.x, c.y);
        plat::backends::PumpUntilIdle();
    }
};

} // namespace chrometest
