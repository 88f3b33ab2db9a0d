#include "content/GlyphCharacter.h"

#include "content/FontTable.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/TextOut.h"

namespace Glyph {

namespace {

plat::Hfont HandleOf(const CachedFont* font) {
    return font ? font->font : plat::Hfont();
}

} // namespace

Character::Character(char16_t c, const CachedFont* f, plat::COLORREF colour, Link* l)
    : Glyph(0), ch(c), font(f), color(colour), extent{} {
    breakAfter = (ch == u' ');
    link = l;
    isCharacter = true;
    const plat::Hdc dc = plat::GetDC(plat::Hwnd());
    const plat::Hgdiobj previous = plat::SelectObject(dc, HandleOf(font));
    plat::GetTextExtentExPointW(dc, &ch, 1, 0, nullptr, nullptr, &extent);
    if (previous)
        plat::SelectObject(dc, previous);
    plat::ReleaseDC(plat::Hwnd(), dc);
}

void Character::Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) {
    const plat::RECT box{x, y, x + extent.cx, y + extent.cy};
    plat::RECT common;
    if (!plat::IntersectRect(&common, &box, &clip))
        return;
    const plat::Hgdiobj previous = plat::SelectObject(dc, HandleOf(font));
    plat::SetTextColor(dc, color);
    plat::SetBkMode(dc, plat::TRANSPARENT);
    plat::ExtTextOutW(dc, x, y, 0, nullptr, &ch, 1, nullptr);
    if (previous)
        plat::SelectObject(dc, previous);
}

Glyph* Character::HitTest(int x, int y, plat::POINT pt) {
    const plat::RECT box{x, y, x + extent.cx, y + extent.cy};
    return plat::PtInRect(&box, pt) ? this : nullptr;
}

} // namespace Glyph
