// Rectangle rules the content and the windows rely on: right and bottom
// edges are outside, so rectangles that only touch do not intersect.
#pragma once

#include "platform/Types.h"

namespace plat {

// The intersection into `out`; FALSE and an empty `out` (all 0) when the
// intersection has no area.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
// Left and top edges inside, right and bottom outside.
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL OffsetRect(RECT* rect, int dx, int dy);
// The smallest rectangle holding both; an empty one is ignored.
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL IsRectEmpty(const RECT* rect);

} // namespace plat
