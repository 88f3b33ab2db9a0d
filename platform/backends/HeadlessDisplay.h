// The display of headless runs (tests, the tool): the frame stays in memory,
// input is injected, and a user-interface thread with nothing to do runs
// the next queued action instead of waiting for a person.
//
// Actions run whenever any loop (the main loop, a modal dialog, a message
// box, a pop-up menu) would block, so a test can open a modal dialog, act
// inside it and close it on one thread. When no action is left and no worker
// or animation is running, Wait reports that nothing more will come, and the
// loops end with WM_QUIT instead of hanging.
#pragma once

#include "platform/ui/Display.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace plat::backends {

class HeadlessDisplay final : public Display {
public:
    const char* Name() const override { return "headless"; }
    void Present(const FrameView& frame, std::span<const RECT> changed) override;
    bool Wait(int timeoutMs) override;
    void Wake() override;
    void SetCursorShape(CursorShape shape) override { cursor = shape; }
    void SetBackground(bool value) override { background = value; }
    // Kept in memory; the tool's dump shows it.
    bool SetClipboardText(std::u16string_view text) override;
    std::u16string GetClipboardText() override;

    // Runs once, the next time the user-interface thread is idle.
    void Then(std::function<void()> action);
    // Asked when idle and no action is queued; returns false when it has
    // nothing to run (the tool's script runner).
    void SetIdleSource(std::function<bool()> source) { idleSource = std::move(source); }
    // How long an idle thread waits for a post from a worker before it
    // decides that nothing more will come.
    void SetStarveLimit(int ms) { starveLimitMs = ms; }

    CursorShape cursor = CursorShape::Arrow;
    bool background = false;
    int presents = 0;
    std::vector<RECT> lastChanged;

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
    std::deque<std::function<void()>> actions;
    std::function<bool()> idleSource;
    int starveLimitMs = 5000;
    std::u16string clipboard;
};

// Input helpers for tests and scripts (device screen coordinates).
void Tap(int x, int y);
void Drag(int x1, int y1, int x2, int y2, int steps = 8);
void Key(UINT vk);
void KeyDown(UINT vk);
void KeyUp(UINT vk);
void Type(std::u16string_view text);
// An arrow pressed and released on a directional pad (PushPadArrow).
void PadKey(UINT vk);
// The wheel turned by `delta` (WHEEL_DELTA a notch) with the pointer at x, y.
void Wheel(int x, int y, int delta);

// Installs a fresh headless display (replacing any other) and returns it.
HeadlessDisplay& InstallHeadless();
// The installed headless display, or null.
HeadlessDisplay* Headless();

// Dispatches until nothing is queued and nothing needs painting.
void PumpUntilIdle();

// Writes the composed device screen as a PNG file; false when there is no
// frame or the file cannot be written.
bool SaveFrame(const std::filesystem::path& path);

} // namespace plat::backends
