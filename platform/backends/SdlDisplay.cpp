#include "platform/backends/SdlDisplay.h"

#include "platform/gfx/Screen.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Messages.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat::backends {

namespace {

// SDL is loaded when a window is first asked for, so that the programs'
// commands that show nothing never map it and the libraries it brings.
#define QUILLORA_SDL_CALLS(X)                                                                                \
    X(Init)                                                                                                  \
    X(InitSubSystem)                                                                                         \
    X(QuitSubSystem)                                                                                         \
    X(Quit)                                                                                                  \
    X(GetCurrentVideoDriver) X(SetHint) X(strcasecmp) X(CreateWindow) X(DestroyWindow)                       \
        X(SetWindowMinimumSize) X(GetWindowSurface) X(UpdateWindowSurface) X(UpdateWindowSurfaceRects)       \
            X(GetWindowSize) X(SetWindowSize) X(GetWindowFlags) X(SetWindowFullscreen) X(MinimizeWindow)     \
                X(RestoreWindow) X(RaiseWindow) X(SetWindowTitle) X(SetWindowIcon)                           \
                    X(CreateRGBSurfaceWithFormatFrom) X(FreeSurface) X(FillRect) X(ConvertPixels)            \
                        X(RegisterEvents) X(StartTextInput) X(WaitEvent) X(WaitEventTimeout) X(PollEvent)    \
                            X(PushEvent) X(CreateSystemCursor) X(FreeCursor) X(SetCursor)                    \
                                X(GetDefaultCursor) X(GetMouseState) X(SetClipboardText) X(GetClipboardText) \
                                    X(free) X(GameControllerOpen) X(GameControllerClose)                     \
                                        X(GameControllerGetJoystick) X(JoystickInstanceID)

struct SdlCalls {
#define QUILLORA_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
    QUILLORA_SDL_CALLS(QUILLORA_SDL_MEMBER)
#undef QUILLORA_SDL_MEMBER
};

// Null when the library or one of its calls is missing. Kept for the life
// of the process: SDL keeps threads and handlers of its own.
const SdlCalls* Sdl() {
    static const SdlCalls* const loaded = []() -> const SdlCalls* {
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static SdlCalls calls;
        bool complete = true;
#define QUILLORA_SDL_LOAD(name)                                                                              \
    calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, "SDL_" #name));                       \
    complete = complete && calls.name;
        QUILLORA_SDL_CALLS(QUILLORA_SDL_LOAD)
#undef QUILLORA_SDL_LOAD
        return complete ? &calls : nullptr;
    }();
    return loaded;
}

UINT KeyOf(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z)
        return UINT('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9)
        return UINT('0' + (k - SDLK_0));
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK; // the window system makes it Back outside text fields
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_F8:
    case SDLK_KP_MULTIPLY:
        return VK_F8;
    case SDLK_F9:
        return VK_F9;
    default:
        return 0;
    }
}

// The keypad's arrows while NumLock is off; with it on, the keypad types
// digits through text input.
UINT KeypadArrowOf(const SDL_Keysym& key) {
    if (key.mod & KMOD_NUM)
        return 0;
    switch (key.sym) {
    case SDLK_KP_8:
        return VK_UP;
    case SDLK_KP_2:
        return VK_DOWN;
    case SDLK_KP_4:
        return VK_LEFT;
    case SDLK_KP_6:
        return VK_RIGHT;
    default:
        return 0;
    }
}

UINT ControllerArrowOf(Uint8 button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return VK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return VK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return VK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return VK_RIGHT;
    default:
        return 0;
    }
}

// SDL's off-screen and dummy drivers open windows nobody sees; a program
// that ran on them would look hung and hold the single-instance lock.
bool ShowsWindows(const SdlCalls& sdl, const char* driver) {
    return driver && sdl.strcasecmp(driver, "offscreen") != 0 && sdl.strcasecmp(driver, "dummy") != 0;
}

bool Named(const char* variable) {
    const char* v = std::getenv(variable);
    return v && *v;
}

