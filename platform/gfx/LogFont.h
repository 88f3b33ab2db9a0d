// LOGFONTW as bytes. The database's font table and the "LogFont" setting
// persist it as 92 little-endian bytes with no padding; these read and write
// that form on any host, and handle the fixed face field.
#pragma once

#include "platform/gfx/GdiTypes.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

inline constexpr std::size_t kLogFontBytes = 92;

// Reads one entry; none when fewer than 92 bytes are given.
std::optional<LOGFONTW> ReadLogFont(const BYTE* bytes, std::size_t size);
std::array<BYTE, kLogFontBytes> WriteLogFont(const LOGFONTW& font);

// The face up to its first zero (at most 32 units).
std::u16string FaceName(const LOGFONTW& font);
// Clears the whole field, then copies at most 31 units and a terminator.
void SetFaceName(LOGFONTW& font, std::u16string_view face);

} // namespace plat
