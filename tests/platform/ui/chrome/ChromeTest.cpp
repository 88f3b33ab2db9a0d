#include "platform/ui/Paint.h"
#include "tests/platform/ui/chrome/ChromeFixture.h"

#include <algorithm>

using namespace plat;
using namespace chrometest;
using backends::Key;
using backends::PumpUntilIdle;

namespace {

int Count(const std::vector<UINT>& v, UINT m) {
    return int(std::count(v.begin(), v.end(), m));
}

RECT ButtonRect(Hwnd bar, UINT command) {
    RECT r{};
    EXPECT_TRUE(GetMenuBarButtonRect(bar, command, &r)) << "button " << command;
    return r;
}

BYTE StateOf(Hwnd bar, UINT command) {
    TBBUTTONINFOW info;
    info.dwMask = TBIF_STATE;
    SendMessageW(bar, TB_GETBUTTONINFO, command, LPARAM(&info));
    return info.fsState;
}

void SetState(Hwnd bar, UINT command, BYTE state) {
    TBBUTTONINFOW info;
    info.dwMask = TBIF_STATE;
    info.fsState = state;
    ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, command, LPARAM(&info)));
}

std::string Describe(Hwnd h) {
    std::string out;
    SendMessageW(h, WM_PLAT_DESCRIBE, 0, LPARAM(&out));
    return out;
}

} // namespace

TEST_F(ChromeTest, FullScreenSizingHappensInsideInitialisationBetweenTheBars) {
    const Hwnd screen = OpenScreen();
    const ScreenLog& log = Log(screen);
    EXPECT_TRUE(log.sizedDuringInit);
    RECT wr;
    GetWindowRect(screen, &wr);
    EXPECT_EQ(wr, GetWorkArea());
    EXPECT_EQ(wr, (RECT{0, TopBarHeight(), 240, 320 - MenuBarHeight()}));

    RECT bar;
    GetWindowRect(log.menuBar, &bar);
    EXPECT_EQ(bar, (RECT{0, 320 - MenuBarHeight(), 240, 320}));
    RECT title;
    GetWindowRect(GetTitleBarWindow(), &title);
    EXPECT_EQ(title, (RECT{0, 0, 240, TopBarHeight()}));
    EXPECT_EQ(ShellCurrentScreen(), screen);
    EXPECT_TRUE(IsWindowVisible(log.menuBar));
}

TEST_F(ChromeTest, WithoutFullScreenTheDialogKeepsItsTemplateSize) {
    ScreenSetup setup;
    setup.initFlags = SHIDIF_SIPDOWN | SHIDIF_DONEBUTTON;
    const Hwnd screen = OpenScreen(setup);
    EXPECT_FALSE(Log(screen).sizedDuringInit);
    RECT wr;
    GetWindowRect(screen, &wr);
    EXPECT_NE(wr, GetWorkArea());
}

TEST_F(ChromeTest, AFullScreenDialogLosesItsCaptionBarButNotItsBorder) {
    for (const bool fullScreen : {true, false}) {
        ScreenSetup setup;
        setup.caption = true;
        if (!fullScreen)
            setup.initFlags = SHIDIF_SIPDOWN | SHIDIF_DONEBUTTON;
        const Hwnd screen = OpenScreen(setup);
        const DWORD style = DWORD(GetWindowLongW(screen, GWL_STYLE));
        EXPECT_EQ((style & WS_CAPTION) == WS_CAPTION, !fullScreen);
        EXPECT_TRUE(style & WS_BORDER);
        if (fullScreen) {
            RECT client, window;
            GetClientRect(screen, &client);
            GetWindowRect(screen, &window);
            EXPECT_EQ(client.bottom, window.bottom - window.top - 2 * GetSystemMetrics(SM_CYBORDER));
        }
        DestroyWindow(screen);
    }
}

