// Opens the SDL display (under Xvfb in CI), draws, taps and closes.
#include "platform/backends/Backend.h"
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
