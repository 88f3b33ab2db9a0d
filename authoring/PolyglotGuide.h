// HL_Polyglot.PDB: a small guide that puts text under strain. Titles too
// long for their boxes, accents, Greek, Cyrillic, Chinese and Japanese in
// titles, lists and entries, a title that is not UTF-8, links whose
// addresses are not ASCII, aligned paragraphs, twelve subjects (a second
// page) and categories that are empty. The golden screenshots are made
// from it; the same bytes every build.
#pragma once

#include "authoring/PdbWriter.h"

#include <cstdint>
#include <string>

namespace authoring {

class PolyglotGuide {
public:
    static PdbFile Build();
    static bool WriteTo(const std::string& path) { return Build().WriteTo(path); }

    // Record indices the tests open.
    static constexpr std::uint16_t kCafes = 0;     // kind 1: a long and an empty subcategory
    static constexpr std::uint16_t kChinese = 3;   // kind 2: Chinese entries
    static constexpr std::uint16_t kJapanese = 4;  // kind 2: Japanese entries
    static constexpr std::uint16_t kLongTitle = 5; // kind 2: a title far too long for a line
    static std::uint16_t CjkEntry();               // an entry in Chinese and Japanese, links included
};

} // namespace authoring
