// The program's bitmap resources, drawn by code rather than stored: the
// logo and the chooser's arrows, open and closed.
//
// The logo is shown unscaled by a static control, so it is drawn for the
// screen's resolution. The arrows go through the picture scaling of the
// chooser (nearest neighbour to the screen's dpi), so they are drawn for
// 96 dpi out of whole pixels that stay sharp when doubled.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/Surface.h"
#include "resources/Ids.h"

#include <optional>
#include <string>

namespace res {

// The bitmap's pixels as LoadBitmap makes them, for a screen of `dpi`
// (only the logo depends on it); none for an unknown id or a dpi outside
// 1..2400.
std::optional<plat::Surface> DrawBitmap(plat::UINT id, int dpi);

// A new bitmap for the current screen profile, which the caller deletes
// (DeleteObject); null for an unknown id.
plat::Hbitmap LoadBitmap(plat::UINT id);

// The logo as the program's icon, `side` pixels square (1..1024), with
// 0xAARRGGBB pixels: its rounded corners let the desktop show through.
std::optional<plat::Surface> DrawIcon(int side);
// The same shapes as an SVG document, 32 units square.
std::string LogoSvg();

} // namespace res
