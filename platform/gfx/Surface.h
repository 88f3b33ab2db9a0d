// A 32-bit picture in memory that device contexts draw on: the window
// system's frame, back buffers, bitmaps' storage. Pixels are 32-bit words
// 0x00RRGGBB (bytes B, G, R, 0 in memory, as SDL's XRGB8888), rows top-down,
// `Stride` bytes apart. The top byte is left 0 by every drawing call.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

// Sizes beyond this are refused (about 256 MiB of pixels).
inline constexpr std::int64_t kMaxSurfacePixels = std::int64_t(1) << 26;

class Surface {
public:
    Surface() = default;

    // False (and an empty surface, ERROR_NOT_ENOUGH_MEMORY or ERROR_INVALID_PARAMETER) when the size is not
    // positive, too large or cannot be allocated.
    bool Create(int width, int height, std::uint32_t fill = 0xFFFFFF);

    int Width() const { return width; }
    int Height() const { return height; }
    std::size_t Stride() const { return std::size_t(width) * 4; }
    bool Empty() const { return pixels.empty(); }

    std::uint32_t* Row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const std::uint32_t* Row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
    std::uint32_t* Data() { return pixels.data(); }
    const std::uint32_t* Data() const { return pixels.data(); }

    // 0x00RRGGBB; 0 outside.
    std::uint32_t Pixel(int x, int y) const;
    // The same pixel as a COLORREF 0x00BBGGRR, for comparing with what was drawn.
    COLORREF Color(int x, int y) const;
    void Fill(std::uint32_t rgb);

private:
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

constexpr std::uint32_t ColorToPixel(COLORREF c) {
    return (std::uint32_t(c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF PixelToColor(std::uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// Moves the pixels of `rect` (clipped to the surface) by (dx, dy) within the
// surface, as scrolling a window does; pixels moved outside `rect` are
// dropped and the uncovered part keeps its old pixels.
void ScrollSurfaceRect(Surface& surface, const RECT& rect, int dx, int dy);

} // namespace plat
