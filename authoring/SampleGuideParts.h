// What the files of the sample guide share: the font numbers of its font
// table, its colours, and the record indices that links name, looked up by
// key (categories, footnotes, pictures) or by title (entries).
#pragma once

#include "authoring/Images.h"
#include "authoring/Markup.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace authoring::sample {

enum Font : std::uint8_t {
    Body = 0,
    Title = 1,
    Small = 2,
    Table = 3,
    Label = 4,
    Note = 5,
    SingleByte = 6, // character set 1: every byte is one character
    Heading = 7,
    Underlined = 8,
    Caption = 9,
    Spacer = 10, // an empty paragraph in it is a half-line gap
};

inline constexpr Rgb kHarbourBlue{0x1F, 0x4E, 0x79};
inline constexpr Rgb kGrey{0x66, 0x66, 0x66};
inline constexpr Rgb kWarning{0xB0, 0x20, 0x20};
inline constexpr Rgb kRust{0x8A, 0x3B, 0x12};

struct Records {
    std::map<std::string, std::uint16_t> categories; // by key
    std::map<std::string, std::string> categoryTitles;
    std::map<std::string, std::uint16_t> entries; // by title
    std::map<std::string, std::uint16_t> notes;   // plain-text footnotes, by key
    std::map<std::string, std::uint16_t> pictures;
};

// "More in <category> »", right-aligned: every entry ends with it.
void AddCategoryLink(Markup& m, const Records& r, const std::string& categoryKey);

// The guide's long read, the only entry of the "history" category.
inline constexpr const char* kStoryTitle = "The Story of the Harbour";
Markup HarbourStory(const Records& r);
Image Panorama();
Image FireMorning();

// The terms of the "words" category, in list order; their entries double as
// the pop-ups that lookups in the story open.
std::vector<std::string> GlossaryTerms();
Markup GlossaryEntry(const std::string& term, const Records& r);

} // namespace authoring::sample
