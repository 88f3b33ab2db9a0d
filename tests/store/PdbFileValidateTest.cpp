// The record list check on lists long enough for the wide pass, with the
// fault placed before, inside and after each block of entries.
#include "store/PdbFile.h"
#include "tests/store/StoreFixtures.h"

#include <gtest/gtest.h>
#include <string>

using namespace store_fixtures;
using testing_support::TempDir;

namespace {

Bytes WithRecords(std::size_t count) {
    authoring::PdbFile db;
    db.name = "HL_Many";
    db.appInfo = authoring::AppInfo().Build();
    for (std::size_t i = 0; i < count; ++i)
        db.records.push_back({3, Bytes(1 + i % 5, std::uint8_t(i))});
    return db.Build();
}

int OpenBytes(const TempDir& dir, const Bytes& bytes) {
    CPdbFile db;
    return db.Open(Write(dir, "HL_list.PDB", bytes));
}

} // namespace

TEST(PdbFileRecordList, EveryOffsetIsCheckedWhereverItLies) {
    TempDir dir;
    constexpr std::size_t kCount = 37;
    const Bytes good = WithRecords(kCount);
    ASSERT_EQ(OpenBytes(dir, good), CPdbFile::Ok);
    for (std::size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        if (i > 0) {
            Bytes down = good;
            PutBe32(down, 78 + 8 * i, RecordOffset(good, i - 1) - 1);
            EXPECT_EQ(OpenBytes(dir, down), CPdbFile::FileError);
        }
        // From here on past the end, still ascending.
        Bytes beyond = good;
        for (std::size_t j = i; j < kCount; ++j)
            PutBe32(beyond, 78 + 8 * j, std::uint32_t(good.size() + 1 + j));
        EXPECT_EQ(OpenBytes(dir, beyond), CPdbFile::FileError);
        // An empty record is sound anywhere, the last one ending the file.
        Bytes empty = good;
        PutBe32(empty, 78 + 8 * i, i + 1 < kCount ? RecordOffset(good, i + 1) : std::uint32_t(good.size()));
        EXPECT_EQ(OpenBytes(dir, empty), CPdbFile::Ok);
    }
}

TEST(PdbFileRecordList, CountsAroundTheBlockSize) {
    TempDir dir;
    for (std::size_t count = 0; count <= 17; ++count) {
        SCOPED_TRACE("count " + std::to_string(count));
        const Bytes good = WithRecords(count);
        EXPECT_EQ(OpenBytes(dir, good), CPdbFile::Ok);
        if (count < 2)
            continue;
        Bytes down = good;
        PutBe32(down, 78 + 8 * (count - 1), RecordOffset(good, count - 2) - 1);
        EXPECT_EQ(OpenBytes(dir, down), CPdbFile::FileError);
    }
}
