#include "resources/Bitmaps.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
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

// A rectangle in 96-dpi pixels, its right and bottom edges excluded.
struct Box {
    double left, top, right, bottom;
};

constexpr Box kNoBox{0, 0, 0, 0};

// One shape: what it covers, a box that holds all of it, and up to two boxes
// that lie wholly inside it.
template<class Inside>
struct Shape {
    Inside inside;
    Box bounds;
    Box solid[2] = {kNoBox, kNoBox};
};

// Paints one shape with 4 x 4 samples per pixel, so edges are smooth at any
// dpi while straight edges on whole units stay sharp. Pixels outside the
// bounds have no sample inside and pixels whose samples all lie in a solid
// box have all of them inside, so only the pixels along the edges are
// sampled: the result is the same as sampling every pixel.
template<class Inside>
void Cover(plat::Surface& s, double scale, std::uint32_t color, const Shape<Inside>& shape) {
    constexpr int kSamples = 4;
    const auto sample = [&](int pixel, int i) { return (pixel + (i + 0.5) / kSamples) / scale; };
    const auto within = [](double from, double to, double left, double right) {
        return from >= left && to < right;
    };
    // One pixel to spare on each side, whatever the rounding.
    const int x0 = std::max(0, int(std::floor(shape.bounds.left * scale)) - 1);
    const int y0 = std::max(0, int(std::floor(shape.bounds.top * scale)) - 1);
    const int x1 = std::min(s.Width(), int(std::ceil(shape.bounds.right * scale)) + 1);
    const int y1 = std::min(s.Height(), int(std::ceil(shape.bounds.bottom * scale)) + 1);
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = s.Row(y);
        const double top = sample(y, 0), bottom = sample(y, kSamples - 1);
        for (int x = x0; x < x1; ++x) {
            const double left = sample(x, 0), right = sample(x, kSamples - 1);
            int hits = 0;
            for (const Box& b : shape.solid) {
                if (within(left, right, b.left, b.right) && within(top, bottom, b.top, b.bottom))
                    hits = kSamples * kSamples;
            }
            if (!hits) {
                for (int j = 0; j < kSamples; ++j)
                    for (int i = 0; i < kSamples; ++i)
                        hits += shape.inside(Point{sample(x, i), sample(y, j)});
            }
            if (hits)
                row[x] = Blend(row[x], color, double(hits) / (kSamples * kSamples));
        }
    }
}

template<class Inside>
Shape<Inside> MakeShape(Inside inside, Box bounds) {
    return Shape<Inside>{inside, bounds};
}

// A rounded square's two bands that its corners do not cut.
void SolidBands(Box* solid, double left, double top, double size, double radius) {
    solid[0] = Box{left, top + radius, left + size, top + size - radius};
    solid[1] = Box{left + radius, top, left + size - radius, top + size};
}

// The logo's shapes, in 96-dpi pixels: a deep blue rounded square, a
// lighter one inside it cut off above the bottom edge, and a "Q" whose tail
// is a quill, dipped in ink. The bitmap and the SVG are drawn from these.
constexpr double kOuterRadius = 6;
constexpr double kInnerInset = 1, kInnerRadius = 5, kInnerBottom = 30;
constexpr Point kRingCentre{15, 14.5};
constexpr double kRingInner = 6, kRingOuter = 9.5;
constexpr Point kQuill[] = {{16.5, 18.5}, {19, 16}, {27.5, 25.5}, {25.5, 27.5}};
constexpr Point kInkCentre{26.8, 26.8};
constexpr double kInkRadius = 1.7;

Box AroundDisc(Point c, double r) {
    return Box{c.x - r, c.y - r, c.x + r, c.y + r};
}

Box AroundPoints(const Point* v, int n) {
    Box b{v[0].x, v[0].y, v[0].x, v[0].y};
    for (int i = 1; i < n; ++i)
        b = Box{std::min(b.left, v[i].x), std::min(b.top, v[i].y), std::max(b.right, v[i].x),
                std::max(b.bottom, v[i].y)};
    return b;
}