// Before SDL starts: the window's class (X11) and application id (Wayland)
// are the program's, whatever the executable is called, and SDL tries only
// the desktops the environment names, in its own order, so that a dead one
// is no reason to fall back on a driver that shows nothing. The user's own
// SDL_VIDEODRIVER and class stay. False when no desktop is named.
bool PrepareSdl(const SdlCalls& sdl) {
    // Xlib converts window titles through the character type of the
    // process's locale; one that is not UTF-8 drops titles beyond ASCII.
    const auto utf8 = [] { return std::string_view(nl_langinfo(CODESET)) == "UTF-8"; };
    if (!utf8() && (!std::setlocale(LC_CTYPE, "") || !utf8()))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    setenv("SDL_VIDEO_X11_WMCLASS", "quillora", 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "quillora", 0);
    if (Named("SDL_VIDEODRIVER"))
        return true;
    std::string drivers = Named("DISPLAY") ? "x11" : "";
    if (Named("WAYLAND_DISPLAY"))
        drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty())
        return false;
    sdl.SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return true;
}

class SdlDisplay final : public Display {
public:
    explicit SdlDisplay(const SdlCalls& calls) : sdl(calls) {}

    bool Open() {
        if (!PrepareSdl(sdl) || sdl.Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0 ||
            !ShowsWindows(sdl, sdl.GetCurrentVideoDriver()))
            return false;
        // The frame is drawn in memory already; on X11 SDL would otherwise
        // put the window's surface behind an OpenGL texture, which on a
        // screen without a GPU loads a software GL and recreates the window
        // for it. Wayland has no surface of its own in SDL 2 and keeps SDL's.
        if (sdl.strcasecmp(sdl.GetCurrentVideoDriver(), "x11") == 0)
            sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const ScreenProfile& p = GetScreenProfile();
        // The device screen follows the window's size, never below the size
        // its screens were drawn for.
        window =
            sdl.CreateWindow("Quillora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, p.width, p.height,
                             SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!window)
            return false;
        const ScreenProfile least = MinimumScreen(p.dpiY);
        sdl.SetWindowMinimumSize(window, least.width, least.height);
        wakeEvent = sdl.RegisterEvents(1);
        sdl.StartTextInput();
        reportFirstFrame = Named("QUILLORA_REPORT_FIRST_FRAME");
        return true;
    }
    ~SdlDisplay() override {
        for (SDL_GameController* c : openControllers)
            sdl.GameControllerClose(c);
        if (waitCursor)
            sdl.FreeCursor(waitCursor);
        if (window)
            sdl.DestroyWindow(window);
        sdl.Quit();
    }
    const char* Name() const override { return "sdl"; }
    bool AnimatesFrames() const override { return true; }

