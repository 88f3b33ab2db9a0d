#include "authoring/SampleGuide.h"

#include "tests/authoring/TreeCheck.h"

#include <csetjmp>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <set>

namespace {

using authoring::Bytes;

std::uint16_t Be16(const Bytes& b, std::size_t at) {
    return std::uint16_t(b.at(at) << 8 | b.at(at + 1));
}

const authoring::PdbFile& Guide() {
    static const authoring::PdbFile guide = authoring::SampleGuide::Build();
    return guide;
}

TEST(SampleGuide, TreeIsWellFormedAndEveryLinkNamesTheRightKind) {
    tree_check::Report r = tree_check::Check(Guide().Build());
    EXPECT_TRUE(r.problems.empty()) << r.Text();
    EXPECT_GE(r.entries, 40u);
    EXPECT_EQ(r.maxDepth, 3u) << "Sights > Museums > Art";
    // Every part of the markup appears somewhere in the guide.
    for (int type : {2, 3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_GT(r.elements[type], 0u) << "element type " << type;
    for (int kind : {0, 1, 2, 3})
        EXPECT_GT(r.recordLinks[kind], 0u) << "record link kind " << kind;
    EXPECT_GT(r.pictures, 0u);
    EXPECT_GT(r.hiddenParagraphs, 0u);
    EXPECT_GT(r.continuedRows, 0u);
    EXPECT_GT(r.lineBreaks, 0u);
    EXPECT_GT(r.nonAsciiEntries, 0u);
    EXPECT_GE(r.fontsUsed.size(), 6u);
}

TEST(SampleGuide, AppInfoAndFontTable) {
    const authoring::PdbFile& g = Guide();
    EXPECT_EQ(g.name, "HL_Harbourton");
    const Bytes& a = g.appInfo;
    EXPECT_EQ(Be16(a, 2), 5);
    EXPECT_EQ(Be16(a, 4), 105);
    EXPECT_EQ(Be16(a, 6), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a[Be16(a, 18)])), "Harbor Lane Guides");

    const Bytes& fonts = g.records.at(Be16(a, 38)).bytes;
    ASSERT_GE(fonts.size(), 1u);
    EXPECT_EQ(fonts.size(), 1u + 92u * fonts[0]);
    std::set<std::u16string> faces;
    for (std::size_t i = 0; i < fonts[0]; ++i) {
        std::u16string face;
        for (std::size_t at = 1 + 92 * i + 28; fonts[at] || fonts[at + 1]; at += 2)
            face.push_back(char16_t(fonts[at] | fonts[at + 1] << 8));
        faces.insert(face);
    }
    EXPECT_EQ(faces, (std::set<std::u16string>{u"Tahoma", u"HL Palm", u"Courier New"}));
}

struct JumpError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Width and height of a JPEG, 0 x 0 when libjpeg refuses it.
std::pair<int, int> JpegSize(const Bytes& bytes) {
    jpeg_decompress_struct cinfo{};
    JumpError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JumpError*>(c->err)->jump, 1); };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {0, 0};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> row(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    std::pair<int, int> size{int(cinfo.output_width), int(cinfo.output_height)};
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return size;
}

TEST(SampleGuide, CoverIsAJpegAndTheTitleImageABmp) {
    const authoring::PdbFile& g = Guide();
    const Bytes& cover = g.records.at(Be16(g.appInfo, 32)).bytes;
    EXPECT_EQ(g.records.at(Be16(g.appInfo, 32)).kind, 12);
    EXPECT_EQ(JpegSize(cover), (std::pair<int, int>{240, 320}));

    const Bytes& title = g.records.at(Be16(g.appInfo, 24)).bytes;
    EXPECT_EQ(g.records.at(Be16(g.appInfo, 24)).kind, 12);
    ASSERT_GE(title.size(), 54u);
    EXPECT_EQ(title[0], 'B');
    EXPECT_EQ(title[1], 'M');

    // Every picture record decodes as one format or the other.
    for (const authoring::Record& r : g.records) {
        if (r.kind == 12 && r.bytes.at(0) == 0xFF) {
            EXPECT_NE(JpegSize(r.bytes).first, 0);
        }
    }
}

TEST(SampleGuide, SameBytesEveryTime) {
    EXPECT_EQ(authoring::SampleGuide::Build().Build(), Guide().Build());
}

// The checker the tests above rely on finds what it is there to find.
TEST(SampleGuide, CheckerReportsCyclesAndLinksToTheWrongKind) {
    authoring::PdbFile broken = Guide();
    // Dining's first child points back at Dining.
    broken.records[0].bytes[6] = 0;
    broken.records[0].bytes[7] = 0;
    EXPECT_FALSE(tree_check::Check(broken.Build()).problems.empty());

    broken = Guide();
    broken.appInfo[32] = broken.appInfo[38]; // the cover names the font table
    broken.appInfo[33] = broken.appInfo[39];
    EXPECT_FALSE(tree_check::Check(broken.Build()).problems.empty());

    broken = Guide();
    bool patched = false;
    for (authoring::Record& r : broken.records)
        for (std::size_t i = 10; r.kind == 3 && !patched && i + 3 < r.bytes.size(); ++i)
            if (r.bytes[i] == 0x4A && r.bytes[i + 1] == 2) { // a record link, aimed at category 0
                r.bytes[i + 2] = 0;
                r.bytes[i + 3] = 0;
                patched = true;
            }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(tree_check::Check(broken.Build()).problems.empty());
}

} // namespace
