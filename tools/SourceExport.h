// The editable source of a database: guide.toml, a folder per category with
// its entries as text files and pictures beside them (docs/authoring.md).
// `quillora-make build` makes a database of it again whose tree, index and
// records show as the original's, in the same record order. What the source
// form cannot say (a damaged record, a chain that loops) is kept as the
// record's bytes in a .rec file, so nothing is lost; the export checks this
// by building its own output before it puts the folder in place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tools {

struct SourceExportResult {
    bool ok = false;
    std::string error;          // why not, when !ok
    std::size_t records = 0;    // records of the database
    std::size_t rawRecords = 0; // of them, kept as bytes
};

// Writes the source into `folder`, which must not exist or be empty; a
// failed export leaves no folder behind.
SourceExportResult ExportSource(const std::u16string& database, const std::filesystem::path& folder);

} // namespace tools
