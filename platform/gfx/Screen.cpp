#include "platform/gfx/Screen.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace plat {

namespace {

bool ReadNumber(std::string_view& text, int& out, int max) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec != std::errc() || ptr == begin || out < 1 || out > max)
        return false;
    text.remove_prefix(std::size_t(ptr - begin));
    return true;
}

ScreenProfile& Current() {
    static ScreenProfile profile = [] {
        const char* env = std::getenv("QUILLORA_SCREEN");
        return env ? ParseScreenProfile(env).value_or(ScreenProfile{}) : ScreenProfile{};
    }();
    return profile;
}

} // namespace

std::optional<ScreenProfile> ParseScreenProfile(std::string_view text) {
    ScreenProfile p;
    if (!ReadNumber(text, p.width, 16384) || text.empty() || (text[0] != 'x' && text[0] != 'X'))
        return std::nullopt;
    text.remove_prefix(1);
    if (!ReadNumber(text, p.height, 16384) || text.empty() || text[0] != '@')
        return std::nullopt;
    text.remove_prefix(1);
    if (!ReadNumber(text, p.dpiX, 2400) || !text.empty())
        return std::nullopt;
    p.dpiY = p.dpiX;
    return p;
}

const ScreenProfile& GetScreenProfile() {
    return Current();
}

void SetScreenProfile(const ScreenProfile& profile) {
    Current() = profile;
}

ScreenProfile MinimumScreen(int dpi) {
    auto scaled = [&](int v) { return (v * dpi + 48) / 96; };
    return ScreenProfile{scaled(240), scaled(320), dpi, dpi};
}

void SetScreenSize(int width, int height) {
    ScreenProfile& p = Current();
    const ScreenProfile least = MinimumScreen(p.dpiY);
    p.width = std::clamp(width, least.width, 16384);
    p.height = std::clamp(height, least.height, 16384);
}

void ReloadScreenProfile() {
    const char* env = std::getenv("QUILLORA_SCREEN");
    Current() = env ? ParseScreenProfile(env).value_or(ScreenProfile{}) : ScreenProfile{};
}

} // namespace plat
