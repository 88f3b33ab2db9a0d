// The content commands as functions from a database record to the document
// they print, so that tests compare documents.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace tools {

// The glyph tree of the record as `text --json` prints it, built for a
// 96-dpi screen; exitCode is kExitFailed (and the document says why) when
// the file does not open or has no such record.
nlohmann::json ContentTextJson(const std::string& file, std::uint32_t record, int& exitCode);

// `render`: the record laid out for a view whose client is `width` pixels
// (the record 2 narrower, placed at x = 2) and painted into a PNG exactly
// that wide and as tall as the record.
nlohmann::json RenderJson(const std::string& file, std::uint32_t record, int width, int dpi,
                          const std::string& out, int& exitCode);

} // namespace tools
