// The sample guide HL_Harbourton.PDB: a fictional harbour city, written for
// the project, that shows every feature of the content format (three
// category levels, links of every kind, columns, alignment, pictures, a font
// table of several faces, footnotes, UTF-8 text), and a long illustrated
// article to scroll through, whose footnotes open further footnotes. The
// same bytes every build.
#pragma once

#include "authoring/PdbWriter.h"

#include <string>

namespace authoring {

class SampleGuide {
public:
    static PdbFile Build();
    static bool WriteTo(const std::string& path) { return Build().WriteTo(path); }
};

} // namespace authoring
