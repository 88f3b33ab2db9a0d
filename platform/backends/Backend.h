// Picks the display by name: QUILLORA_DISPLAY "sdl" or "headless"; without
// it, sdl when a desktop display is available, else headless.
#pragma once

#include "platform/ui/Display.h"

#include <string_view>

namespace plat::backends {

// Installs the display; returns its name ("sdl" or "headless").
const char* InstallDisplay(std::string_view name = {});

} // namespace plat::backends
