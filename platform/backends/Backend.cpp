#include "platform/backends/Backend.h"

#include "platform/backends/HeadlessDisplay.h"
#include "platform/backends/SdlDisplay.h"
#include "platform/kernel/Paths.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace plat::backends {

// Defined where the SDL display is linked in; elsewhere it is loaded from
// the module beside the program (lib/quillora/quillora-sdl.so), and only
// when a window is asked for.
std::unique_ptr<Display> CreateSdlDisplay() __attribute__((weak));

namespace {

std::unique_ptr<Display> MakeSdlDisplay() {
    if (CreateSdlDisplay)
        return CreateSdlDisplay();
    const std::string module = (paths::ExecutableFolder() / "../lib/quillora/quillora-sdl.so").string();
    // Never closed: the display's code lives in it.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    using Make = Display* (*)();
    const auto make = reinterpret_cast<Make>(::dlsym(handle, "QuilloraCreateSdlDisplay"));
    return std::unique_ptr<Display>(make ? make() : nullptr);
}

} // namespace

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
        // The frame is drawn in memory: SDL's software renderer and a plain
        // window surface present it. Its OpenGL renderer would load, on a
        // machine without a GPU, a software GL driver and its compiler
        // (70 MB resident, tens of ms). The user's own choice stays.
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
        if (auto display = MakeSdlDisplay()) {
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