std::optional<plat::Surface> DrawLogoSquare(int side, std::uint32_t background) {
    plat::Surface s;
    if (side < 1 || !s.Create(side, side, background))
        return std::nullopt;
    const double scale = double(side) / kLogoSize;

    auto outer = MakeShape([](Point p) { return InRoundedSquare(p, kLogoSize, kOuterRadius); },
                           Box{0, 0, kLogoSize, kLogoSize});
    SolidBands(outer.solid, 0, 0, kLogoSize, kOuterRadius);
    Cover(s, scale, kDeepBlue, outer);

    constexpr double kInnerSize = kLogoSize - 2 * kInnerInset;
    auto inner = MakeShape(
        [](Point p) {
            return InRoundedSquare(Point{p.x - kInnerInset, p.y - kInnerInset}, kInnerSize, kInnerRadius) &&
                   p.y < kInnerBottom;
        },
        Box{kInnerInset, kInnerInset, kInnerInset + kInnerSize, kInnerBottom});
    SolidBands(inner.solid, kInnerInset, kInnerInset, kInnerSize, kInnerRadius);
    for (Box& b : inner.solid)
        b.bottom = std::min(b.bottom, kInnerBottom);
    Cover(s, scale, kBlue, inner);

    Cover(s, scale, kWhite,
          MakeShape([](Point p) { return InRing(p, kRingCentre, kRingInner, kRingOuter); },
                    AroundDisc(kRingCentre, kRingOuter)));
    Cover(s, scale, kWhite, MakeShape([](Point p) { return InConvex(p, kQuill, 4); }, AroundPoints(kQuill, 4)));
    Cover(s, scale, kInk,
          MakeShape([](Point p) { return InDisc(p, kInkCentre, kInkRadius); }, AroundDisc(kInkCentre, kInkRadius)));
    return s;
}

std::optional<plat::Surface> DrawLogo(int dpi) {
    return DrawLogoSquare((kLogoSize * dpi + 48) / 96, kWhite);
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

std::optional<plat::Surface> DrawIcon(int side) {
    if (side < 1 || side > 1024)
        return std::nullopt;
    // Drawn over white and over black, a pixel differs by what shows through.
    auto onWhite = DrawLogoSquare(side, kWhite);
    auto onBlack = DrawLogoSquare(side, 0);
    if (!onWhite || !onBlack)
        return std::nullopt;
    for (int y = 0; y < side; ++y) {
        std::uint32_t* w = onWhite->Row(y);
        const std::uint32_t* b = onBlack->Row(y);
        for (int x = 0; x < side; ++x) {
            int through = 0;
            for (int shift : {0, 8, 16})
                through = std::max(through, int((w[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF));
            const int alpha = 255 - std::clamp(through, 0, 255);
            std::uint32_t pixel = std::uint32_t(alpha) << 24;
            for (int shift : {0, 8, 16}) {
                const int premultiplied = int((b[x] >> shift) & 0xFF);
                const int straight = alpha ? std::min(255, (premultiplied * 255 + alpha / 2) / alpha) : 0;
                pixel |= std::uint32_t(straight) << shift;
            }
            w[x] = pixel;
        }
    }
    return onWhite;
}

std::string LogoSvg() {
    auto colour = [](std::uint32_t rgb) {
        char text[8];
        std::snprintf(text, sizeof text, "#%06X", unsigned(rgb & 0xFFFFFF));
        return std::string(text);
    };
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    const double inner = kLogoSize - 2 * kInnerInset;
    std::string quill;
    for (const Point& p : kQuill)
        quill += (quill.empty() ? "" : " ") + number(p.x) + "," + number(p.y);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kLogoSize) + "\" height=\"" +
           number(kLogoSize) + "\" viewBox=\"0 0 " + number(kLogoSize) + " " + number(kLogoSize) + "\">\n" +
           "  <defs><clipPath id=\"above\"><rect width=\"" + number(kLogoSize) + "\" height=\"" +
           number(kInnerBottom) + "\"/></clipPath></defs>\n" + "  <rect width=\"" + number(kLogoSize) +
           "\" height=\"" + number(kLogoSize) + "\" rx=\"" + number(kOuterRadius) + "\" fill=\"" +
           colour(kDeepBlue) + "\"/>\n" + "  <rect x=\"" + number(kInnerInset) + "\" y=\"" +
           number(kInnerInset) + "\" width=\"" + number(inner) + "\" height=\"" + number(inner) + "\" rx=\"" +
           number(kInnerRadius) + "\" fill=\"" + colour(kBlue) + "\" clip-path=\"url(#above)\"/>\n" +
           "  <circle cx=\"" + number(kRingCentre.x) + "\" cy=\"" + number(kRingCentre.y) + "\" r=\"" +
           number((kRingInner + kRingOuter) / 2) + "\" fill=\"none\" stroke=\"" + colour(kWhite) +
           "\" stroke-width=\"" + number(kRingOuter - kRingInner) + "\"/>\n" + "  <polygon points=\"" +
           quill + "\" fill=\"" + colour(kWhite) + "\"/>\n" + "  <circle cx=\"" + number(kInkCentre.x) +
           "\" cy=\"" + number(kInkCentre.y) + "\" r=\"" + number(kInkRadius) + "\" fill=\"" + colour(kInk) +
           "\"/>\n" + "</svg>\n";
}

plat::Hbitmap LoadBitmap(plat::UINT id) {
    const std::optional<plat::Surface> pixels = DrawBitmap(id, plat::GetScreenProfile().dpiY);
    return pixels ? plat::CreateBitmapFromSurface(*pixels) : plat::Hbitmap();
}

} // namespace res
