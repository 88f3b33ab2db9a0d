// Large databases for benchmarks: a three-level category tree and N entries
// of about S bytes of English-like text (with some UTF-8: é, ü, €), made
// deterministically from a seed. Every record is made on its own from
// (seed, index), so a file of hundreds of megabytes can be written in two
// streaming passes (sizes, then bytes) without holding it in memory.
#pragma once

#include "authoring/PdbWriter.h"

#include <cstdint>
#include <string>

namespace authoring {

struct SyntheticOptions {
    std::uint32_t entries = 1000;
    std::uint32_t entryBytes = 1000; // markup bytes per entry, roughly
    std::uint64_t seed = 1;
    std::uint16_t topCategories = 6;  // kind 1
    std::uint16_t subCategories = 4;  // kind 1, under each top category
    std::uint16_t leafCategories = 4; // kind 2, under each sub-category
    std::string name = "HL_Synthetic";
};

// Records: the categories level by level (record 0 is the first top
// category), then the entries grouped by leaf category, then the font table.
class SyntheticDatabase {
public:
    // Entries beyond what 16-bit record indices can reach are dropped.
    explicit SyntheticDatabase(SyntheticOptions options);

    std::size_t RecordCount() const { return fontTableIndex + 1; }
    std::uint32_t EntryCount() const { return options.entries; }
    std::size_t FirstEntry() const { return categoryCount; }
    Record MakeRecord(std::size_t index) const;
    AppInfo MakeAppInfo() const;

    PdbFile Build() const;
    // Streams the same bytes as Build().WriteTo(path).
    bool WriteTo(const std::string& path) const;

private:
    std::uint16_t LeafOfEntry(std::size_t entry) const;
    std::uint16_t LeafIndex(std::size_t leaf) const;
    std::size_t LeafFirstEntry(std::size_t leaf) const;

    SyntheticOptions options;
    std::size_t leafCount = 0;
    std::size_t categoryCount = 0;
    std::size_t fontTableIndex = 0;
};

} // namespace authoring