TEST_F(ChromeTest, TitleBarButtonsAnswerAsTheShellDoes) {
    struct Case {
        DWORD flags;
        TitleButton button;
    } cases[] = {{SHIDIF_SIPDOWN | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_DONEBUTTON, TitleButton::Ok},
                 {SHIDIF_SIPDOWN | SHIDIF_SIZEDLGFULLSCREEN, TitleButton::Close}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.button));
        ScreenSetup setup;
        setup.initFlags = c.flags;
        setup.withEdit = true;
        const Hwnd screen = OpenScreen(setup);
        const Hwnd edit = GetDlgItem(screen, 1030);
        SetFocus(edit);
        RECT button;
        ASSERT_EQ(GetTitleBarButton(&button), c.button);
        const std::size_t activations = Count(Log(screen).messages, WM_ACTIVATE);
        Log(screen).positions.clear();
        TapAt(button);
        const ScreenLog& log = Log(screen);
        if (c.button == TitleButton::Ok) {
            EXPECT_EQ(log.commands, std::vector<WORD>{IDOK});
            EXPECT_TRUE(log.positions.empty());
        } else {
            EXPECT_TRUE(log.commands.empty());
            ASSERT_EQ(log.positions.size(), 1u);
            EXPECT_EQ(log.positions[0].flags, 0x60000013u);
            EXPECT_TRUE(log.positions[0].hwndInsertAfter);
            RECT wr;
            GetWindowRect(screen, &wr);
            EXPECT_EQ(wr, GetWorkArea()) << "the gesture neither moves nor sizes";
        }
        // The tap leaves the screen active and its focus where it was.
        EXPECT_EQ(GetActiveWindow(), screen);
        EXPECT_EQ(GetFocus(), edit);
        EXPECT_EQ(Count(log.messages, WM_ACTIVATE), int(activations)) << "no activation pair";
        DestroyWindow(screen);
    }
}

TEST_F(ChromeTest, TitleFollowsTheCurrentScreen) {
    ScreenSetup home;
    home.title = u"Home";
    home.initFlags = SHIDIF_SIPDOWN | SHIDIF_SIZEDLGFULLSCREEN;
    const Hwnd a = OpenScreen(home);
    ScreenSetup list;
    list.title = u"List";
    const Hwnd b = OpenScreen(list);
    EXPECT_EQ(ShellCurrentScreen(), b);
    EXPECT_EQ(GetTitleBarButton(nullptr), TitleButton::Ok);
    EXPECT_NE(Describe(GetTitleBarWindow()).find("\"button\":\"ok\""), std::string::npos);

    // Hiding a screen takes its menu bar with it and hands the title back.
    ShowWindow(b, SW_HIDE);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(Log(b).menuBar));
    EXPECT_EQ(ShellCurrentScreen(), a);
    EXPECT_EQ(GetTitleBarButton(nullptr), TitleButton::Close);
    ShowWindow(b, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(Log(b).menuBar));
    EXPECT_EQ(ShellCurrentScreen(), b);

    // A screen's end takes its bar with it.
    const Hwnd barB = Log(b).menuBar;
    DestroyWindow(b);
    EXPECT_FALSE(IsWindow(barB));
    EXPECT_EQ(ShellCurrentScreen(), a);
    SetWindowTextW(a, u"Renamed");
    EXPECT_EQ(GetWindowTextW(ShellCurrentScreen()), u"Renamed");
}

TEST_F(ChromeTest, MenuBarButtonsSendCommandsAndDropDownTheirSubMenu) {
    const Hwnd screen = OpenScreen();
    const Hwnd bar = Log(screen).menuBar;
    ASSERT_TRUE(bar);
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 2);
    EXPECT_EQ(Describe(bar), ",\"buttons\":[{\"text\":\"Product\",\"id\":32771,\"state\":\"enabled\"},"
                             "{\"text\":\"Menu\",\"id\":32787,\"state\":\"enabled\"}]");

    TapAt(ButtonRect(bar, 32771));
    EXPECT_EQ(Log(screen).commands, std::vector<WORD>{32771});
    EXPECT_EQ(GetActiveWindow(), screen);

    // The drop-down's menu handle is readable with the lParam mask.
    TBBUTTONINFOW info;
    info.dwMask = TBIF_LPARAM;
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 32787, LPARAM(&info)), 1);
    const Hmenu dropDown(std::uint32_t(info.lParam));
    ASSERT_TRUE(IsMenu(dropDown));
    EXPECT_EQ(GetMenuItemID(dropDown, 0), 1005u);

    Hmenu tracked;
    RECT item{};
    display->Then([&] {
        tracked = GetTrackedMenu();
        GetTrackedItemRect(1, &item); // "Index"
        const POINT c = Centre(item);
        backends::Tap(c.x, c.y);
    });
    TapAt(ButtonRect(bar, 32787));
    EXPECT_EQ(tracked, dropDown);
    EXPECT_LT(item.bottom, 320 - MenuBarHeight() + 1) << "opens upward from the bar";
    EXPECT_EQ(Log(screen).commands, (std::vector<WORD>{32771, 1008}));
}

