// Bitmaps: compatible bitmaps (32-bit, like the screen) and DIB sections of
// 1, 2, 4, 8, 16, 24 and 32 bits per pixel, top-down or bottom-up, whose
// bits the caller writes through the pointer it is given.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/Surface.h"

#include <cstddef>
#include <cstdint>

namespace plat {

// Derived sizes of a DIB header, in the layout's own rules. Entries: biClrUsed
// when not 0, else 3 for BI_BITFIELDS, else 2/4/16/256 for 1/2/4/8 bits.
std::uint32_t DibColorEntries(const BITMAPINFOHEADER& header);
// ((bitCount * width + 31) / 32) * 4, computed without overflow.
std::uint64_t DibStride(std::uint32_t bitCount, std::int64_t width);
// biSizeImage for compressed formats, else stride * |height|.
std::uint64_t DibBitsSize(const BITMAPINFOHEADER& header);
// The bytes of the header and what follows it before the rows, as every
// reader takes them: biSize, then for BI_BITFIELDS behind a header shorter
// than 52 bytes the three masks and biClrUsed optional entries, otherwise
// DibColorEntries entries. A block of this size is what CreateDIBSection reads.
std::uint64_t DibHeaderBlockSize(const BITMAPINFOHEADER& header);

// A 32-bit bitmap of w x h, filled black. Null for non-positive or too large
// sizes (ERROR_INVALID_PARAMETER, or ERROR_NOT_ENOUGH_MEMORY).
Hbitmap CreateCompatibleBitmap(Hdc dc, int w, int h);

// A DIB section. Formats: BI_RGB of 1, 2, 4, 8 (colour table of DibColorEntries
// RGBQUADs behind the header, at most 2^bits used), 16 (5-5-5), 24, 32 bits;
// BI_BITFIELDS of 16 or 32 bits (three masks behind the header). Other
// formats, sizes <= 0 or above kMaxSurfacePixels fail with ERROR_INVALID_PARAMETER (ERROR_NOT_ENOUGH_MEMORY
// when memory runs out). *bits receives the zeroed pixel storage, which stays valid until the bitmap is
// deleted and no context holds it. `section` and `offset` are not supported and must be null and 0.
Hbitmap CreateDIBSection(Hdc dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);

// A 32-bit bitmap holding a copy of the surface (resource bitmaps, tests).
Hbitmap CreateBitmapFromSurface(const Surface& surface);
// The bitmap's pixels, converted to 32 bits, into `out`.
bool CopyBitmapToSurface(Hbitmap bitmap, Surface& out);

} // namespace plat
