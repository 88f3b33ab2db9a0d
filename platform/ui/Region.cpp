#include "platform/ui/Region.h"

#include <algorithm>

namespace plat::ui {

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool Intersect(RECT* out, const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (Empty(r)) {
        *out = RECT{};
        return false;
    }
    *out = r;
    return true;
}

RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a))
        return b;
    if (Empty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool Inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

RECT Offset(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

Region::Region(const RECT& r) {
    if (!ui::Empty(r))
        rects.push_back(r);
}

RECT Region::Bounds() const {
    RECT b{};
    for (const auto& r : rects)
        b = ui::Union(b, r);
    return b;
}

namespace {

// Appends the parts of r outside cut (at most four bands).
void Difference(const RECT& r, const RECT& cut, std::vector<RECT>& out) {
    RECT i;
    if (!ui::Intersect(&i, r, cut)) {
        out.push_back(r);
        return;
    }
    if (r.top < i.top)
        out.push_back({r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom)
        out.push_back({r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left)
        out.push_back({r.left, i.top, i.left, i.bottom});
    if (i.right < r.right)
        out.push_back({i.right, i.top, r.right, i.bottom});
}

} // namespace

void Region::Add(const RECT& r) {
    if (ui::Empty(r))
        return;
    // Keep the rectangles disjoint: add only what is not covered yet.
    std::vector<RECT> pieces{r};
    for (const auto& have : rects) {
        std::vector<RECT> next;
        for (const auto& p : pieces)
            Difference(p, have, next);
        pieces.swap(next);
        if (pieces.empty())
            return;
    }
    rects.insert(rects.end(), pieces.begin(), pieces.end());
    if (rects.size() > 64) {
        // Too fragmented to be worth tracking exactly: keep the bounds.
        RECT b = Bounds();
        rects.assign(1, b);
    }
}

void Region::Subtract(const RECT& r) {
    if (ui::Empty(r))
        return;
    std::vector<RECT> out;
    for (const auto& have : rects)
        Difference(have, r, out);
    rects.swap(out);
}

void Region::Intersect(const RECT& r) {
    std::vector<RECT> out;
    for (const auto& have : rects) {
        RECT i;
        if (ui::Intersect(&i, have, r))
            out.push_back(i);
    }
    rects.swap(out);
}

void Region::Intersect(const Region& other) {
    std::vector<RECT> out;
    for (const auto& a : rects) {
        for (const auto& b : other.rects) {
            RECT i;
            if (ui::Intersect(&i, a, b))
                out.push_back(i);
        }
    }
    rects.swap(out);
}

void Region::Offset(int dx, int dy) {
    for (auto& r : rects)
        r = ui::Offset(r, dx, dy);
}

bool Region::Contains(POINT p) const {
    return std::any_of(rects.begin(), rects.end(), [&](const RECT& r) { return ui::Inside(r, p); });
}

} // namespace plat::ui
