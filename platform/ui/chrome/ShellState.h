// The chrome's bookkeeping of the screens it follows; internal to
// platform/ui/chrome. User-interface thread only.
#pragma once

#include "platform/ui/chrome/Shell.h"

#include <cstdint>
#include <string_view>

namespace plat::shell {

struct ScreenChrome {
    Hwnd screen;
    WNDPROC previous = nullptr;
    DWORD initFlags = 0; // SHIDIF_*
    bool initialised = false;
    Hwnd menuBar;
    std::uint64_t activated = 0; // activation order; 0 = never
};

// The record of a screen, made (and the window subclassed) on first use;
// null for a dead window.
ScreenChrome* Adopt(Hwnd screen);
ScreenChrome* Find(Hwnd screen);
// The shell's resources as installed.
const ShellResources& Resources();
// Repaints the title bar for the screen that is current now.
void ChromeChanged();
// Makes sure the title bar exists.
void EnsureTitleBar();
// Registers a bar's window class (arrow cursor, default procedure) once.
void RegisterBarClass(std::u16string_view name);
// Whether the menu bar of `screen`'s top-level window overrides the Back
// key, and whether it wants the hot key.
struct BackOverride {
    bool noDefault = false;
    bool notify = false;
};
BackOverride BackKeyOverride(Hwnd anyWindow);

// After the screen changed size: the title bar along the top, every menu
// bar along the bottom, every screen that asked for full-screen sizing over
// the work area between them (its WM_SIZE relayouts it).
void FitToScreen();
void FitTitleBar();
void FitMenuBars();

// Menu bar internals used by the shell (MenuBar.cpp).
BackOverride MenuBarOverride(Hwnd menuBar, UINT vk);
void ResetMenuBars();
void ResetTitleBar();
void ResetKeyWatch();

} // namespace plat::shell
