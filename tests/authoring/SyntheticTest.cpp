#include "authoring/Synthetic.h"

#include "tests/authoring/TreeCheck.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace {

using authoring::Bytes;
using authoring::SyntheticDatabase;
using authoring::SyntheticOptions;

TEST(Synthetic, TreeIsWellFormedAndEntriesHaveTheAskedSize) {
    SyntheticOptions options;
    options.entries = 250;
    options.entryBytes = 600;
    options.topCategories = 3;
    options.subCategories = 2;
    options.leafCategories = 5; // 30 leaves, some with 8 entries and some with 9
    SyntheticDatabase db(options);
    authoring::PdbFile pdb = db.Build();
    ASSERT_EQ(pdb.records.size(), 3u + 6 + 30 + 250 + 1);

    tree_check::Report report = tree_check::Check(pdb.Build());
    EXPECT_TRUE(report.problems.empty()) << report.Text();
    EXPECT_EQ(report.entries, 250u);
    EXPECT_EQ(report.maxDepth, 3u);

    bool accented = false;
    for (std::size_t i = db.FirstEntry(); i < db.FirstEntry() + 250; ++i) {
        const Bytes& b = pdb.records[i].bytes;
        std::size_t titleAt = std::size_t(b[6]) << 8 | b[7];
        EXPECT_GE(titleAt - 10, 600u) << i;
        EXPECT_LT(titleAt - 10, 1200u) << i;
        std::string text(b.begin(), b.end());
        accented = accented || text.find("\xC3") != std::string::npos ||
                   text.find("\xE2\x82\xAC") != std::string::npos;
    }
    EXPECT_TRUE(accented) << "some UTF-8 beyond ASCII";
}

TEST(Synthetic, DeterministicFromTheSeedAndStreamedLikeBuilt) {
    SyntheticOptions options;
    options.entries = 40;
    options.entryBytes = 300;
    options.seed = 7;
    Bytes a = SyntheticDatabase(options).Build().Build();
    EXPECT_EQ(SyntheticDatabase(options).Build().Build(), a);
    options.seed = 8;
    EXPECT_NE(SyntheticDatabase(options).Build().Build(), a);
    options.seed = 7;

    testing_support::TempDir dir;
    auto path = (dir.path() / "HL_Synthetic.PDB").string();
    ASSERT_TRUE(SyntheticDatabase(options).WriteTo(path));
    std::ifstream in(path, std::ios::binary);
    Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, a);
}

TEST(Synthetic, EntriesBeyondSixteenBitIndicesAreDropped) {
    SyntheticOptions options;
    options.entries = 100000;
    options.entryBytes = 10;
    SyntheticDatabase db(options);
    EXPECT_EQ(db.RecordCount(), 0xFFFFu);
    EXPECT_EQ(db.FirstEntry() + db.EntryCount() + 1, 0xFFFFu);
}

} // namespace
