#include "authoring/SampleGuide.h"

#include "content/CharacterCache.h"
#include "content/ContentModel.h"
#include "content/FontTable.h"
#include "content/LinkHandler.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "tests/authoring/TreeCheck.h"
#include "tests/support/fonts/TestFonts.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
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

const tree_check::Report& GuideReport() {
    static const tree_check::Report report = tree_check::Check(Guide().Build());
    return report;
}

std::size_t EntryTitled(const std::string& title) {
    for (const auto& [index, content] : GuideReport().entryContent)
        if (content.title == title)
            return index;
    ADD_FAILURE() << "no entry titled " << title;
    return 0;
}

const std::string kStory = "The Story of the Harbour";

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
    // Every font of the table shows some text.
    const std::size_t fontCount = Guide().records.at(Be16(Guide().appInfo, 38)).bytes.at(0);
    EXPECT_EQ(std::set<int>(r.fontsUsed.begin(), r.fontsUsed.end()).size(), fontCount);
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

std::set<int> LinkKinds(const tree_check::EntryContent& entry) {
    std::set<int> kinds;
    for (const auto& [kind, target] : entry.recordLinks)
        kinds.insert(kind);
    return kinds;
}

TEST(SampleGuide, LongEntryHoldsEveryLinkKindColumnsFontStylesAndAWidePicture) {
    const tree_check::EntryContent& story = GuideReport().entryContent.at(EntryTitled(kStory));
    // Columns, right and centre, phone, web, e-mail, event, colour, record links.
    for (int type : {2, 3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_GT(story.elements.count(type) ? story.elements.at(type) : 0u, 0u) << "element type " << type;
    EXPECT_EQ(LinkKinds(story), (std::set<int>{0, 1, 2, 3}));

    int widest = 0;
    for (std::uint16_t picture : story.pictures)
        if (Guide().records.at(picture).bytes.at(0) == 0xFF)
            widest = std::max(widest, JpegSize(Guide().records.at(picture).bytes).first);
    EXPECT_GE(widest, 600);

    // Bold, italic and underlined faces of the database's own table.
    const Bytes& table = Guide().records.at(Be16(Guide().appInfo, 38)).bytes;
    bool bold = false, italic = false, underlined = false;
    for (int font : story.fonts) {
        const std::size_t at = 1 + 92 * std::size_t(font);
        bold |= (table.at(at + 16) | table.at(at + 17) << 8) >= 700;
        italic |= table.at(at + 20) != 0;
        underlined |= table.at(at + 21) != 0;
    }
    EXPECT_TRUE(bold && italic && underlined);
}

TEST(SampleGuide, AFootnoteOfTheLongEntryHasALookupOfItsOwn) {
    const tree_check::Report& r = GuideReport();
    std::size_t nested = 0;
    for (const auto& [kind, target] : r.entryContent.at(EntryTitled(kStory)).recordLinks) {
        if (kind > 1 || !r.entryContent.count(target))
            continue;
        const std::set<int> inner = LinkKinds(r.entryContent.at(target));
        nested += inner.count(0) + inner.count(1) > 0;
    }
    EXPECT_GE(nested, 1u);

    // One of them opens an entry and a plain-text note in turn.
    std::set<std::uint8_t> kinds;
    for (const auto& [kind, target] : r.entryContent.at(EntryTitled("Spring tide")).recordLinks)
        if (kind <= 1)
            kinds.insert(Guide().records.at(target).kind);
    EXPECT_EQ(kinds, (std::set<std::uint8_t>{3, 14}));
}

TEST(SampleGuide, LongEntryIsAloneInItsCategoryAndLinksToAnother) {
    const tree_check::Report& r = GuideReport();
    const std::size_t story = EntryTitled(kStory);
    std::size_t own = 0;
    for (const auto& [category, children] : r.chains)
        if (children == std::vector<std::size_t>{story})
            own = category;
    ASSERT_NE(own, 0u) << "no category holds the long entry alone";
    std::set<std::size_t> targets;
    for (const auto& [kind, target] : r.entryContent.at(story).recordLinks)
        if (kind == 3)
            targets.insert(target);
    EXPECT_EQ(targets.count(own), 1u);
    targets.erase(own);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_GT(r.chains.at(*targets.begin()).size(), 1u);
}

class NoNavigation : public Glyph::LinkHandler {
public:
    void ShowFootnote(std::uint32_t) override {}
    void JumpToRecord(std::uint32_t) override {}
    void JumpToCategory(std::uint32_t) override {}
};

// The long entry is there to be scrolled: laid out as the detail screen does
// at both screen profiles, it runs several screens, it is wider than the
// screen, and it has links on the first screen and links of every kind that
// leaves the program, plus its category link, only below it.
TEST(SampleGuide, LongEntryRunsSeveralScreensWithLinksBelowTheFirst) {
    struct Profile {
        const char* screen;
        int width;       // client width less the view's margin
        int firstScreen; // client height of the detail screen
    };
    const authoring::PdbFile& g = Guide();
    const std::size_t storyIndex = EntryTitled(kStory);
    for (const Profile& p : {Profile{"240x320@96", 236, 268}, Profile{"480x640@192", 476, 536}}) {
        SCOPED_TRACE(p.screen);
        testing_support::UseTestFonts();
        setenv("QUILLORA_SCREEN", p.screen, 1);
        plat::ReloadScreenProfile();
        ForgetScreenDpi();

        FontTable fonts;
        const Bytes& table = g.records.at(Be16(g.appInfo, 38)).bytes;
        fonts.SetFontRecord(table.data(), table.size());
        CharacterCache cache;
        NoNavigation handler;
        ContentModel::Sources sources;
        sources.records = [&g](std::uint32_t i, std::uint8_t* kind,
                               std::uint32_t* size) -> const std::uint8_t* {
            if (i >= g.records.size())
                return nullptr;
            *kind = g.records[i].kind;
            *size = std::uint32_t(g.records[i].bytes.size());
            return g.records[i].bytes.data();
        };
        sources.fonts = &fonts;
        sources.characters = &cache;
        sources.handler = &handler;
        ContentModel model(sources);
        const Bytes& story = g.records.at(storyIndex).bytes;
        model.Build(3, story.data(), std::uint32_t(story.size()));

        Glyph::TBBox* root = model.Root();
        root->Layout(p.width);
        const plat::SIZE size = root->GetSize();
        EXPECT_GE(size.cy, 6 * p.firstScreen);
        EXPECT_GT(size.cx, p.width + p.width / 2);

        std::size_t onFirst = 0;
        std::set<std::string> onlyBelow = {"phone", "url", "email", "event", "category"};
        for (const auto& link : model.Links()) {
            plat::RECT rect{};
            ASSERT_TRUE(link->GetGlyph(0) && root->GetGlyphRect(link->GetGlyph(0), 2, 0, rect));
            const std::string kind = dynamic_cast<Glyph::PhoneLink*>(link.get())          ? "phone"
                                     : dynamic_cast<Glyph::URLLink*>(link.get())          ? "url"
                                     : dynamic_cast<Glyph::EmailLink*>(link.get())        ? "email"
                                     : dynamic_cast<Glyph::EventLink*>(link.get())        ? "event"
                                     : dynamic_cast<Glyph::JumpCategoryLink*>(link.get()) ? "category"
                                                                                          : "other";
            if (rect.bottom <= p.firstScreen) {
                ++onFirst;
                EXPECT_EQ(onlyBelow.count(kind), 0u) << kind << " link on the first screen";
            } else {
                onlyBelow.erase(kind);
            }
        }
        EXPECT_GE(onFirst, 1u);
        EXPECT_TRUE(onlyBelow.empty()) << "missing below the first screen: " << *onlyBelow.begin();
    }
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
