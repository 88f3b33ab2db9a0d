// One character of text in one font and colour. Its extent is measured once,
// on the screen context, when it is made; a space is the only character after
// which a wrapped line may end.
#pragma once

#include "content/Glyph.h"

struct CachedFont;

namespace Glyph {

class Character final : public Glyph {
public:
    Character(char16_t ch, const CachedFont* font, plat::COLORREF color, Link* link);

    void Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) override;
    plat::SIZE GetSize() override { return extent; }
    Glyph* HitTest(int x, int y, plat::POINT pt) override;
    bool Blank() const override { return ch == u' '; }

    char16_t ch;
    const CachedFont* font; // not owned; its address is its identity
    plat::COLORREF color;
    plat::SIZE extent;
};

// What g's GetSize gives, without a virtual call for a character.
inline plat::SIZE SizeOf(Glyph* g) {
    return g->IsCharacter() ? static_cast<Character*>(g)->extent : g->GetSize();
}

} // namespace Glyph
