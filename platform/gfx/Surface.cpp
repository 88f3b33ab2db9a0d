#include "platform/gfx/Surface.h"

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/Rect.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat {

bool Surface::Create(int w, int h, std::uint32_t fill) {
    pixels.clear();
    width = height = 0;
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > kMaxSurfacePixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    try {
        pixels.assign(std::size_t(w) * std::size_t(h), fill & 0xFFFFFF);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    width = w;
    height = h;
    return true;
}

std::uint32_t Surface::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    return Row(y)[x];
}

COLORREF Surface::Color(int x, int y) const {
    return PixelToColor(Pixel(x, y));
}

void Surface::Fill(std::uint32_t rgb) {
    std::fill(pixels.begin(), pixels.end(), rgb & 0xFFFFFF);
}

void ScrollSurfaceRect(Surface& surface, const RECT& rect, int dx, int dy) {
    const RECT bounds{0, 0, surface.Width(), surface.Height()};
    RECT area;
    if (!IntersectRect(&area, &rect, &bounds))
        return;
    RECT dest = area;
    OffsetRect(&dest, dx, dy);
    RECT target;
    if (!IntersectRect(&target, &dest, &area))
        return;
    const int w = target.right - target.left;
    const std::size_t bytes = std::size_t(w) * 4;
    auto copyRow = [&](int y) {
        std::memmove(surface.Row(y) + target.left, surface.Row(y - dy) + (target.left - dx), bytes);
    };
    // Rows are taken in the order that never reads a row already overwritten.
    if (dy > 0) {
        for (int y = target.bottom - 1; y >= target.top; --y)
            copyRow(y);
    } else {
        for (int y = target.top; y < target.bottom; ++y)
            copyRow(y);
    }
}

} // namespace plat
