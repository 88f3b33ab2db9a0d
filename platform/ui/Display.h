// The seam between the window system and the host: a backend shows the
// device's frame, turns host input into stylus and key events, and blocks the
// user-interface thread until input arrives or a message is posted.
//
// It does not know windows, messages or painting; the window system composes
// the whole device screen into one frame and hands over what changed.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace plat {

// A view of the composed device screen: 0x00RRGGBB pixels, stride in pixels.
struct FrameView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

struct InputEvent {
    // Wheel and ScreenSize are desktop additions: the device has no wheel,
    // and its screen changes size only when it rotates.
    enum class Kind { StylusDown, StylusMove, StylusUp, KeyDown, KeyUp, Char, Wheel, ScreenSize };
    Kind kind = Kind::StylusDown;
    POINT pt;              // device screen coordinates (stylus, wheel: the pointer; ScreenSize: the size)
    UINT vk = 0;           // virtual key (keys)
    char16_t ch = 0;       // character (Char)
    bool translate = true; // KeyDown: TranslateMessage may make a WM_CHAR
    int wheelDelta = 0;    // Wheel: WHEEL_DELTA a notch, positive away from the user
};

enum class CursorShape { Arrow, Wait };

class Display {
public:
    virtual ~Display() = default;
    virtual const char* Name() const = 0;
    // Shows the rectangles of the frame that changed since the last call.
    virtual void Present(const FrameView& frame, std::span<const RECT> changed) = 0;
    // Blocks until host input was handed to the window system (PushInput),
    // Wake was called, or timeoutMs passed (negative: no limit). Returns
    // false when it has nothing left to give and will not block (a headless
    // run whose script is done).
    virtual bool Wait(int timeoutMs) = 0;
    // Thread-safe: ends a Wait in progress or makes the next one return.
    virtual void Wake() = 0;
    virtual void SetCursorShape(CursorShape shape) = 0;
    // Goes to the background (the desktop comes to the front) or back.
    virtual void SetBackground(bool background) = 0;
    // The host's clipboard, text only (SetClipboardText, Clipboard.h).
    virtual bool SetClipboardText(std::u16string_view text) = 0;
    virtual std::u16string GetClipboardText() = 0;
    // True when each Present is a frame a person sees, so that an animation
    // is worth presenting step by step; false where frames only land in
    // memory and an animation should jump to its end.
    virtual bool AnimatesFrames() const { return false; }
    // The host window's title and icon (0xAARRGGBB pixels, rows without
    // gaps); a display without a window ignores them.
    virtual void SetTitle(std::u16string_view) {}
    virtual void SetIcon(const std::uint32_t*, int, int) {}
};

// Installs the display the window system uses and returns the previous one.
// The window system starts with none (input only by PushInput, frames kept).
std::unique_ptr<Display> SetDisplay(std::unique_ptr<Display> display);
Display* GetDisplay();

// Hands one host event to the window system (the user-interface thread's
// backend or a test). Thread-safe.
void PushInput(const InputEvent& event);

// The press of an arrow on a directional pad, as the device reports it: a
// key-down of VK_DPAD_MARK, the arrow's key-down, then the mark's key-up,
// queued together. The mark's key-up thus waits behind the arrow, where a
// screen looking ahead from the arrow finds it; a plain arrow key has none.
// The arrow's key-up follows on release (PushInput). Thread-safe.
void PushPadArrow(UINT vk);

// The composed device screen as it stands.
FrameView GetFrame();

// The title the host's window shows (kept for a display installed later,
// and for the dump).
void SetHostTitle(std::u16string_view title);
std::u16string GetHostTitle();

// The device screen takes the host window's new size (ScreenProfile's
// SetScreenSize: never below the minimum for its dpi), as a device's does
// when it rotates: the frame is made anew and every window drawn again, the
// screen-change listeners run (the chrome fits its bars and its full-screen
// screens, which relayout in their WM_SIZE), then every top-level window is
// sent WM_SETTINGCHANGE with SETTINGCHANGE_RESET. Nothing happens when the
// size stays. User-interface thread; a backend pushes an InputEvent of kind
// ScreenSize instead, which the queue turns into this call.
void ResizeScreen(int width, int height);
// Runs after every change of the screen's size, before WM_SETTINGCHANGE.
// Listeners stay for the life of the process.
void AddScreenChangeListener(std::function<void()> listener);

// Destroys every window and empties the queue (tests, and the tool between
// runs). Registered classes stay.
void ResetWindowSystem();

} // namespace plat
