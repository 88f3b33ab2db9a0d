// Writes a Source as files: guide.toml, category.toml in each category
// folder, entries, notes, pictures and raw records at the paths the Source
// gives them. The paths must put every list member in its category's folder
// under a name that sorts into list order; ReadSource then reads the same
// Source back.
#pragma once

#include "authoring/Source.h"

#include <filesystem>
#include <string>

namespace authoring {

bool WriteSource(const Source& source, const std::filesystem::path& folder, std::string& error);

// The text of guide.toml.
std::string ManifestText(const Source& source);

} // namespace authoring
