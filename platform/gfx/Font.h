// Fonts: LOGFONTW descriptions realised through fontconfig (face matching,
// application fonts) and FreeType (rasterising). The face is matched by
// name, so "Tahoma", "System" or "HL Palm" find the best installed
// substitute; FontFamilyUsed tells which family was taken.
//
// Heights follow the original platform: lfHeight < 0 is the character (em)
// height, > 0 the cell height (ascent + descent), 0 a default of 16 pixels
// cell at 96 dpi, scaled to the screen. lfWeight >= 600 asks for bold,
// lfItalic for italic (synthesised when the face has none). lfQuality 5
// renders sub-pixel (LCD) coverage, anything else grey anti-aliasing.
// Underline and strike-out are drawn by us. Glyphs are rasterised once per
// (face, size, rendering mode) and shared by every font of that kind.
#pragma once

#include "platform/gfx/GdiTypes.h"

#include <string>
#include <vector>

namespace plat {

// Null with ERROR_INVALID_PARAMETER for an absurd height (|h| > 2000) or
// when no face at all can be found.
Hfont CreateFontIndirectW(const LOGFONTW* font);
inline Hfont CreateFontIndirectW(const LOGFONTW& font) {
    return CreateFontIndirectW(&font);
}

// The family name of the face the font uses, empty for a refused handle.
std::u16string FontFamilyUsed(Hfont font);
// The family a description would use, without making a font.
std::u16string MatchFontFamily(const LOGFONTW& font);

// Adds every face of a font file for this process; returns the number of
// faces added (0 on failure). Removing takes them away again.
int AddFontResourceW(const char16_t* path);
BOOL RemoveFontResourceW(const char16_t* path);

// One call per installed family of scalable faces (as fontconfig lists
// them, bitmap-only families left out), sorted by name, with a LOGFONTW whose
// face and character set (0 when the family covers Latin letters, else 2)
// are set. Stops when the callback returns 0; returns its last answer.
// `family` null enumerates all families; otherwise only that one.
int EnumFontFamiliesW(Hdc dc, const char16_t* family, FONTENUMPROCW proc, LPARAM param);

// The installed scalable families (what EnumFontFamiliesW lists).
std::vector<std::u16string> InstalledFontFamilies();

} // namespace plat
