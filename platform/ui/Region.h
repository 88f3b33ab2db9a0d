// A set of pixels as non-overlapping rectangles: update regions, visible
// regions and clips. Small by design (a handful of windows overlap at once),
// so operations are plain loops over the rectangles.
#pragma once

#include "platform/Types.h"

#include <vector>

namespace plat::ui {

// Rectangles exclude their right and bottom edges.
bool Empty(const RECT& r);
// False (and an empty out) when the rectangles share no pixel.
bool Intersect(RECT* out, const RECT& a, const RECT& b);
RECT Union(const RECT& a, const RECT& b);
bool Inside(const RECT& r, POINT p);
RECT Offset(RECT r, int dx, int dy);

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r);

    bool Empty() const { return rects.empty(); }
    const std::vector<RECT>& Rects() const { return rects; }
    RECT Bounds() const;
    void Clear() { rects.clear(); }

    void Add(const RECT& r);
    void Subtract(const RECT& r);
    void Intersect(const RECT& r);
    void Intersect(const Region& other);
    void Offset(int dx, int dy);
    bool Contains(POINT p) const;

private:
    std::vector<RECT> rects;
};

} // namespace plat::ui
