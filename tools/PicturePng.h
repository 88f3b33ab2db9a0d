// Pictures of the content engine as PNG: the pixels of a decoded picture or
// of a picture glyph's DIB section, copied through the graphics layer as the
// screen would show them, so that every depth and row order comes out the
// same as on the screen.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/Surface.h"

#include <cstdint>
#include <vector>

class Picture;

namespace tools {

// The top-left width x height pixels of the bitmap; false when nothing
// could be copied.
bool BitmapToSurface(plat::Hbitmap bitmap, int width, int height, plat::Surface& out);
bool PictureToSurface(const Picture& picture, plat::Surface& out);
bool EncodeBitmapPng(plat::Hbitmap bitmap, int width, int height, std::vector<std::uint8_t>& png);

} // namespace tools
