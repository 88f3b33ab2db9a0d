// Fonts: LOGFONTW descriptions realised through fontconfig (face matching,
// application fonts) and FreeType (rasterising). The face is matched by
// name through the program's own fontconfig file (quillora-fonts.conf), so
// "Tahoma", "System" or "HL Palm" find the installed stand-in; FontFamilyUsed
// tells which family was taken. A stand-in for a face of other proportions
// takes that face's cell: a height gives the em, ascent and descent the
// device's face would. A character the face lacks is drawn from the first
// face of fontconfig's fallback list for the request that has it.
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
// The family that draws `ch` in this font: its own, or a fallback face's.
std::u16string FontFamilyForCharacter(Hfont font, char16_t ch);
// The program's fontconfig file as it was read (on its own, or included by
// the running configuration); empty when none was found.
std::string ProgramFontConfig();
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
