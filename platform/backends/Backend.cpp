#include "platform/backends/Backend.h"

#include "platform/backends/HeadlessDisplay.h"
#include "platform/backends/SdlDisplay.h"

#include <cstdlib>
#include <string>

namespace plat::backends {

const char* InstallDisplay(std::string_view name) {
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
        // The frame is drawn in memory: SDL's software renderer and a plain
        // window surface present it. Its OpenGL renderer would load, on a
        // machine without a GPU, a software GL driver and its compiler
        // (70 MB resident, tens of ms). The user's own choice stays.
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
        if (auto display = CreateSdlDisplay()) {
            SetDisplay(std::move(display));
            return "sdl";
        }
    }
    InstallHeadless();
    return "headless";
}

} // namespace plat::backends
