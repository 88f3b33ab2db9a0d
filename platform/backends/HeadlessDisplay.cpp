#include "platform/backends/HeadlessDisplay.h"

#include "platform/gfx/Png.h"
#include "platform/ui/Messages.h"

#include <chrono>
#include <cstring>

namespace plat::backends {

void HeadlessDisplay::Present(const FrameView&, std::span<const RECT> changed) {
    ++presents;
    lastChanged.assign(changed.begin(), changed.end());
}

void HeadlessDisplay::Wake() {
    std::lock_guard guard(mutex);
    woken = true;
    cv.notify_all();
}

void HeadlessDisplay::Then(std::function<void()> action) {
    std::lock_guard guard(mutex);
    actions.push_back(std::move(action));
}

bool HeadlessDisplay::Wait(int timeoutMs) {
    std::function<void()> action;
    {
        std::lock_guard guard(mutex);
        if (woken) {
            woken = false;
            return true;
        }
        if (!actions.empty()) {
            action = std::move(actions.front());
            actions.pop_front();
        }
    }
    if (action) {
        action();
        return true;
    }
    if (idleSource && idleSource())
        return true;
    const int limit = timeoutMs >= 0 ? timeoutMs : starveLimitMs;
    std::unique_lock guard(mutex);
    for (;;) {
        if (cv.wait_for(guard, std::chrono::milliseconds(limit), [&] { return woken; })) {
            woken = false;
            return true;
        }
        if (timeoutMs >= 0)
            return true;
        if (RunningWorkers() == 0 && RunningAnimations() == 0)
            return false;
    }
}

bool HeadlessDisplay::SetClipboardText(std::u16string_view text) {
    std::lock_guard guard(mutex);
    clipboard = text;
    return true;
}

std::u16string HeadlessDisplay::GetClipboardText() {
    std::lock_guard guard(mutex);
    return clipboard;
}

void Tap(int x, int y) {
    InputEvent e;
    e.kind = InputEvent::Kind::StylusDown;
    e.pt = POINT{x, y};
    PushInput(e);
    e.kind = InputEvent::Kind::StylusUp;
    PushInput(e);
}

void Drag(int x1, int y1, int x2, int y2, int steps) {
    InputEvent e;
    e.kind = InputEvent::Kind::StylusDown;
    e.pt = POINT{x1, y1};
    PushInput(e);
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i) {
        e.kind = InputEvent::Kind::StylusMove;
        e.pt = POINT{x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps};
        PushInput(e);
    }
    e.kind = InputEvent::Kind::StylusUp;
    PushInput(e);
}

void KeyDown(UINT vk) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyDown;
    e.vk = vk;
    PushInput(e);
}

void KeyUp(UINT vk) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyUp;
    e.vk = vk;
    PushInput(e);
}

void Key(UINT vk) {
    KeyDown(vk);
    KeyUp(vk);
}

void Type(std::u16string_view text) {
    for (char16_t c : text) {
        InputEvent e;
        e.kind = InputEvent::Kind::Char;
        e.ch = c;
        PushInput(e);
    }
}

void PadKey(UINT vk) {
    PushPadArrow(vk);
    KeyUp(vk);
}

void Wheel(int x, int y, int delta) {
    InputEvent e;
    e.kind = InputEvent::Kind::Wheel;
    e.pt = POINT{x, y};
    e.wheelDelta = delta;
    PushInput(e);
}

HeadlessDisplay& InstallHeadless() {
    auto display = std::make_unique<HeadlessDisplay>();
    HeadlessDisplay& ref = *display;
    SetDisplay(std::move(display));
    return ref;
}

HeadlessDisplay* Headless() {
    return dynamic_cast<HeadlessDisplay*>(GetDisplay());
}

void PumpUntilIdle() {
    MSG msg;
    for (int guard = 0; guard < 100000 && PeekMessageW(&msg, Hwnd(), 0, 0, PM_REMOVE); ++guard) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool SaveFrame(const std::filesystem::path& path) {
    const FrameView frame = GetFrame();
    Surface surface;
    if (!frame.pixels || !surface.Create(frame.width, frame.height))
        return false;
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(surface.Row(y), frame.pixels + std::size_t(y) * std::size_t(frame.stride),
                    std::size_t(frame.width) * 4);
    return WritePng(surface, path);
}

} // namespace plat::backends
