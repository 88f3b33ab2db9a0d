// The desktop display: the device screen in an SDL2 window of the device's
// size (hi-DPI aware: the frame is drawn at the device's resolution and the
// window scales it), mouse as stylus, keys as key messages, text input as
// WM_CHAR. Posting from another thread wakes SDL's event wait through a
// user event.
#pragma once

#include "platform/ui/Display.h"

#include <memory>

namespace plat::backends {

// Null when SDL cannot open a window (no display, no SDL in this build).
std::unique_ptr<Display> CreateSdlDisplay();

} // namespace plat::backends
