#include "resources/Bitmaps.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace res {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlue = 0x105CB4; // the system highlight, 0x00RRGGBB
constexpr std::uint32_t kDeepBlue = 0x0B3F7E;
constexpr std::uint32_t kInk = 0xF0B428;

// Logo geometry in 96-dpi pixels.
constexpr int kLogoSize = 32;
// Arrow bitmaps in 96-dpi pixels.
constexpr int kArrowSize = 13;

std::uint32_t Blend(std::uint32_t under, std::uint32_t over, double alpha) {
    auto mix = [&](int shift) {
        const double a = double((under >> shift) & 0xFF), b = double((over >> shift) & 0xFF);
        return std::uint32_t(std::lround(a + (b - a) * alpha)) << shift;
    };
    return mix(16) | mix(8) | mix(0);
}

struct Point {
    double x, y;
};

bool InRoundedSquare(Point p, double size, double radius) {
    if (p.x < 0 || p.y < 0 || p.x >= size || p.y >= size)
        return false;
    const double cx = std::clamp(p.x, radius, size - radius);
    const double cy = std::clamp(p.y, radius, size - radius);
    return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius;
}

bool InRing(Point p, Point c, double inner, double outer) {
    const double d = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
    return d <= outer * outer && d >= inner * inner;
}

bool InDisc(Point p, Point c, double r) {
    return InRing(p, c, 0, r);
}

// A convex polygon given clockwise on screen (y down).
bool InConvex(Point p, const Point* v, int n) {
    for (int i = 0; i < n; ++i) {
        const Point a = v[i], b = v[(i + 1) % n];
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0)
            return false;
    }
    return true;
}

// Paints one shape with 4 x 4 samples per pixel, so edges are smooth at any
// dpi while straight edges on whole units stay sharp.
template<class Inside>
void Cover(plat::Surface& s, double scale, std::uint32_t color, Inside inside) {
    constexpr int kSamples = 4;
    for (int y = 0; y < s.Height(); ++y) {
        std::uint32_t* row = s.Row(y);
        for (int x = 0; x < s.Width(); ++x) {
            int hits = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                    hits +=
                        inside(Point{(x + (i + 0.5) / kSamples) / scale, (y + (j + 0.5) / kSamples) / scale});
            if (hits)
                row[x] = Blend(row[x], color, double(hits) / (kSamples * kSamples));
        }
    }
}

std::optional<plat::Surface> DrawLogo(int dpi) {
    const int side = (kLogoSize * dpi + 48) / 96;
    plat::Surface s;
    if (side < 1 || !s.Create(side, side, kWhite))
        return std::nullopt;
    const double scale = double(side) / kLogoSize;
    Cover(s, scale, kDeepBlue, [](Point p) { return InRoundedSquare(p, kLogoSize, 6); });
    Cover(s, scale, kBlue, [](Point p) {
        return InRoundedSquare(Point{p.x - 1, p.y - 1}, kLogoSize - 2, 5) && p.y < 30;
    });
    // A "Q" whose tail is a quill, dipped in ink.
    const Point centre{15, 14.5};
    Cover(s, scale, kWhite, [&](Point p) { return InRing(p, centre, 6, 9.5); });
    const Point quill[] = {{16.5, 18.5}, {19, 16}, {27.5, 25.5}, {25.5, 27.5}};
    Cover(s, scale, kWhite, [&](Point p) { return InConvex(p, quill, 4); });
    Cover(s, scale, kInk, [](Point p) { return InDisc(p, Point{26.8, 26.8}, 1.7); });
    return s;
}

// Whole-pixel triangles: the chooser doubles them with nearest neighbour.
// Closed points down (tap to open), open points up.
std::optional<plat::Surface> DrawArrow(bool open) {
    plat::Surface s;
    if (!s.Create(kArrowSize, kArrowSize, kWhite))
        return std::nullopt;
    constexpr int kRows = 5, kTop = 4, kLeft = 2;
    for (int i = 0; i < kRows; ++i) {
        const int y = open ? kTop + i : kTop + kRows - 1 - i;
        for (int x = kLeft + kRows - 1 - i; x <= kLeft + kRows - 1 + i; ++x)
            s.Row(y)[x] = kBlue;
    }
    return s;
}

std::optional<plat::Surface> Draw(plat::UINT id, int dpi) {
    switch (id) {
    case IDB_LOGO:
        return DrawLogo(dpi);
    case IDB_ARROW_OPEN:
        return DrawArrow(true);
    case IDB_ARROW_CLOSED:
        return DrawArrow(false);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<plat::Surface> DrawBitmap(plat::UINT id, int dpi) {
    if (dpi < 1 || dpi > 2400 || (id != IDB_LOGO && id != IDB_ARROW_OPEN && id != IDB_ARROW_CLOSED))
        return std::nullopt;
    // Every screen shows the logo, and drawing it takes several times what
    // a screen switch may; its pixels depend on nothing but the id and the
    // dpi, so each is drawn once a process (kept to its end: screens may
    // still be made while exit handlers run).
    static std::mutex* lock = new std::mutex;
    static auto* drawn = new std::map<std::pair<plat::UINT, int>, std::optional<plat::Surface>>;
    const std::lock_guard guard(*lock);
    auto found = drawn->find({id, dpi});
    if (found == drawn->end())
        found = drawn->emplace(std::pair{id, dpi}, Draw(id, dpi)).first;
    return found->second;
}

plat::Hbitmap LoadBitmap(plat::UINT id) {
    const std::optional<plat::Surface> pixels = DrawBitmap(id, plat::GetScreenProfile().dpiY);
    return pixels ? plat::CreateBitmapFromSurface(*pixels) : plat::Hbitmap();
}

} // namespace res
