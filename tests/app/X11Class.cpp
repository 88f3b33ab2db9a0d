// Xlib's macros (None, Bool, Status) clash with other headers; its one use
// in the tests lives here.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string>

std::string ClassOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    XClassHint hint{};
    if (!XGetClassHint(info.info.x11.display, info.info.x11.window, &hint))
        return {};
    const std::string name = std::string(hint.res_name) + "." + hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}
