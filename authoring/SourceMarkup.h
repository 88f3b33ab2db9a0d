// The text forms of a source: an entry's body as paragraphs of markup, a
// note's text, and TOML values. Each reader is the exact inverse of its
// printer: printing bytes and reading the text back gives the same bytes.
//
// Body markup, in short (docs/authoring.md has the whole of it): blocks of
// lines separated by blank lines; each block starts a row; a tag
// `{word key=value ...}` starts a paragraph and a tag inside a block starts
// one that continues the row; text runs to the next tag; a line break inside
// a block is a line break of the paragraph. Escapes: \\ \{ \} \n \xHH.
#pragma once

#include "authoring/Source.h"

#include <string>
#include <string_view>
#include <vector>

namespace authoring {

struct MarkupProblem {
    int line = 0;
    std::string message;
};

// `body` uses '\n' line ends; `firstLine` is the file line it starts on.
std::vector<SourceParagraph> ParseEntryBody(std::string_view body, int firstLine,
                                            const FontCharsets& charsets,
                                            std::vector<MarkupProblem>& problems);
std::string PrintEntryBody(const std::vector<SourceParagraph>& paragraphs, const FontCharsets& charsets);

// A note's text: lines as they stand, in font 0's character set; the file's
// last line end is not part of the text. Escapes: \\ \n \xHH.
Bytes ParseNoteText(std::string_view text, int firstLine, std::uint8_t charset,
                    std::vector<MarkupProblem>& problems);
std::string PrintNoteText(const Bytes& text, std::uint8_t charset);

// The length of the well-formed UTF-8 sequence at `at` (0 when it is not
// one: overlong, a surrogate, past U+10FFFF, cut off), its code point in cp.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t& cp);
// The first byte of `text` that is not well-formed UTF-8, or npos.
std::size_t FirstBadUtf8(std::string_view text);

// A TOML value for database text: a basic string (multi-line when asked and
// the text has line breaks), or { hex = "..." } for bytes that are not UTF-8.
std::string TomlText(const Bytes& text, bool multiline = false);
std::string TomlQuote(std::string_view utf8);
std::string HexBytes(const Bytes& bytes);
bool ParseHexBytes(std::string_view hex, Bytes& out);

} // namespace authoring
