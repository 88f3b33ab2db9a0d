// Small databases for the store's tests, built with the writer, and the byte
// edits that break them.
#pragma once

#include "authoring/PdbWriter.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"

#include <string>

namespace store_fixtures {

using authoring::Bytes;

// Dining (kind 1) > Cafes > Harbour Cafe, Corner Bakery; Museums (kind 2) >
// City Museum: records 0..5 in the layout of the format's example.
inline authoring::PdbFile Guide() {
    using authoring::kNone;
    authoring::PdbFile db;
    db.name = "HL_Guide";
    authoring::AppInfo app;
    app.dbVersion = 105;
    app.dbType = 2;
    app.titleLine1 = "Harbourton";
    app.titleLine2 = "City guide";
    app.about = "Written for tests";
    app.groupLabel = "Cities";
    app.groupOrder = 1;
    app.titleImage = 7;
    app.coverImage = 8;
    app.fontTable = 9;
    db.appInfo = app.Build();
    db.records = {
        {1, authoring::CategoryRecord(kNone, 1, 2, "Dining")},
        {2, authoring::CategoryRecord(kNone, kNone, 5, "Museums")},
        {2, authoring::CategoryRecord(0, kNone, 3, "Cafes")},
        {3, authoring::EntryRecord(2, 4, "Harbour Cafe", 0, {})},
        {3, authoring::EntryRecord(2, kNone, "Corner Bakery", 0, {})},
        {3, authoring::EntryRecord(1, kNone, "City Museum", 0, {})},
    };
    return db;
}

inline void PutBe16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

inline void PutBe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

inline std::uint32_t RecordOffset(const Bytes& b, std::size_t index) {
    const std::size_t at = 78 + 8 * index;
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           b[at + 3];
}

inline std::u16string Write(const testing_support::TempDir& dir, const std::string& name,
                            const Bytes& bytes) {
    return plat::Utf8ToUtf16Lenient(dir.Write(name, bytes).string());
}

} // namespace store_fixtures
