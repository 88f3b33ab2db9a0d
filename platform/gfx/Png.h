// PNG files of surfaces (libpng): screenshots, renders, golden pictures.
#pragma once

#include "platform/gfx/Surface.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace plat {

// Whether the pixels' top byte is written as alpha (icons); surfaces drawn
// by the program are opaque and leave it 0.
enum class PngAlpha { None, TopByte };

// 8-bit RGB, or RGBA. False when the surface is empty or encoding fails.
bool EncodePng(const Surface& surface, std::vector<std::uint8_t>& out, PngAlpha alpha = PngAlpha::None);
bool WritePng(const Surface& surface, const std::filesystem::path& path, PngAlpha alpha = PngAlpha::None);

// Any PNG libpng reads, converted to 32-bit pixels (alpha dropped); none
// for a missing or malformed file or one above kMaxSurfacePixels.
std::optional<Surface> ReadPng(const std::filesystem::path& path);

} // namespace plat
