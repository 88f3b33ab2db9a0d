#include "platform/backends/Backend.h"

#include "platform/backends/HeadlessDisplay.h"
#include "platform/backends/SdlDisplay.h"

#include <cstdlib>
#include <string>

namespace plat::backends {

const char* InstallDisplay(std::string_view name, Fallback fallback) {
    std::string chosen(name);
    if (chosen.empty()) {
        const char* env = std::getenv("QUILLORA_DISPLAY");
        chosen = env ? env : "";
    }
    if (chosen.empty()) {
        const bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        chosen = desktop ? "sdl" : "headless";
    }
    if (chosen == "sdl") {
        if (auto display = CreateSdlDisplay()) {
            SetDisplay(std::move(display));
            return "sdl";
        }
        if (fallback == Fallback::None)
            return nullptr;
    }
    InstallHeadless();
    return "headless";
}

} // namespace plat::backends
