// Picks the display by name: QUILLORA_DISPLAY "sdl" or "headless"; without
// it, sdl when a desktop display is available, else headless.
#pragma once

#include "platform/ui/Display.h"

#include <string_view>

namespace plat::backends {

enum class Fallback { Headless, None };

// Installs the display; returns its name ("sdl" or "headless"). When the
// one chosen cannot be had, headless stands in, or with Fallback::None
// nothing is installed and the result is null.
const char* InstallDisplay(std::string_view name = {}, Fallback fallback = Fallback::Headless);

} // namespace plat::backends
