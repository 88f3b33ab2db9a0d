// Opens the SDL display (under Xvfb in CI), draws, taps and closes; turns
// the host's pads, wheel and clipboard into the window system's.
#include "platform/backends/Backend.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Paint.h"
#include "tests/platform/ui/UiFixture.h"

#include <SDL.h>

using namespace plat;
using namespace uitest;

TEST(SdlSmoke, OpenDrawTapClose) {
    testing_support::ScopedEnv screen("QUILLORA_SCREEN", std::string("240x320@96"));
    testing_support::UseTestFonts();
    ReloadScreenProfile();
    ResetWindowSystem();
    if (std::string(backends::InstallDisplay("sdl")) != "sdl")
        GTEST_SKIP() << "no desktop display";
    Recorder::Register();
    const Hwnd w = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    UpdateWindow(w);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 100;
    SDL_PushEvent(&down);
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&up);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    MSG msg;
    while (GetMessageW(&msg, Hwnd(), 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(Recorder::Count(w, WM_LBUTTONUP), 1);
    ResetWindowSystem();
    SetDisplay(nullptr);
}

TEST(SdlSmoke, PadsWheelAndClipboard) {
    testing_support::ScopedEnv screen("QUILLORA_SCREEN", std::string("240x320@96"));
    testing_support::UseTestFonts();
    ReloadScreenProfile();
    ResetWindowSystem();
    if (std::string(backends::InstallDisplay("sdl")) != "sdl")
        GTEST_SKIP() << "no desktop display";
    Recorder::Register();
    const Hwnd w = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
    SetFocus(w);
    const auto key = [](Uint32 type, SDL_Keycode sym, Uint16 mod) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };
    key(SDL_KEYDOWN, SDLK_KP_2, KMOD_NONE); // NumLock off: a pad
    key(SDL_KEYUP, SDLK_KP_2, KMOD_NONE);
    key(SDL_KEYDOWN, SDLK_KP_2, KMOD_NUM); // NumLock on: a digit, by text input
    key(SDL_KEYDOWN, SDLK_UP, KMOD_NONE);  // a plain arrow has no mark
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    button.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    SDL_PushEvent(&button);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    SDL_PushEvent(&motion);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    wheel.wheel.preciseY = -1.0f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&wheel);
    wheel.wheel.y = 0;
    wheel.wheel.preciseY = 0.5f; // half a notch from a touchpad
    SDL_PushEvent(&wheel);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    MSG msg;
    while (GetMessageW(&msg, Hwnd(), 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Logged& l : Recorder::Log()) {
        if (l.hwnd != w)
            continue;
        if (l.message == WM_KEYDOWN || l.message == WM_KEYUP)
            got.emplace_back(l.message, l.wParam);
        if (l.message == WM_MOUSEWHEEL) {
            got.emplace_back(l.message, WPARAM(GET_WHEEL_DELTA_WPARAM(l.wParam)));
            EXPECT_EQ(l.lParam, MAKELPARAM(30, 40)); // where the pointer last moved
        }
    }
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, VK_DPAD_MARK},
        {WM_KEYDOWN, VK_DOWN},
        {WM_KEYUP, VK_DPAD_MARK},
        {WM_KEYUP, VK_DOWN},
        {WM_KEYDOWN, VK_UP},
        {WM_KEYDOWN, VK_DPAD_MARK},
        {WM_KEYDOWN, VK_LEFT},
        {WM_KEYUP, VK_DPAD_MARK},
        {WM_MOUSEWHEEL, WPARAM(-WHEEL_DELTA)},
        {WM_MOUSEWHEEL, WPARAM(WHEEL_DELTA / 2)},
    };
    EXPECT_EQ(got, expected);

    EXPECT_TRUE(SetClipboardText(u"Harbour Caf\u00e9"));
    EXPECT_EQ(GetClipboardText(), u"Harbour Caf\u00e9");
    ResetWindowSystem();
    SetDisplay(nullptr);
}
