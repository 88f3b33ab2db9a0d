// A paragraph flow: its glyphs broken greedily into lines at the latest
// break opportunity (a glyph with breakAfter) that lets the line fit, each
// line aligned left, centred or right within the width of the last Layout.
// A line with no break opportunity ends before the glyph that does not fit;
// only a glyph that is alone on its line may be wider than the flow.
//
// Children are added before Layout; Draw, HitTest and GetGlyphRect need a
// Layout after the last AddChild.
//
// A centred or right-aligned line is placed by its width without the spaces
// that end it, so right-aligned lines end flush and centred ones sit in the
// middle; the widths of lineSizes, which wrapping and the box's size use,
// still count them.
#pragma once

#include "content/Glyph.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace Glyph {

class WrappableBox : public Glyph {
public:
    enum Align : int { Left = 0, Center = 1, Right = 2 };

    WrappableBox(int align, int fixedX);
    ~WrappableBox() override;

    void Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) override;
    // The widest line and the sum of the line heights; a centred or right-
    // aligned flow is at least as wide as the width it was laid out for.
    plat::SIZE GetSize() override;
    void Layout(int width) override;
    Glyph* HitTest(int x, int y, plat::POINT pt) override;
    bool GetGlyphRect(const Glyph* target, int x, int y, plat::RECT& rect) override;
    // Every glyph with its rectangle, in order, with the box at (x, y), until
    // visit returns true; lines wholly outside rows top..bottom are passed
    // over. One walk where GetGlyphRect would need one per glyph.
    bool VisitPlaced(int x, int y, int top, int bottom,
                     const std::function<bool(Glyph*, const plat::RECT&)>& visit);

    std::vector<std::size_t> lineEnds; // position of the last glyph of every line but the last
    std::vector<plat::SIZE> lineSizes; // every line, the last included
    std::vector<int> lineSpaces;       // the width of the spaces that end each line
    int availableWidth = 0;
    int align;
    bool sizeValid = false;
    plat::SIZE boxSize{};

private:
    int LineOffset(int lineWidth) const;
    // Calls act(glyph, x, y, size) for each glyph in its place, line by line,
    // until act returns true; skipLine(top, height) may pass over a whole line.
    template<class Act, class Skip>
    bool Walk(int x, int y, Act act, Skip skipLine);
};

} // namespace Glyph
