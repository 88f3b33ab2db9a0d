// The desktop display: the device screen in an SDL2 window of the device's
// size (hi-DPI aware: the frame is drawn at the device's resolution and the
// window scales it). The window is resizable, never below the size the
// screens were drawn for, and the device screen follows its size; F11
// toggles full screen; its title and icon are the program's. Mouse as
// stylus, keys as key messages, text input as
// WM_CHAR, the mouse wheel as WM_MOUSEWHEEL, the desktop's clipboard as the
// clipboard. A game controller's D-pad and the keypad's arrows with NumLock
// off are directional pads (PushPadArrow); plain arrow keys are not.
// Posting from another thread wakes SDL's event wait through a user event.
#pragma once

#include "platform/ui/Display.h"

#include <memory>

namespace plat::backends {

// Null when SDL cannot open a window that can be seen: no display, or only
// SDL's off-screen or dummy video driver.
std::unique_ptr<Display> CreateSdlDisplay();

// Whether CreateSdlDisplay would find a display to show a window on, asked
// without making one (so that a second copy shows nothing).
bool DesktopDisplayAvailable();

} // namespace plat::backends
