// The content commands as functions from a database record to the document
// they print, so that tests compare documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tools {

// The glyph tree of the record as `text --json` prints it, built for a
// 96-dpi screen; exitCode is kExitFailed (and the document says why) when
// the file does not open or has no such record.
nlohmann::json ContentTextJson(const std::string& file, std::uint32_t record, int& exitCode);

struct RenderRequest {
    std::string file;
    std::uint32_t record = 0;
    std::string out;
    int width = 238; // the image's and the view's width; the record is laid out 2 narrower
    int dpi = 96;
    // Either shows the record in the content view on a screen of the view's
    // size (width by height; unless given, the work area of a 320-pixel
    // device at the dpi, 268 at 96), scrolled to content y; with link K
    // focused there, or without a scroll where the down key, pressed until
    // K has the focus, leaves the view. Without both, the whole height as
    // the back buffer paints it.
    std::optional<int> scroll;
    std::optional<std::size_t> focus;
    std::optional<int> height;
};

// What `render` prints: {"out","width","height","links"} (and in the view
// "scroll","content","focus","focusRect"); exitCode kExitFailed with
// {"error":...} or the open failure when nothing was written.
nlohmann::json ContentRenderJson(const RenderRequest& request, int& exitCode);

} // namespace tools
