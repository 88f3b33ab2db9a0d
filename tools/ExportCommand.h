// export: a guide as a static web site (SiteWriter), written into a folder
// made beside the output folder and renamed into place, so that the output
// is either the whole site or untouched; with --source, the guide's source
// folder instead (tools/SourceExport.h), which is never replaced.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace tools {

struct ExportOptions {
    // Replace an existing output folder; only an empty one or one an export
    // wrote (it holds the export's manifest) is ever replaced.
    bool force = false;
    // Write the source folder that quillora-make builds, not the site.
    bool source = false;
};

// Databases of more records than this get a progress bar.
inline constexpr unsigned kProgressRecords = 300;

// Writes the site of the database into `out`. Messages (errors, warnings,
// the progress bar) go to `log`. kExitOk, or kExitFailed with the reason
// in `log`.
int ExportSite(const std::string& database, const std::filesystem::path& out, const ExportOptions& options,
               std::ostream& log);

// Writes the source folder of the database into `out`, which must not exist
// or be empty. Exit code and messages as ExportSite's.
int ExportSourceFolder(const std::string& database, const std::filesystem::path& out, std::ostream& log);

} // namespace tools
