#include "content/GlyphTBBox.h"

#include "platform/gfx/Rect.h"

#include <algorithm>

namespace Glyph {

plat::SIZE TBBox::GetSize() {
    plat::SIZE size{0, 0};
    for (Glyph* child : children) {
        const plat::SIZE s = child->GetSize();
        size.cx = std::max(size.cx, s.cx);
        size.cy += s.cy;
    }
    return size;
}

void TBBox::Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) {
    const plat::SIZE size = GetSize();
    const plat::RECT box{x, y, x + size.cx, y + size.cy};
    plat::RECT common;
    if (!plat::IntersectRect(&common, &box, &clip))
        return;
    int top = y;
    for (Glyph* child : children) {
        // Children only go downward: none after this one can reach the clip.
        if (top >= clip.bottom)
            break;
        child->Draw(dc, x, top, clip);
        top += child->GetSize().cy;
    }
}

Glyph* TBBox::HitTest(int x, int y, plat::POINT pt) {
    int top = y;
    for (Glyph* child : children) {
        if (Glyph* hit = child->HitTest(x, top, pt))
            return hit;
        top += child->GetSize().cy;
    }
    return nullptr;
}

bool TBBox::GetGlyphRect(const Glyph* target, int x, int y, plat::RECT& rect) {
    int top = y;
    for (Glyph* child : children) {
        const plat::SIZE s = child->GetSize();
        if (child == target) {
            rect = {x, top, x + s.cx, top + s.cy};
            return true;
        }
        if (child->GetGlyphRect(target, x, top, rect))
            return true;
        top += s.cy;
    }
    return false;
}

} // namespace Glyph