    void Present(const FrameView& frame, std::span<const RECT> changed) override {
        SDL_Surface* surface = sdl.GetWindowSurface(window);
        if (!surface || frame.width <= 0 || frame.height <= 0)
            return;
        // A surface made anew (the first, or after a resize) holds nothing yet.
        const bool fresh = surface != shownSurface || surface->w != shownWidth || surface->h != shownHeight;
        const int scale = ScaleFor(*surface);
        rects.clear();
        if (fresh) {
            sdl.FillRect(surface, nullptr, 0);
            rects.push_back(SDL_Rect{0, 0, surface->w, surface->h});
            Copy(*surface, frame, RECT{0, 0, frame.width, frame.height}, scale);
        } else {
            for (const RECT& r : changed)
                if (const SDL_Rect shown = Copy(*surface, frame, r, scale); shown.w > 0 && shown.h > 0)
                    rects.push_back(shown);
        }
        if (rects.empty())
            return;
        if (sdl.UpdateWindowSurfaceRects(window, rects.data(), int(rects.size())) != 0)
            return;
        shownSurface = surface;
        shownWidth = surface->w;
        shownHeight = surface->h;
        if (reportFirstFrame) {
            reportFirstFrame = false;
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::fprintf(stderr, "quillora: first frame %.6f\n", std::chrono::duration<double>(now).count());
        }
        if (!controllersStarted) {
            // Controllers are optional: without the subsystem the pads are
            // the keypad's alone. Those present come as
            // SDL_CONTROLLERDEVICEADDED. Started once the first frame shows.
            controllersStarted = true;
            sdl.InitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }

    bool Wait(int timeoutMs) override {
        SDL_Event e;
        const int got = timeoutMs < 0 ? sdl.WaitEvent(&e) : sdl.WaitEventTimeout(&e, timeoutMs);
        if (!got)
            return true;
        do {
            Handle(e);
        } while (sdl.PollEvent(&e));
        return true;
    }

    void Wake() override {
        if (pendingWake.exchange(true))
            return;
        SDL_Event e{};
        e.type = wakeEvent;
        sdl.PushEvent(&e);
    }

    void SetCursorShape(CursorShape shape) override {
        if (shape == CursorShape::Wait) {
            if (!waitCursor)
                waitCursor = sdl.CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
            sdl.SetCursor(waitCursor);
        } else {
            sdl.SetCursor(sdl.GetDefaultCursor());
        }
    }

    void SetBackground(bool background) override {
        if (background) {
            sdl.MinimizeWindow(window);
        } else {
            sdl.RestoreWindow(window);
            sdl.RaiseWindow(window);
        }
    }

    bool SetClipboardText(std::u16string_view text) override {
        return sdl.SetClipboardText(Utf16ToUtf8(text).c_str()) == 0;
    }

    std::u16string GetClipboardText() override {
        char* text = sdl.GetClipboardText(); // "" when empty or on failure
        if (!text)
            return {};
        std::u16string out = Utf8ToUtf16Lenient(text);
        sdl.free(text);
        return out;
    }

    void SetTitle(std::u16string_view title) override {
        sdl.SetWindowTitle(window, Utf16ToUtf8(title).c_str());
    }

    void SetIcon(const std::uint32_t* argb, int width, int height) override {
        SDL_Surface* icon = sdl.CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!icon)
            return;
        sdl.SetWindowIcon(window, icon);
        sdl.FreeSurface(icon);
    }

private:
    // A device pixel is the window's own (its coordinates are the device
    // screen's) in as many surface pixels as the desktop scales by, when
    // that is a whole number; else 1.
    int ScaleFor(const SDL_Surface& surface) const {
        int w = 0, h = 0;
        sdl.GetWindowSize(window, &w, &h);
        if (w <= 0 || h <= 0 || surface.w % w != 0 || surface.h % h != 0 || surface.w / w != surface.h / h)
            return 1;
        const Uint32 format = surface.format->format;
        const bool ours = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
        return ours ? std::max(1, surface.w / w) : 1;
    }