TEST_F(ChromeTest, ButtonStatesGreyHideAndChangeCommandAndText) {
    ScreenSetup setup;
    setup.menuBarId = 105;
    const Hwnd screen = OpenScreen(setup);
    const Hwnd bar = Log(screen).menuBar;
    const RECT doneAt = ButtonRect(bar, 1);
    const RECT newAt = ButtonRect(bar, 1057);

    SetState(bar, 1057, TBSTATE_INDETERMINATE);
    EXPECT_NE(Describe(bar).find("\"id\":1057,\"state\":\"grayed\""), std::string::npos);
    TapAt(newAt);
    EXPECT_TRUE(Log(screen).commands.empty());

    SetState(bar, 1, TBSTATE_HIDDEN);
    RECT r;
    EXPECT_FALSE(GetMenuBarButtonRect(bar, 1, &r));
    TapAt(doneAt); // the hidden button's place now holds the next one
    SetState(bar, 1057, TBSTATE_ENABLED);
    EXPECT_EQ(ButtonRect(bar, 1057).left, doneAt.left);

    TBBUTTONINFOW info;
    info.dwMask = TBIF_COMMAND | TBIF_TEXT;
    info.idCommand = 1036;
    char16_t stop[] = u"Stop Search";
    info.pszText = stop;
    ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, 1057, LPARAM(&info)));
    EXPECT_EQ(StateOf(bar, 1036), TBSTATE_ENABLED);
    TapAt(ButtonRect(bar, 1036));
    EXPECT_EQ(Log(screen).commands, std::vector<WORD>{1036});
    EXPECT_NE(Describe(bar).find("{\"text\":\"Stop Search\",\"id\":1036,\"state\":\"enabled\"}"),
              std::string::npos);
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 1057, LPARAM(&info)), -1);
}

TEST_F(ChromeTest, ADisabledScreenIgnoresItsBars) {
    const Hwnd screen = OpenScreen();
    const Hwnd bar = Log(screen).menuBar;
    RECT ok;
    GetTitleBarButton(&ok);
    EnableWindow(screen, FALSE); // a modal box over it
    TapAt(ButtonRect(bar, 32771));
    TapAt(ok);
    EXPECT_TRUE(Log(screen).commands.empty());
}

TEST_F(ChromeTest, TooltipsAreKept) {
    const Hwnd screen = OpenScreen();
    const char16_t* texts[8] = {nullptr,
                                u"Go Back",
                                u"View Home",
                                u"View Index",
                                u"Search Database",
                                u"Save",
                                u"Cancel",
                                u"Refresh Database List"};
    EXPECT_TRUE(SendMessageW(Log(screen).menuBar, TB_SETTOOLTIPS, 8, LPARAM(texts)));
    const std::vector<std::u16string> kept = GetMenuBarTooltips(Log(screen).menuBar);
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept[0], u"");
    EXPECT_EQ(kept[7], u"Refresh Database List");
}

TEST_F(ChromeTest, DamagedOrMissingMenuBarResourcesMakeNoBar) {
    MenuBarWords()[200] = {};                                          // empty
    MenuBarWords()[201] = {0, 2, 0xFFFE, 1, 4, 0x10, 19, 0, 0xFFFF};   // second button cut off
    MenuBarWords()[202] = {0, 0xFFFF};                                 // absurd count
    MenuBarWords()[203] = {167, 1, 0xFFFE, 5, 4, 0x18, 19, 0, 0x0007}; // sub-menu beyond the menu
    for (UINT id : {200u, 201u, 202u, 999u}) {
        SCOPED_TRACE(id);
        ScreenSetup setup;
        setup.menuBarId = id;
        const Hwnd screen = OpenScreen(setup);
        EXPECT_FALSE(Log(screen).menuBar);
        EXPECT_FALSE(SHFindMenuBar(screen));
        DestroyWindow(screen);
    }
    ScreenSetup setup;
    setup.menuBarId = 203;
    const Hwnd screen = OpenScreen(setup);
    const Hwnd bar = Log(screen).menuBar;
    ASSERT_TRUE(bar);
    EXPECT_EQ(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 5), 0) << "no drop-down rather than a wrong one";
    TapAt(ButtonRect(bar, 5));
    EXPECT_EQ(Log(screen).commands, std::vector<WORD>{5});

    SHMENUBARINFO none;
    none.hwndParent = Hwnd(0x12345);
    EXPECT_FALSE(SHCreateMenuBar(&none));
    EXPECT_FALSE(SHCreateMenuBar(nullptr));
    SHINITDLGINFO noMask;
    noMask.hDlg = screen;
    EXPECT_FALSE(SHInitDialog(&noMask));
}

