// A row: children side by side, top-aligned. A child whose fixedX is above 0
// is placed at x = fixedX itself (an absolute x in the row's coordinate
// space, not added to the row's x); every other child at the running x.
// The row's width treats fixedX as an offset from its left edge instead.
#pragma once

#include "content/Glyph.h"

namespace Glyph {

class LRBox : public Glyph {
public:
    LRBox() : Glyph(0) {}

    void Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) override;
    plat::SIZE GetSize() override;
    // A child followed by a column gets the distance between the two
    // columns; a last column the rest of the row after its fixedX; any
    // other child the row's whole width.
    void Layout(int width) override;
    Glyph* HitTest(int x, int y, plat::POINT pt) override;
    bool GetGlyphRect(const Glyph* target, int x, int y, plat::RECT& rect) override;
};

} // namespace Glyph
