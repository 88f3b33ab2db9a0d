// Measuring and drawing text in the selected font. Text is UTF-16; each
// unit is one character (no shaping, no kerning), and measuring and drawing
// use the same integer advances, so text drawn never passes what was
// measured. A point given for drawing is the top-left of the character cell.
#pragma once

#include "platform/gfx/GdiTypes.h"

namespace plat {

// SIZE of the first `count` units (cx the sum of advances, cy the cell
// height). With `fit`, the number of units that fit in maxExtent; with
// `dx`, the extent after each unit (count entries).
BOOL GetTextExtentExPointW(Hdc dc, const char16_t* text, int count, int maxExtent, int* fit, int* dx,
                           SIZE* size);
BOOL GetTextExtentPoint32W(Hdc dc, const char16_t* text, int count, SIZE* size);

// Draws at (x, y) in the text colour. In OPAQUE mode the text's cells are
// filled with the background colour first. ETO_OPAQUE fills `rect` with the
// background colour; ETO_CLIPPED limits drawing to `rect`. `dx` is ignored.
BOOL ExtTextOutW(Hdc dc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                 const int* dx);

BOOL GetTextMetricsW(Hdc dc, TEXTMETRICW* metrics);

// Draws text in a rectangle: DT_CENTER / DT_RIGHT, DT_VCENTER / DT_BOTTOM
// (single line only), DT_SINGLELINE (line breaks are ignored), DT_WORDBREAK
// (lines break at spaces to fit the width; a longer word overflows), "\n"
// and "\r\n" line breaks, '&' prefixes ("&x" underlines x, "&&" is '&')
// unless DT_NOPREFIX, DT_NOCLIP, DT_CALCRECT (sets rect's right and bottom,
// draws nothing), DT_END_ELLIPSIS (a line wider than the rectangle ends
// with "\u2026" after the last whole character that fits with it; with
// DT_WORDBREAK, the last line that fits the height ends so when text
// follows). `count` -1 means up to the terminating zero. Returns the
// height of the text, 0 on failure.
//
// A single line taller than its rectangle rises into its internal leading
// (the room above the capitals) until its descent fits, so that a label
// box shorter than the font's cell still shows whole letters. Alignment
// ignores the spaces that end a line.
int DrawTextW(Hdc dc, const char16_t* text, int count, RECT* rect, UINT format);

} // namespace plat