TEST_F(ChromeTest, BackKeyWithoutOverrideReachesTheScreenAndPostsTheReleaseHotKey) {
    ScreenSetup setup;
    setup.withEdit = true;
    const Hwnd screen = OpenScreen(setup);
    SetFocus(GetDlgItem(screen, 1030));
    display->Then([] { Key(VK_ESCAPE); });
    MSG msg;
    while (GetMessageW(&msg, Hwnd(), 0, 0)) {
        if (!IsDialogMessageW(screen, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    const ScreenLog& log = Log(screen);
    EXPECT_EQ(std::count(log.commands.begin(), log.commands.end(), WORD(IDCANCEL)), 1);
    EXPECT_EQ(log.hotKeys, std::vector<LPARAM>{0x001B1000});
}

TEST_F(ChromeTest, BackKeyOverrideBecomesOneHotKeyAndErasesInTheTextBox) {
    ScreenSetup setup;
    setup.withEdit = true;
    setup.overrideBack = true;
    const Hwnd screen = OpenScreen(setup);
    const Hwnd edit = GetDlgItem(screen, 1030);
    SetWindowTextW(edit, u"cafe");
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 4, 4);
    ScreenLog& log = Log(screen);
    // Like the search dialog: the hot key hands the key to the focused box.
    display->Then([] { Key(VK_ESCAPE); });
    MSG msg;
    while (GetMessageW(&msg, Hwnd(), 0, 0)) {
        if (msg.message == WM_HOTKEY && msg.hwnd == screen && HIWORD(LPARAM(msg.lParam)) == VK_TBACK)
            SHSendBackToFocusWindow(msg.message, msg.wParam, msg.lParam);
        if (!IsDialogMessageW(screen, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    EXPECT_EQ(std::count(log.commands.begin(), log.commands.end(), WORD(IDCANCEL)), 0);
    EXPECT_EQ(log.hotKeys.size(), 1u);
    EXPECT_EQ(GetWindowTextW(edit), u"caf");
}

TEST_F(ChromeTest, ActivationRecordsAreCheckedAndKept) {
    const Hwnd screen = OpenScreen();
    SHACTIVATEINFO info;
    EXPECT_TRUE(SHHandleWMActivate(screen, WA_INACTIVE, 0, &info, 0));
    EXPECT_TRUE(SHHandleWMSettingChange(screen, 0, 0, &info));
    info.cbSize = 40;
    EXPECT_FALSE(SHHandleWMActivate(screen, WA_ACTIVE, 0, &info, 0));
    EXPECT_FALSE(SHHandleWMSettingChange(screen, 0, 0, nullptr));
}

TEST_F(ChromeTest, SteppingAsideSendsTheProgramToTheBackgroundUntilBroughtBack) {
    const Hwnd screen = OpenScreen();
    StepAsideForDesktop();
    EXPECT_TRUE(display->background);
    EXPECT_TRUE(IsWindow(screen));
    SetForegroundWindow(Hwnd(screen.value | 1));
    EXPECT_FALSE(display->background);
}

TEST_F(ChromeTest, TapsOnTheBarsLeaveTheScreenActiveWithItsFocus) {
    ScreenSetup setup;
    setup.withEdit = true;
    const Hwnd screen = OpenScreen(setup);
    const Hwnd edit = GetDlgItem(screen, 1030);
    SetFocus(edit);
    const Hwnd bar = Log(screen).menuBar;
    RECT title;
    GetWindowRect(GetTitleBarWindow(), &title);
    const RECT product = ButtonRect(bar, 32771);
    const int barTop = 320 - MenuBarHeight();
    const RECT taps[] = {product, RECT{230, barTop + 2, 238, 318},      // the bar beyond its buttons
                         RECT{2, title.top + 2, 20, title.bottom - 2}}; // the title's text
    const int activations = Count(Log(screen).messages, WM_ACTIVATE);
    for (const RECT& r : taps) {
        SCOPED_TRACE(r.left);
        TapAt(r);
        EXPECT_EQ(GetActiveWindow(), screen);
        EXPECT_EQ(GetFocus(), edit);
        EXPECT_EQ(Count(Log(screen).messages, WM_ACTIVATE), activations);
    }
    EXPECT_EQ(Log(screen).commands, std::vector<WORD>{32771});
}

TEST_F(ChromeTest, BarsStayAboveAWindowDrawnOverTheirBands) {
    uitest::Recorder::Register();
    const Hwnd screen = OpenScreen();
    const Hwnd bar = Log(screen).menuBar;
    const Hwnd sheet = uitest::TopLevel(0, 0, 240, 320, screen);
    ShowWindow(sheet, SW_SHOW);
    PumpUntilIdle();
    ASSERT_EQ(GetActiveWindow(), sheet);

    // Painting: the bars' own colours show over the sheet's background.
    const FrameView frame = GetFrame();
    auto pixel = [&](int x, int y) { return frame.pixels[y * frame.stride + x]; };
    EXPECT_EQ(pixel(2, 0), 0x2654AAu) << "title bar";
    EXPECT_EQ(pixel(239, 319), 0xDEE6F5u) << "menu bar";
    EXPECT_EQ(pixel(120, 160), 0xFFFFFFu) << "the sheet between them";

    // Hit-testing: taps on the bars reach them, not the sheet.
    uitest::Recorder::Log().clear();
    RECT ok;
    ASSERT_EQ(GetTitleBarButton(&ok), TitleButton::Ok);
    TapAt(ok);
    TapAt(ButtonRect(bar, 32771));
    EXPECT_EQ(uitest::Recorder::Count(sheet, WM_LBUTTONDOWN), 0);
    EXPECT_EQ(Log(screen).commands, (std::vector<WORD>{IDOK, 32771}));
    TapAt(RECT{100, 150, 140, 170});
    EXPECT_EQ(uitest::Recorder::Count(sheet, WM_LBUTTONDOWN), 1);
}

TEST_F(ChromeTest, BackKeyReachesControlsMadeAfterTheScreenJoinedTheChrome) {
    uitest::Recorder::Register();
    struct Case {
        bool overrideBack;
        const char16_t* cls;
        UINT key;
        bool goesOn; // the control and dialog navigation see the Back key
        int hotKeys;
    } cases[] = {
        {false, u"TestRecorder", VK_ESCAPE, true, 1},
        {false, u"TestRecorder", VK_BACK, true, 1}, // Backspace outside a text field
        {true, u"TestRecorder", VK_ESCAPE, false, 1},
        {true, u"TestRecorder", VK_BACK, false, 1},
        {true, u"EDIT", VK_BACK, false, 0}, // erases in a text field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overrideBack << " " << c.key << " " << Utf16ToUtf8(c.cls));
        ScreenSetup setup;
        setup.overrideBack = c.overrideBack;
        const Hwnd screen = OpenScreen(setup);
        const Hwnd late = uitest::Child(screen, 1077, 5, 5, 100, 14, WS_TABSTOP, c.cls);
        SetFocus(late);
        uitest::Recorder::Log().clear();
        display->Then([&] { Key(c.key); });
        MSG msg;
        while (GetMessageW(&msg, Hwnd(), 0, 0)) {
            if (!IsDialogMessageW(screen, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        bool sawBack = false;
        for (const auto& l : uitest::Recorder::Log())
            sawBack |= l.hwnd == late && l.wParam == VK_TBACK &&
                       (l.message == WM_KEYDOWN || l.message == WM_KEYUP || l.message == WM_GETDLGCODE);
        EXPECT_EQ(sawBack, c.goesOn);
        const ScreenLog& log = Log(screen);
        EXPECT_EQ(int(log.hotKeys.size()), c.hotKeys);
        const bool cancelled = std::count(log.commands.begin(), log.commands.end(), WORD(IDCANCEL)) > 0;
        EXPECT_EQ(cancelled, c.goesOn);
        DestroyWindow(screen);
    }
}

TEST_F(ChromeTest, BackKeyTakenByAnOpenMenuActsNoFurther) {
    for (bool overrideBack : {false, true}) {
        SCOPED_TRACE(overrideBack);
        ScreenSetup setup;
        setup.withEdit = true;
        setup.overrideBack = overrideBack;
        const Hwnd screen = OpenScreen(setup);
        const Hwnd edit = GetDlgItem(screen, 1030);
        SetWindowTextW(edit, u"cafe");
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 4, 4);
        bool open = false;
        display->Then([&] {
            open = bool(GetTrackedMenu());
            backends::KeyDown(VK_ESCAPE);
        });
        TapAt(ButtonRect(Log(screen).menuBar, 32787));
        EXPECT_TRUE(open);
        EXPECT_FALSE(GetTrackedMenu()) << "Escape closed the menu";
        backends::KeyUp(VK_ESCAPE); // comes up once the menu has gone
        PumpUntilIdle();
        const ScreenLog& log = Log(screen);
        EXPECT_TRUE(log.hotKeys.empty());
        EXPECT_TRUE(log.commands.empty());
        EXPECT_EQ(GetWindowTextW(edit), u"cafe");
        DestroyWindow(screen);
    }
}