    // Copies a rectangle of the frame to the surface; returns where it
    // landed, clipped to both.
    SDL_Rect Copy(SDL_Surface& surface, const FrameView& frame, const RECT& r, int scale) {
        const int left = std::max(0, int(r.left));
        const int top = std::max(0, int(r.top));
        const int right = std::min({int(r.right), frame.width, surface.w / scale});
        const int bottom = std::min({int(r.bottom), frame.height, surface.h / scale});
        if (right <= left || bottom <= top)
            return SDL_Rect{};
        const std::uint32_t* from = frame.pixels + std::size_t(top) * frame.stride + left;
        auto* to = static_cast<std::uint8_t*>(surface.pixels) + std::size_t(top * scale) * surface.pitch +
                   std::size_t(left * scale) * surface.format->BytesPerPixel;
        const int w = right - left;
        const int h = bottom - top;
        const Uint32 format = surface.format->format;
        if (scale == 1 && format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) {
            sdl.ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, from, frame.stride * 4, format, to,
                              surface.pitch);
        } else {
            // The frame's own layout (X11's 24- and 32-bit visuals).
            for (int y = 0; y < h; ++y, from += frame.stride) {
                for (int k = 0; k < scale; ++k, to += surface.pitch) {
                    auto* row = reinterpret_cast<std::uint32_t*>(to);
                    if (scale == 1)
                        std::memcpy(row, from, std::size_t(w) * 4);
                    else
                        for (int x = 0; x < w; ++x)
                            std::fill_n(row + x * scale, scale, from[x]);
                }
            }
        }
        return SDL_Rect{left * scale, top * scale, w * scale, h * scale};
    }

    // The window's size in its own coordinates is the device screen's in
    // device pixels, as when it was made.
    static void PushScreenSize(int width, int height) {
        InputEvent in;
        in.kind = InputEvent::Kind::ScreenSize;
        in.pt = POINT{width, height};
        PushInput(in);
    }

    // Back from full screen the window takes its size again, also where no
    // window manager restores it.
    void ToggleFullScreen() {
        if (!(sdl.GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            sdl.GetWindowSize(window, &windowedWidth, &windowedHeight);
            sdl.SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        sdl.SetWindowFullscreen(window, 0);
        int w = 0, h = 0;
        sdl.GetWindowSize(window, &w, &h);
        if (windowedWidth > 0 && (w != windowedWidth || h != windowedHeight))
            sdl.SetWindowSize(window, windowedWidth, windowedHeight);
    }

    void Handle(const SDL_Event& e) {
        InputEvent in;
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT)
                return;
            in.kind =
                e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::StylusDown : InputEvent::Kind::StylusUp;
            in.pt = POINT{e.button.x, e.button.y};
            pointer = in.pt;
            pointerKnown = true;
            PushInput(in);
            return;
        case SDL_MOUSEMOTION:
            pointer = POINT{e.motion.x, e.motion.y};
            pointerKnown = true;
            if (!(e.motion.state & SDL_BUTTON_LMASK))
                return;
            in.kind = InputEvent::Kind::StylusMove;
            in.pt = pointer;
            PushInput(in);
            return;
        case SDL_MOUSEWHEEL: {
            float turned = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                turned = -turned;
            // Touchpads turn in fractions of a notch; the rest waits for
            // the next event so that slow movement still arrives.
            wheelRest += turned * float(WHEEL_DELTA);
            const int delta = int(wheelRest);
            wheelRest -= float(delta);
            if (delta == 0)
                return;
            in.kind = InputEvent::Kind::Wheel;
            in.pt = Pointer();
            in.wheelDelta = delta;
            PushInput(in);
            return;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = sdl.GameControllerOpen(e.cdevice.which))
                openControllers.push_back(c);
            return;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = openControllers.begin(); it != openControllers.end(); ++it) {
                if (sdl.JoystickInstanceID(sdl.GameControllerGetJoystick(*it)) == e.cdevice.which) {
                    sdl.GameControllerClose(*it);
                    openControllers.erase(it);
                    break;
                }
            }
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const UINT vk = ControllerArrowOf(e.cbutton.button))
                PadArrow(vk, e.type == SDL_CONTROLLERBUTTONDOWN);
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // F11 belongs to the window, as on every desktop; the screens never see it.
            if (e.key.keysym.sym == SDLK_F11) {
                if (e.type == SDL_KEYDOWN && !e.key.repeat)
                    ToggleFullScreen();
                return;
            }
            if (const UINT arrow = KeypadArrowOf(e.key.keysym)) {
                PadArrow(arrow, e.type == SDL_KEYDOWN);
                return;
            }
            const UINT vk = KeyOf(e.key.keysym.sym);
            if (!vk)
                return;
            in.kind = e.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
            in.vk = vk;
            // Printable keys bring their character through SDL_TEXTINPUT.
            const bool printable = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || vk == VK_SPACE;
            in.translate = !printable || (e.key.keysym.mod & KMOD_CTRL);
            PushInput(in);
            return;
        }
        case SDL_TEXTINPUT: {
            const std::u16string text = [&] {
                std::u16string out;
                const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text.text);
                while (*s) {
                    char32_t c = *s;
                    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
                    c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
                    ++s;
                    for (; extra > 0 && (*s & 0xC0) == 0x80; --extra, ++s)
                        c = (c << 6) | (*s & 0x3F);
                    if (c < 0x10000)
                        out.push_back(char16_t(c));
                }
                return out;
            }();
            for (char16_t c : text) {
                in.kind = InputEvent::Kind::Char;
                in.ch = c;
                PushInput(in);
            }
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED && shownSurface)
                sdl.UpdateWindowSurface(window);
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                PushScreenSize(e.window.data1, e.window.data2);
            return;
        case SDL_QUIT:
            PostQuitMessage(0);
            return;
        default:
            if (e.type == wakeEvent)
                pendingWake = false;
            return;
        }
    }

    // A pad's press carries the mark; its release is the arrow's key-up.
    static void PadArrow(UINT vk, bool down) {
        if (down) {
            PushPadArrow(vk);
        } else {
            InputEvent in;
            in.kind = InputEvent::Kind::KeyUp;
            in.vk = vk;
            PushInput(in);
        }
    }

    // Where the pointer is, in device pixels (the window's coordinates):
    // from the last motion or button event, before the first one SDL's.
    POINT Pointer() {
        if (!pointerKnown) {
            int x = 0, y = 0;
            sdl.GetMouseState(&x, &y);
            return POINT{x, y};
        }
        return pointer;
    }

    const SdlCalls& sdl;
    SDL_Window* window = nullptr;
    const SDL_Surface* shownSurface = nullptr;
    int shownWidth = 0;
    int shownHeight = 0;
    std::vector<SDL_Rect> rects;
    bool reportFirstFrame = false;
    bool controllersStarted = false;
    int windowedWidth = 0;
    int windowedHeight = 0;
    SDL_Cursor* waitCursor = nullptr;
    Uint32 wakeEvent = 0;
    std::atomic<bool> pendingWake{false};
    std::vector<SDL_GameController*> openControllers;
    POINT pointer;
    bool pointerKnown = false;
    float wheelRest = 0;
};

