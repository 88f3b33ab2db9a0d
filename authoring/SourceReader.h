// Reads a source folder into a Source: guide.toml, the category folders and
// their category.toml, entries (.txt), notes (.note), pictures (.jpg, .jpeg,
// .bmp) and records kept as bytes (.rec). Folders and files are taken in the
// byte order of their names; names beginning with '.' are passed over, and
// folders beginning with '_' hold no categories, only notes, pictures and
// records set aside. Every problem is reported with its file and line; a
// source with problems must not be built.
#pragma once

#include "authoring/Source.h"

#include <filesystem>
#include <vector>

namespace authoring {

struct SourceRead {
    Source source;
    std::vector<SourceError> errors;
};

SourceRead ReadSource(const std::filesystem::path& folder);

// A name without its order prefix: digits and one of '-', '_', '.', ' '
// ("03-cafes" -> "cafes"), when something follows them.
std::string WithoutOrderPrefix(const std::string& name);

} // namespace authoring
