// PNG files of surfaces (libpng): screenshots, renders, golden pictures.
#pragma once

#include "platform/gfx/Surface.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace plat {

// Small: libpng's adaptive filters and zlib's default level, for pictures
// that are kept or served. Fast: one filter and zlib's fastest level, for
// renders and screenshots of screens of text, several times faster for a
// file a little larger.
enum class PngEncoding { Small, Fast };

// Whether the pixels' top byte is written as alpha (icons); surfaces drawn
// by the program are opaque and leave it 0. With alpha the encoding is Small.
enum class PngAlpha { None, TopByte };

// 8-bit RGB, or RGBA. False when the surface is empty or encoding fails.
bool EncodePng(const Surface& surface, std::vector<std::uint8_t>& out,
               PngEncoding encoding = PngEncoding::Small, PngAlpha alpha = PngAlpha::None);
bool EncodePng(const Surface& surface, std::vector<std::uint8_t>& out, PngAlpha alpha);
bool WritePng(const Surface& surface, const std::filesystem::path& path,
              PngEncoding encoding = PngEncoding::Small, PngAlpha alpha = PngAlpha::None);
bool WritePng(const Surface& surface, const std::filesystem::path& path, PngAlpha alpha);

// Any PNG libpng reads, converted to 32-bit pixels (alpha dropped); none
// for a missing or malformed file or one above kMaxSurfacePixels.
std::optional<Surface> ReadPng(const std::filesystem::path& path);

} // namespace plat
