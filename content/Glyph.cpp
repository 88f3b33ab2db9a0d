#include "content/Glyph.h"

namespace Glyph {

Glyph::Glyph(int x) : fixedX(x) {}

Glyph::~Glyph() {
    for (Glyph* child : children)
        if (!child->shared)
            delete child;
    children.clear();
}

void Glyph::Layout(int width) {
    for (Glyph* child : children)
        child->Layout(width);
}

bool Glyph::GetGlyphRect(const Glyph*, int, int, plat::RECT&) {
    return false;
}

void Glyph::AddChild(Glyph* child) {
    if (child)
        children.push_back(child);
}

} // namespace Glyph
