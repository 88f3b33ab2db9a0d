// Text conversions and the wide formatter. Program text is UTF-16; UTF-8
// appears only at the edges (files, fonts, the desktop) and in databases.
// The device's "ANSI" code page is Windows-1252 everywhere, so link texts and
// library messages convert the same on every machine.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Strict: any malformed sequence (overlong, surrogate, above U+10FFFF, cut
// off, stray continuation) gives nullopt. Characters above the Basic
// Multilingual Plane become surrogate pairs.
std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view utf8);

// Lenient: each malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16Lenient(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Windows-1252 to UTF-16 and back; the five unassigned bytes map to the
// C1 controls of the same value; characters the code page lacks become '?'.
std::u16string AnsiToUtf16(std::string_view ansi);
char16_t AnsiToUtf16(unsigned char byte);
std::string Utf16ToAnsi(std::u16string_view utf16);

// Text from a database, read by one rule wherever it is shown or handed on
// (titles, entry text, link addresses): bytes that are valid UTF-8 as a
// whole are UTF-8, any others are in the device's code page.
bool IsValidUtf8(std::string_view bytes);
std::u16string DatabaseText(std::string_view bytes);

// Case-insensitive comparison of UTF-16 text, folding ASCII and Latin-1
// letters (what file names and list entries need).
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
char16_t FoldCase(char16_t c);

// 0 to 15 for a hexadecimal digit of either case, -1 for anything else.
int HexDigitValue(char c);

// One argument of Format: a UTF-16 string, a signed or an unsigned number.
class FormatArg {
public:
    FormatArg(std::u16string_view s) : kind(Kind::Text), text(s) {}
    FormatArg(const std::u16string& s) : kind(Kind::Text), text(s) {}
    FormatArg(const char16_t* s) : kind(Kind::Text), text(s ? s : u"(null)") {}
    FormatArg(int v) : kind(Kind::Signed), number(v) {}
    FormatArg(long v) : kind(Kind::Signed), number(v) {}
    FormatArg(long long v) : kind(Kind::Signed), number(v) {}
    FormatArg(unsigned v) : kind(Kind::Unsigned), number(std::int64_t(v)) {}
    FormatArg(unsigned long v) : kind(Kind::Unsigned), number(std::int64_t(v)) {}
    FormatArg(unsigned long long v) : kind(Kind::Unsigned), number(std::int64_t(v)) {}

    enum class Kind { Text, Signed, Unsigned };
    Kind kind;
    std::u16string_view text;
    std::int64_t number = 0;
};

// printf in the wide convention of the device: %s takes a UTF-16 string;
// %d %i %u %x %X %c with flags '-', '0', width and %%. A missing argument
// formats as nothing; a conversion it does not know is copied as it stands.
std::u16string Format(std::u16string_view format, std::initializer_list<FormatArg> args);

template<class... Args>
std::u16string FormatText(std::u16string_view format, const Args&... args) {
    return Format(format, {FormatArg(args)...});
}

// UTF-8 literal helper for tests and tools (lenient conversion).
std::u16string Widen(std::string_view utf8);

} // namespace plat
