#include "search/ByteSample.h"

#include "authoring/PdbWriter.h"
#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>

using authoring::ContentBuilder;
using authoring::Kind;

namespace {

struct Database {
    testing_support::TempDir dir;
    CPdbFile file;
    explicit Database(const ContentBuilder& builder) {
        const std::string path = (dir.path() / "HL_Sample.PDB").string();
        EXPECT_TRUE(builder.Build().WriteTo(path));
        EXPECT_EQ(file.Open(plat::Widen(path)), CPdbFile::Ok);
    }
};

authoring::Bytes Filled(std::size_t n, char c) {
    return authoring::Bytes(n, std::uint8_t(c));
}

std::uint64_t Total(const ByteCounts& counts) {
    return std::accumulate(counts.begin(), counts.end(), std::uint64_t(0));
}

} // namespace

// Only entries are searched, so only entries are sampled; the pieces come
// from the whole file and are bounded however large it is.
TEST(ByteSampleTest, SamplesEntriesAcrossTheDatabaseWithinItsBound) {
    ContentBuilder b;
    const std::uint16_t leaf = b.AddCategory(authoring::kNone, "yyyy");
    b.AddRecord(Kind::PlainText, Filled(5000, 'y'));
    for (int i = 0; i < 600; ++i) {
        // The last entries hold other letters than the first.
        b.AddEntry(leaf, "T", 1, Filled(3000, i < 500 ? 'x' : 'q'));
    }
    Database db(b);
    const ByteCounts counts = SampleEntryBytes(db.file);
    EXPECT_LT(counts['y'], 8u); // a header byte now and then, never the plain text
    EXPECT_GT(counts['x'], 0u);
    EXPECT_GT(counts['q'], 0u);
    EXPECT_LE(Total(counts), 64u * 1024);
    EXPECT_GT(Total(counts), 32u * 1024);

    ContentBuilder small;
    small.AddEntry(small.AddCategory(authoring::kNone, "Leaf"), "T", 1, Filled(100, 'x'));
    Database whole(small);
    const ByteCounts all = SampleEntryBytes(whole.file);
    EXPECT_EQ(Total(all), whole.file.GetRecordSpan(1).size()); // every byte of a small database
}

TEST(ByteSampleTest, IsEmptyWithoutEntries) {
    ContentBuilder b;
    b.AddCategory(authoring::kNone, "Leaf");
    b.AddRecord(Kind::PlainText, Filled(100, 'y'));
    Database db(b);
    EXPECT_EQ(Total(SampleEntryBytes(db.file)), 0u);
    CPdbFile closed;
    EXPECT_EQ(Total(SampleEntryBytes(closed)), 0u);
}
