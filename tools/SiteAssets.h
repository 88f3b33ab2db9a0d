// The fixed files of an exported site: the style sheet the database's fonts
// are appended to, and the search script.
#pragma once

namespace tools {

extern const char* const kSiteStyle;
extern const char* const kSearchScript;

} // namespace tools
