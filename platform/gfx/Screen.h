// The device's screen: size and dots per inch, from QUILLORA_SCREEN
// ("WIDTHxHEIGHT@DPI", default 480x640@192). SDL's own dpi answers are not
// used: the profile is the one place the program learns its resolution.
#pragma once

#include <optional>
#include <string_view>

namespace plat {

struct ScreenProfile {
    int width = 480;
    int height = 640;
    int dpiX = 192;
    int dpiY = 192;
    friend bool operator==(const ScreenProfile&, const ScreenProfile&) = default;
};

// None for malformed text or values outside 1..16384 (size) and 1..2400 (dpi).
std::optional<ScreenProfile> ParseScreenProfile(std::string_view text);

// Read from the environment on first use; a malformed value gives the default.
const ScreenProfile& GetScreenProfile();

// Reads the environment again (tests that change QUILLORA_SCREEN).
void ReloadScreenProfile();

// The profile the program was told (the viewer's --screen), in place of the
// environment's.
void SetScreenProfile(const ScreenProfile& profile);

// The screens' layouts were drawn for at least 240 x 320 pixels at 96 dpi:
// that size scaled to `dpi`, the smallest a resized screen may become.
ScreenProfile MinimumScreen(int dpi);
// The screen takes another size, no smaller than the minimum for its dpi,
// which stays. The window system's ResizeScreen is what the host calls.
void SetScreenSize(int width, int height);

} // namespace plat
