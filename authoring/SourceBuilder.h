// Makes a database of a Source. Records the source does not pin are
// numbered in reading order: the categories level by level, then the entries
// as a reader meets them going down the folders (records kept as bytes that
// a folder holds among them), then the notes and the pictures in the order
// the entries first name them (the cover and the title picture after the
// entries' pictures, unnamed ones last), then the font table, then the
// records set aside. Pinned records take their numbers and the others fill
// the free ones in that order.
#pragma once

#include "authoring/Source.h"

#include <filesystem>
#include <string>
#include <vector>

namespace authoring {

struct SourceBuild {
    PdbFile file;
    std::vector<SourceError> errors; // when not empty, `file` is not to be written
};

SourceBuild BuildSource(const Source& source);

// Reads the folder, builds it and writes the database through a temporary
// file renamed into place. On any problem (reported in `errors`) nothing is
// written.
bool BuildSourceFolder(const std::filesystem::path& folder, const std::string& out,
                       std::vector<SourceError>& errors);

// A path as the source writes it: '/' between folders, "." and ".." taken
// away, relative to the source folder. A name beginning with '/' is from
// the source folder, any other from `base`. Empty when it leaves the folder.
std::string ResolveSourcePath(const std::string& base, const std::string& name);

} // namespace authoring
