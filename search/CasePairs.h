// Which letter pairs with which in the search's case folding beyond ASCII:
// the simple one-to-one case pairs of Unicode (a capital whose small letter
// has it as its capital), limited to pairs whose two letters take the same
// number of bytes in UTF-8, so that a match keeps the pattern's length.
// Letters with no such partner (ß, the final sigma, the Kelvin sign, the
// dotless i) fold to nothing. ASCII letters are not listed here: the
// matcher folds them itself.
#pragma once

#include <cstddef>
#include <cstdint>

// The other letter of the pair, or 0 when `c` has none.
char32_t CasePartner(char32_t c);

// The length of the well-formed UTF-8 sequence of two to four bytes at `p`
// (`n` bytes readable) and its code point in `c`; 0 for anything else (an
// ASCII byte, a stray or cut-off byte, an overlong form, a surrogate).
std::size_t DecodeMultiByte(const std::uint8_t* p, std::size_t n, char32_t* c);
// Writes `c` (from 0x80 on) in UTF-8 and returns the number of bytes.
std::size_t EncodeMultiByte(char32_t c, std::uint8_t* out);
