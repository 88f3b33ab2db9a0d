#include "platform/gfx/LogFont.h"

#include <algorithm>

namespace plat {

namespace {

LONG ReadLong(const BYTE* p) {
    return LONG(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                (std::uint32_t(p[3]) << 24));
}

void WriteLong(BYTE* p, LONG v) {
    const auto u = std::uint32_t(v);
    p[0] = BYTE(u);
    p[1] = BYTE(u >> 8);
    p[2] = BYTE(u >> 16);
    p[3] = BYTE(u >> 24);
}

} // namespace

std::optional<LOGFONTW> ReadLogFont(const BYTE* bytes, std::size_t size) {
    if (!bytes || size < kLogFontBytes)
        return std::nullopt;
    LOGFONTW f;
    f.lfHeight = ReadLong(bytes);
    f.lfWidth = ReadLong(bytes + 4);
    f.lfEscapement = ReadLong(bytes + 8);
    f.lfOrientation = ReadLong(bytes + 12);
    f.lfWeight = ReadLong(bytes + 16);
    f.lfItalic = bytes[20];
    f.lfUnderline = bytes[21];
    f.lfStrikeOut = bytes[22];
    f.lfCharSet = bytes[23];
    f.lfOutPrecision = bytes[24];
    f.lfClipPrecision = bytes[25];
    f.lfQuality = bytes[26];
    f.lfPitchAndFamily = bytes[27];
    for (int i = 0; i < LF_FACESIZE; ++i)
        f.lfFaceName[i] = char16_t(bytes[28 + 2 * i] | (bytes[29 + 2 * i] << 8));
    return f;
}

std::array<BYTE, kLogFontBytes> WriteLogFont(const LOGFONTW& f) {
    std::array<BYTE, kLogFontBytes> out{};
    WriteLong(out.data(), f.lfHeight);
    WriteLong(out.data() + 4, f.lfWidth);
    WriteLong(out.data() + 8, f.lfEscapement);
    WriteLong(out.data() + 12, f.lfOrientation);
    WriteLong(out.data() + 16, f.lfWeight);
    out[20] = f.lfItalic;
    out[21] = f.lfUnderline;
    out[22] = f.lfStrikeOut;
    out[23] = f.lfCharSet;
    out[24] = f.lfOutPrecision;
    out[25] = f.lfClipPrecision;
    out[26] = f.lfQuality;
    out[27] = f.lfPitchAndFamily;
    for (int i = 0; i < LF_FACESIZE; ++i) {
        out[28 + 2 * i] = BYTE(f.lfFaceName[i]);
        out[29 + 2 * i] = BYTE(f.lfFaceName[i] >> 8);
    }
    return out;
}

std::u16string FaceName(const LOGFONTW& font) {
    const char16_t* end = std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, u'\0');
    return std::u16string(font.lfFaceName, end);
}

void SetFaceName(LOGFONTW& font, std::u16string_view face) {
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    const std::size_t n = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy(face.begin(), face.begin() + std::ptrdiff_t(n), font.lfFaceName);
}

} // namespace plat
