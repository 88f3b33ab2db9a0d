// PNG files of surfaces (libpng): screenshots, renders, golden pictures.
#pragma once

#include "platform/gfx/Surface.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace plat {

// 8-bit RGB, no alpha. False when the surface is empty or encoding fails.
bool EncodePng(const Surface& surface, std::vector<std::uint8_t>& out);
bool WritePng(const Surface& surface, const std::filesystem::path& path);

// Any PNG libpng reads, converted to 32-bit pixels (alpha dropped); none
// for a missing or malformed file or one above kMaxSurfacePixels.
std::optional<Surface> ReadPng(const std::filesystem::path& path);

} // namespace plat
