// The graphics layer's vocabulary: handles of device contexts and drawing
// objects, the records that cross its interface (LOGFONTW, BITMAPINFO,
// TEXTMETRICW, BITMAP) and the constants callers pass. Values are those the
// screens were written with; nothing here knows a backend.
#pragma once

#include "platform/Types.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Sync.h"

#include <cstdint>
#include <functional>

namespace plat {

// A device context. Refused once deleted or released.
using Hdc = Handle<struct HdcTag>;

// Any drawing object. The typed handles below convert to it, so
// SelectObject, DeleteObject and GetObjectW take any of them; converting
// back is explicit (the object's kind is checked where it is used).
using Hgdiobj = Handle<struct HgdiobjTag>;

template<class Tag>
struct GdiHandle {
    std::uint32_t value = 0;

    constexpr GdiHandle() = default;
    constexpr explicit GdiHandle(std::uint32_t v) : value(v) {}
    constexpr explicit GdiHandle(Hgdiobj h) : value(h.value) {}
    constexpr operator Hgdiobj() const { return Hgdiobj(value); }
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(GdiHandle, GdiHandle) = default;
};

using Hfont = GdiHandle<struct HfontTag>;
using Hbitmap = GdiHandle<struct HbitmapTag>;
using Hbrush = GdiHandle<struct HbrushTag>;
using Hpen = GdiHandle<struct HpenTag>;

// Error codes the graphics calls leave as the last error: the kernel's
// errno-valued ERROR_INVALID_HANDLE (9), ERROR_INVALID_PARAMETER (22) and
// ERROR_NOT_ENOUGH_MEMORY (12), and the window system's refused window.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// GetDeviceCaps indices.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// ExtTextOutW options.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// Raster operation: the only one supported.
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_NULL = 5;

// DrawTextW formats.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
// With DT_WORDBREAK: a word wider than the line is broken where it meets
// the edge, as a multi-line edit control breaks it (without it, it overflows).
inline constexpr UINT DT_EDITCONTROL = 0x2000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Font weights, qualities, character sets, pitch and family.
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr int LF_FACESIZE = 32;

// Font types passed to an enumeration callback.
inline constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;

// Bitmap compressions and colour usage.
inline constexpr DWORD BI_RGB = 0;
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr UINT DIB_RGB_COLORS = 0;

struct LOGFONTW {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char16_t lfFaceName[LF_FACESIZE] = {};
};
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW is persisted as 92 bytes");

struct TEXTMETRICW {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmCharSet = 0;
};

struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

// The 40-byte header of a device-independent bitmap, as stored in files.
struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0; // positive: bottom-up rows; negative: top-down
    WORD biPlanes = 1;
    WORD biBitCount = 0;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// A header followed in memory by its colour table (or three masks for
// BI_BITFIELDS); callers allocate the table's room behind the header.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

struct LOGBRUSH {
    UINT lbStyle = 0;
    COLORREF lbColor = 0;
};

struct LOGPEN {
    UINT lopnStyle = 0;
    POINT lopnWidth;
    COLORREF lopnColor = 0;
};

// Font enumeration callback: return non-zero to go on.
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM param);

} // namespace plat

template<class Tag>
struct std::hash<plat::GdiHandle<Tag>> {
    std::size_t operator()(plat::GdiHandle<Tag> h) const noexcept {
        return std::hash<std::uint32_t>()(h.value);
    }
};
