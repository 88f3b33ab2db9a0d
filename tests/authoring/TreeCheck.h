// Reads a written database back, independently of the writer, and checks
// that it is well formed: the container, the category tree (every next,
// parent and child index valid, no cycles, kinds as the tree needs), every
// entry's markup walked to its title, and every link and picture naming a
// record of the right kind.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tree_check {

// What one entry's markup holds, for checks of a particular entry.
struct EntryContent {
    std::string title;
    std::map<int, std::size_t> elements;                    // by element type
    std::vector<std::pair<int, std::uint16_t>> recordLinks; // link kind, target
    std::vector<std::uint16_t> pictures;
    std::vector<int> fonts;
};

struct Report {
    std::vector<std::string> problems;
    std::map<std::size_t, EntryContent> entryContent;       // by record index
    std::map<std::size_t, std::vector<std::size_t>> chains; // each category's children, in order
    std::size_t entries = 0;
    std::size_t categories = 0;
    std::size_t maxDepth = 0;               // category levels above the deepest entry
    std::map<int, std::size_t> elements;    // by element type (2 column ... 10 record link)
    std::map<int, std::size_t> recordLinks; // by link kind 0-3
    std::size_t pictures = 0;
    std::size_t hiddenParagraphs = 0;
    std::size_t continuedRows = 0;
    std::size_t lineBreaks = 0;
    std::size_t nonAsciiEntries = 0;
    std::vector<int> fontsUsed;
    std::string Text() const;
};

Report Check(const std::vector<std::uint8_t>& file);

} // namespace tree_check