// SDL's video start is most of a start-up (its libraries' connection to the
// desktop, the input method's tables), and the program's first screens need
// none of it: they are drawn into the kept frame. So it runs on a thread of
// its own while they are made, and the window comes when the program first
// waits for input, showing the frame as it then stands.
// Starts SDL's video. A desktop that closes the connection while it starts
// would kill the program by SIGPIPE in the middle of a write; the write
// fails instead, and so does the start.
bool StartVideo(const SdlCalls& sdl) {
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    const bool started = sdl.InitSubSystem(SDL_INIT_VIDEO) == 0;
    const timespec none{0, 0};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

class VideoStart {
public:
    ~VideoStart() { Finish(); }

    void Begin(const SdlCalls& sdl) {
        // SDL sets the process's locale for a moment while it opens the
        // input method; the program's thread keeps its own copy meanwhile.
        ownLocale = ::duplocale(LC_GLOBAL_LOCALE);
        if (ownLocale)
            ::uselocale(ownLocale);
        thread = std::thread([this, &sdl] {
            started = StartVideo(sdl);
            if (started && !ShowsWindows(sdl, sdl.GetCurrentVideoDriver()))
                started = false;
        });
    }
    bool Running() const { return thread.joinable(); }
    // Whether the video subsystem started and shows windows.
    bool Finish() {
        if (thread.joinable()) {
            thread.join();
            if (ownLocale) {
                ::uselocale(LC_GLOBAL_LOCALE);
                ::freelocale(ownLocale);
                ownLocale = locale_t();
            }
        }
        return started;
    }

private:
    std::thread thread;
    bool started = false;
    locale_t ownLocale = locale_t();
};

VideoStart& TheVideoStart() {
    static VideoStart start;
    return start;
}

// Whether a local socket of that name takes a connection (abstract when the
// name starts with '@').
bool Accepts(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.data(), name.size());
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
    if (name[0] == '@')
        address.sun_path[0] = 0;
    else
        length += 1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

// Whether a desktop the environment names listens on this machine: an X
// server's local socket, a Wayland compositor's. Other forms (an X server
// over the network) are left for SDL's own start to find.
bool LocalDesktopListens() {
    // DISPLAY is [host]:number[.screen]; only a local host has the socket.
    if (const char* display = std::getenv("DISPLAY")) {
        const std::string_view d(display);
        const std::size_t colon = d.rfind(':');
        if (colon != std::string_view::npos && (colon == 0 || d.substr(0, colon) == "unix")) {
            const std::string_view after = d.substr(colon + 1);
            const std::string number(after.substr(0, after.find_first_not_of("0123456789")));
            if (!number.empty() &&
                (Accepts("@/tmp/.X11-unix/X" + number) || Accepts("/tmp/.X11-unix/X" + number)))
                return true;
        }
    }
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
        if (wayland[0] == '/')
            return Accepts(wayland);
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        return runtime && *runtime && Accepts(std::string(runtime) + "/" + wayland);
    }
    return false;
}

