// Filling, outlines and copies between device contexts. Rectangles exclude
// their right and bottom edges. Copies convert from any bitmap format to the
// target's and honour the target's clip.
#pragma once

#include "platform/gfx/GdiTypes.h"

namespace plat {

Hbrush CreateSolidBrush(COLORREF color);
// PS_SOLID or PS_NULL; a width below 1 is 1.
Hpen CreatePen(int style, int width, COLORREF color);

// Fills with the brush (a null brush fills nothing). Returns 1, 0 on failure.
int FillRect(Hdc dc, const RECT* rect, Hbrush brush);

// Interior with the selected brush, then the outline with the selected pen.
// A pen of width w covers, along each edge line (left, top, right - 1,
// bottom - 1), the w pixels from w/2 before the line: width 2 therefore
// covers l-1..l, r-2..r-1, t-1..t and b-2..b-1.
BOOL Rectangle(Hdc dc, int left, int top, int right, int bottom);

// Copies w x h pixels from (sx, sy) of src to (x, y) of dst. Only SRCCOPY.
// Parts of the source outside its bitmap are not copied.
BOOL BitBlt(Hdc dst, int x, int y, int w, int h, Hdc src, int sx, int sy, DWORD rop);
// Nearest-neighbour resampling of (sx, sy, sw, sh) onto (x, y, w, h); each
// destination pixel takes the source pixel under its centre. Sizes must be
// positive (no mirroring).
BOOL StretchBlt(Hdc dst, int x, int y, int w, int h, Hdc src, int sx, int sy, int sw, int sh, DWORD rop);

// The pixel as a COLORREF; CLR_INVALID outside the clip or target.
COLORREF GetPixel(Hdc dc, int x, int y);
COLORREF SetPixel(Hdc dc, int x, int y, COLORREF color);

} // namespace plat
