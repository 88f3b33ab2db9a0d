// A picture inside content: its own DIB section made from a decoded picture,
// drawn by a copy. A picture without pixels is 0 x 0 and draws nothing.
#pragma once

#include "content/Glyph.h"

class Picture;

namespace Glyph {

class Image : public Glyph {
public:
    Image(const Picture& decoded, Link* link);
    ~Image() override;

    void Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) override;
    plat::SIZE GetSize() override { return {width, height}; }
    Glyph* HitTest(int x, int y, plat::POINT pt) override;

    plat::Hbitmap bitmap; // owned
    int width = 0;
    int height = 0; // always positive, also for top-down pictures
};

} // namespace Glyph