// Shows the frame in a window once SDL's video has started: until the
// program first waits for input (or needs the desktop), frames stay in the
// window system's keeping and the title, icon and cursor are kept here.
class LateSdlDisplay final : public Display {
public:
    explicit LateSdlDisplay(const SdlCalls& calls) : sdl(calls) {}

    const char* Name() const override { return "sdl"; }
    bool AnimatesFrames() const override { return true; }

    void Present(const FrameView& frame, std::span<const RECT> changed) override {
        if (shown)
            shown->Present(frame, changed);
    }
    bool Wait(int timeoutMs) override { return Shown().Wait(timeoutMs); }
    void Wake() override {
        std::lock_guard guard(wakeLock);
        if (woken)
            woken->Wake();
        else
            wakePending = true;
    }
    void SetCursorShape(CursorShape shape) override {
        cursor = shape;
        if (shown)
            shown->SetCursorShape(shape);
    }
    void SetBackground(bool background) override { Shown().SetBackground(background); }
    bool SetClipboardText(std::u16string_view text) override { return Shown().SetClipboardText(text); }
    std::u16string GetClipboardText() override { return Shown().GetClipboardText(); }
    void SetTitle(std::u16string_view text) override {
        title = text;
        if (shown)
            shown->SetTitle(text);
    }
    void SetIcon(const std::uint32_t* argb, int width, int height) override {
        icon.assign(argb, argb + std::size_t(width) * std::size_t(height));
        iconWidth = width;
        iconHeight = height;
        if (shown)
            shown->SetIcon(argb, width, height);
    }

private:
    Display& Shown() {
        if (shown)
            return *shown;
        std::unique_ptr<SdlDisplay> made;
        if (TheVideoStart().Finish()) {
            made = std::make_unique<SdlDisplay>(sdl);
            if (!made->Open())
                made.reset();
        }
        if (!made) {
            // The desktop listened but SDL could not use it; nothing of the
            // program can be shown.
            std::fputs("quillora: cannot open a display\n", stderr);
            std::_Exit(1);
        }
        made->SetTitle(title);
        if (!icon.empty())
            made->SetIcon(icon.data(), iconWidth, iconHeight);
        made->SetCursorShape(cursor);
        const FrameView frame = GetFrame();
        const RECT whole{0, 0, frame.width, frame.height};
        made->Present(frame, std::span(&whole, 1));
        shown = std::move(made);
        std::lock_guard guard(wakeLock);
        woken = shown.get();
        if (wakePending)
            woken->Wake();
        return *shown;
    }

    const SdlCalls& sdl;
    std::unique_ptr<SdlDisplay> shown;
    std::u16string title;
    std::vector<std::uint32_t> icon;
    int iconWidth = 0;
    int iconHeight = 0;
    CursorShape cursor = CursorShape::Arrow;
    std::mutex wakeLock;
    Display* woken = nullptr; // under wakeLock
    bool wakePending = false; // under wakeLock
};

} // namespace

bool DesktopDisplayAvailable() {
    const SdlCalls* sdl = Sdl();
    if (!sdl || !PrepareSdl(*sdl))
        return false;
    // A driver the user named may show nothing, and a desktop that is not
    // a local socket is asked the long way: both before the answer.
    if (!Named("SDL_VIDEODRIVER") && LocalDesktopListens()) {
        TheVideoStart().Begin(*sdl);
        return true;
    }
    if (!StartVideo(*sdl))
        return false;
    if (ShowsWindows(*sdl, sdl->GetCurrentVideoDriver()))
        return true; // stays initialised for the display made next
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

std::unique_ptr<Display> CreateSdlDisplay() {
    const SdlCalls* sdl = Sdl();
    if (!sdl)
        return nullptr;
    if (TheVideoStart().Running())
        return std::make_unique<LateSdlDisplay>(*sdl);
    auto display = std::make_unique<SdlDisplay>(*sdl);
    if (!display->Open())
        return nullptr;
    return display;
}

} // namespace plat::backends
