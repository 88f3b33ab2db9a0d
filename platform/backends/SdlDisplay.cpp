#include "platform/backends/SdlDisplay.h"

#include "platform/gfx/Screen.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Messages.h"

#include <SDL.h>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <vector>

namespace plat::backends {

namespace {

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
bool ShowsWindows(const char* driver) {
    return driver && SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0;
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
bool PrepareSdl() {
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
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return true;
}

class SdlDisplay final : public Display {
public:
    bool Open() {
        if (!PrepareSdl() || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0 ||
            !ShowsWindows(SDL_GetCurrentVideoDriver()))
            return false;
        const ScreenProfile& p = GetScreenProfile();
        // The device screen follows the window's size, never below the size
        // its screens were drawn for.
        window =
            SDL_CreateWindow("Quillora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, p.width, p.height,
                             SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (!window)
            return false;
        const ScreenProfile least = MinimumScreen(p.dpiY);
        SDL_SetWindowMinimumSize(window, least.width, least.height);
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer || !MakeTexture(p.width, p.height))
            return false;
        wakeEvent = SDL_RegisterEvents(1);
        SDL_StartTextInput();
        // Controllers are optional: without the subsystem the pads are the
        // keypad's alone. Those present come as SDL_CONTROLLERDEVICEADDED.
        SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
        return true;
    }
    ~SdlDisplay() override {
        for (SDL_GameController* c : openControllers)
            SDL_GameControllerClose(c);
        if (waitCursor)
            SDL_FreeCursor(waitCursor);
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
    const char* Name() const override { return "sdl"; }
    bool AnimatesFrames() const override { return true; }

    void Present(const FrameView& frame, std::span<const RECT> changed) override {
        if ((frame.width != textureWidth || frame.height != textureHeight) &&
            !MakeTexture(frame.width, frame.height))
            return;
        for (const RECT& r : changed) {
            const SDL_Rect rect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
            if (rect.w <= 0 || rect.h <= 0)
                continue;
            SDL_UpdateTexture(texture, &rect, frame.pixels + std::size_t(r.top) * frame.stride + r.left,
                              frame.stride * 4);
        }
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }

    bool Wait(int timeoutMs) override {
        SDL_Event e;
        const int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
        if (!got)
            return true;
        do {
            Handle(e);
        } while (SDL_PollEvent(&e));
        return true;
    }

    void Wake() override {
        if (pendingWake.exchange(true))
            return;
        SDL_Event e{};
        e.type = wakeEvent;
        SDL_PushEvent(&e);
    }

    void SetCursorShape(CursorShape shape) override {
        if (shape == CursorShape::Wait) {
            if (!waitCursor)
                waitCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
            SDL_SetCursor(waitCursor);
        } else {
            SDL_SetCursor(SDL_GetDefaultCursor());
        }
    }

    void SetBackground(bool background) override {
        if (background) {
            SDL_MinimizeWindow(window);
        } else {
            SDL_RestoreWindow(window);
            SDL_RaiseWindow(window);
        }
    }

    bool SetClipboardText(std::u16string_view text) override {
        return SDL_SetClipboardText(Utf16ToUtf8(text).c_str()) == 0;
    }

    std::u16string GetClipboardText() override {
        char* text = SDL_GetClipboardText(); // "" when empty or on failure
        if (!text)
            return {};
        std::u16string out = Utf8ToUtf16Lenient(text);
        SDL_free(text);
        return out;
    }

    void SetTitle(std::u16string_view title) override {
        SDL_SetWindowTitle(window, Utf16ToUtf8(title).c_str());
    }

    void SetIcon(const std::uint32_t* argb, int width, int height) override {
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!icon)
            return;
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }

private:
    // The texture (and the renderer's logical size, so the frame fills the
    // window at any desktop scale) for a frame of this size.
    bool MakeTexture(int width, int height) {
        if (texture)
            SDL_DestroyTexture(texture);
        texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        textureWidth = texture ? width : 0;
        textureHeight = texture ? height : 0;
        SDL_RenderSetLogicalSize(renderer, width, height);
        return texture != nullptr;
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
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            SDL_GetWindowSize(window, &windowedWidth, &windowedHeight);
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        SDL_SetWindowFullscreen(window, 0);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (windowedWidth > 0 && (w != windowedWidth || h != windowedHeight))
            SDL_SetWindowSize(window, windowedWidth, windowedHeight);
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
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
                openControllers.push_back(c);
            return;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto it = openControllers.begin(); it != openControllers.end(); ++it) {
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                    SDL_GameControllerClose(*it);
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
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
                SDL_RenderPresent(renderer);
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

    // Where the pointer is, in device pixels: motion and button events come
    // already in the renderer's logical coordinates; before the first one,
    // ask SDL and convert.
    POINT Pointer() {
        if (!pointerKnown) {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            float lx = 0, ly = 0;
            SDL_RenderWindowToLogical(renderer, x, y, &lx, &ly);
            return POINT{LONG(lx), LONG(ly)};
        }
        return pointer;
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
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

} // namespace

bool DesktopDisplayAvailable() {
    if (!PrepareSdl() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    if (ShowsWindows(SDL_GetCurrentVideoDriver()))
        return true; // stays initialised for the display made next
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
}

std::unique_ptr<Display> CreateSdlDisplay() {
    auto display = std::make_unique<SdlDisplay>();
    if (!display->Open())
        return nullptr;
    return display;
}

} // namespace plat::backends
