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

namespace {

// The first window below `root` whose class is `cls`, depth first.
Window FindByClass(Display* display, Window root, const std::string& cls) {
    XClassHint hint{};
    if (XGetClassHint(display, root, &hint)) {
        const bool match = hint.res_class && cls == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        if (match)
            return root;
    }
    Window parent = 0, rootReturn = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = FindByClass(display, children[i], cls);
        if (children)
            XFree(children);
    }
    return found;
}

} // namespace

// Another program's window found by its class: resized when width > 0, and
// its size reported. False when there is no display or no such window.
bool SizeWindowOfClass(const std::string& cls, int width, int height, int* shownWidth, int* shownHeight) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window w = FindByClass(display, DefaultRootWindow(display), cls);
    if (w && width > 0)
        XResizeWindow(display, w, unsigned(width), unsigned(height));
    XWindowAttributes a{};
    const bool ok = w && XGetWindowAttributes(display, w, &a);
    if (ok) {
        *shownWidth = a.width;
        *shownHeight = a.height;
    }
    XCloseDisplay(display);
    return ok;
}
