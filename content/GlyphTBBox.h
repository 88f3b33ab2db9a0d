// Stacks its children top to bottom at its own x; children's fixedX is ignored.
#pragma once

#include "content/Glyph.h"

namespace Glyph {

class TBBox : public Glyph {
public:
    TBBox() : Glyph(0) {}

    void Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) override;
    // Width of the widest child, height the sum of the children's.
    plat::SIZE GetSize() override;
    Glyph* HitTest(int x, int y, plat::POINT pt) override;
    bool GetGlyphRect(const Glyph* target, int x, int y, plat::RECT& rect) override;
};

} // namespace Glyph
