#include "content/GlyphImage.h"

#include "content/Picture.h"
#include "content/Report.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Rect.h"
#include "platform/kernel/LastError.h"

namespace Glyph {

Image::Image(const Picture& decoded, Link* l) : Glyph(0) {
    link = l;
    if (decoded.Empty())
        return;
    bitmap = decoded.MakeDibSection();
    if (!bitmap)
        return;
    width = decoded.Width();
    height = decoded.Height();
}

Image::~Image() {
    if (bitmap)
        plat::DeleteObject(bitmap);
}

void Image::Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) {
    const plat::RECT box{x, y, x + width, y + height};
    plat::RECT common;
    if (!bitmap || !plat::IntersectRect(&common, &box, &clip))
        return;
    const plat::Hdc memory = plat::CreateCompatibleDC(dc);
    if (!memory) {
        content::ReportFailure(
            {content::Failure::SystemCall, plat::GetLastError(), u"Glyphs::CreateCompatibleDC"});
        return;
    }
    const plat::Hgdiobj previous = plat::SelectObject(memory, bitmap);
    plat::BitBlt(dc, x, y, width, height, memory, 0, 0, plat::SRCCOPY);
    if (previous)
        plat::SelectObject(memory, previous);
    plat::DeleteDC(memory);
}

Glyph* Image::HitTest(int x, int y, plat::POINT pt) {
    const plat::RECT box{x, y, x + width, y + height};
    return plat::PtInRect(&box, pt) ? this : nullptr;
}

} // namespace Glyph
