// The two conversions of database text to UTF-16, both by the one rule of
// database text (valid UTF-8 as UTF-8, anything else in the device's code
// page, plat::DatabaseText). The fixed one fills a buffer of 256 units that
// belongs to its caller and gives "" for a string that does not fit with its
// terminator; the growing one has no limit.
#pragma once

#include <string>
#include <string_view>

namespace store {

inline constexpr std::size_t kFixedTextUnits = 256;
using FixedTextBuffer = char16_t[kFixedTextUnits];

// Returns `buffer`, which holds the NUL-terminated result.
const char16_t* Utf8ToFixedBuffer(std::string_view utf8, FixedTextBuffer& buffer);

std::u16string Utf8ToGrowing(std::string_view utf8);

} // namespace store
