#include "tools/PicturePng.h"

#include "content/Picture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Png.h"

namespace tools {

bool BitmapToSurface(plat::Hbitmap bitmap, int width, int height, plat::Surface& out) {
    if (!bitmap || !out.Create(width, height))
        return false;
    const plat::Hdc target =
        plat::CreateSurfaceDC(out, plat::POINT{}, {plat::RECT{0, 0, out.Width(), out.Height()}});
    const plat::Hdc memory = plat::CreateCompatibleDC(target);
    const plat::Hgdiobj old = memory ? plat::SelectObject(memory, bitmap) : plat::Hgdiobj();
    const bool copied = old && plat::BitBlt(target, 0, 0, width, height, memory, 0, 0, plat::SRCCOPY);
    if (old)
        plat::SelectObject(memory, old);
    if (memory)
        plat::DeleteDC(memory);
    if (target)
        plat::DeleteDC(target);
    return copied;
}

bool PictureToSurface(const Picture& picture, plat::Surface& out) {
    const plat::Hbitmap section = picture.MakeDibSection();
    const bool copied = BitmapToSurface(section, picture.Width(), picture.Height(), out);
    if (section)
        plat::DeleteObject(section);
    return copied;
}

bool EncodeBitmapPng(plat::Hbitmap bitmap, int width, int height, std::vector<std::uint8_t>& png) {
    plat::Surface surface;
    return BitmapToSurface(bitmap, width, height, surface) && plat::EncodePng(surface, png);
}

} // namespace tools
