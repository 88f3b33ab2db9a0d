#include "content/GlyphLRBox.h"

#include "platform/gfx/Rect.h"

#include <algorithm>

namespace Glyph {

plat::SIZE LRBox::GetSize() {
    plat::SIZE size{0, 0};
    for (Glyph* child : children) {
        const plat::SIZE s = child->GetSize();
        if (child->fixedX > 0)
            size.cx = child->fixedX;
        size.cx += s.cx;
        size.cy = std::max(size.cy, s.cy);
    }
    return size;
}

void LRBox::Layout(int width) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        const int own = children[i]->fixedX;
        const bool columnFollows = i + 1 < children.size() && children[i + 1]->fixedX > 0;
        // The last column ends at the row's right edge, not a column's width
        // beyond it, where its text would be cut off.
        children[i]->Layout(columnFollows ? children[i + 1]->fixedX - own : own > 0 ? width - own : width);
    }
}

void LRBox::Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) {
    const plat::SIZE size = GetSize();
    const plat::RECT box{x, y, x + size.cx, y + size.cy};
    plat::RECT common;
    if (!plat::IntersectRect(&common, &box, &clip))
        return;
    int running = x;
    for (Glyph* child : children) {
        const int left = child->fixedX > 0 ? child->fixedX : running;
        child->Draw(dc, left, y, clip);
        running = left + child->GetSize().cx;
    }
}

Glyph* LRBox::HitTest(int x, int y, plat::POINT pt) {
    int running = x;
    for (Glyph* child : children) {
        const int left = child->fixedX > 0 ? child->fixedX : running;
        if (Glyph* hit = child->HitTest(left, y, pt))
            return hit;
        running = left + child->GetSize().cx;
    }
    return nullptr;
}

bool LRBox::GetGlyphRect(const Glyph* target, int x, int y, plat::RECT& rect) {
    int running = x;
    for (Glyph* child : children) {
        const int left = child->fixedX > 0 ? child->fixedX : running;
        const plat::SIZE s = child->GetSize();
        if (child == target) {
            rect = {left, y, left + s.cx, y + s.cy};
            return true;
        }
        if (child->GetGlyphRect(target, left, y, rect))
            return true;
        running = left + s.cx;
    }
    return false;
}

} // namespace Glyph
