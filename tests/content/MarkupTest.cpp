// Record markup to glyph tree: the worked example, the element and body
// rules, links in markup order, pictures, plain text, and damaged records.
#include "authoring/Markup.h"

#include "authoring/Images.h"
#include "content/GlyphImage.h"
#include "content/Picture.h"
#include "tests/content/GlyphTestSupport.h"

#include <gtest/gtest.h>

namespace {

using authoring::Paragraph;
using content_test::Engine;
using content_test::TextOf;
using content_test::UseScreen;
using content_test::Utf8;
using Bytes = std::vector<std::uint8_t>;

Bytes Entry(std::uint16_t count, const Bytes& paragraphs, const std::string& title = "Harbour Cafe") {
    return authoring::EntryRecord(0, 0xFFFF, title, count, paragraphs);
}

Bytes Entry(std::initializer_list<Paragraph> paragraphs, const std::string& title = "Harbour Cafe") {
    authoring::Markup m;
    for (const Paragraph& p : paragraphs)
        m.Add(p);
    return Entry(m.Count(), m.Bytes(), title);
}

Glyph::WrappableBox* FlowAt(ContentModel& m, std::size_t row, std::size_t flow) {
    return static_cast<Glyph::WrappableBox*>(m.Root()->children.at(row)->children.at(flow));
}

std::vector<std::string> Rows(ContentModel& m) {
    std::vector<std::string> rows;
    for (Glyph::Glyph* row : m.Root()->children) {
        std::string text;
        for (Glyph::Glyph* flow : row->children)
            text += (text.empty() ? "" : "|") + Utf8(TextOf(flow));
        rows.push_back(text);
    }
    return rows;
}

const Glyph::Character* CharAt(ContentModel& m, std::size_t row, std::size_t flow, std::size_t i) {
    return dynamic_cast<const Glyph::Character*>(FlowAt(m, row, flow)->children.at(i));
}

class MarkupTest : public ::testing::Test {
protected:
    void SetUp() override { UseScreen(); }
    Engine e;
};

TEST_F(MarkupTest, WorkedExample) {
    const Bytes markup = {0x14, 0x81, 'M', 'u', 's', 'e',  'u',  'm',  0x00, 0x15, 0x80, '5', '5', '5',
                          '-',  '0',  '1', '0', '0', 0x00, 0x22, 0x40, 0xC0, 'O',  'p',  'e', 'n', 0x00};
    e.Build(3, Entry(3, markup));
    ContentModel& m = e.model;
    ASSERT_EQ(Rows(m), (std::vector<std::string>{"Museum", "555-0100|Open"}));

    const auto* museum = FlowAt(m, 0, 0);
    EXPECT_EQ(museum->align, 1);
    EXPECT_EQ(m.FontOf(CharAt(m, 0, 0, 0)->font).number, 1);
    EXPECT_EQ(CharAt(m, 0, 0, 0)->color, 0u);

    const auto* number = FlowAt(m, 1, 0);
    EXPECT_EQ(number->align, 0);
    EXPECT_EQ(number->fixedX, 0);
    ASSERT_EQ(m.Links().size(), 1u);
    auto* phone = dynamic_cast<Glyph::PhoneLink*>(m.Links()[0].get());
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->number, u"555-0100");
    EXPECT_EQ(phone->title, u"Harbour Cafe");
    EXPECT_EQ(phone->glyphs, number->children);
    for (std::size_t i = 0; i < 8; ++i) {
        const auto* c = CharAt(m, 1, 0, i);
        EXPECT_EQ(c->color, 0xFF0000u);
        EXPECT_EQ(c->link, phone);
        EXPECT_FALSE(c->shared);
        const ContentModel::FontKey key = m.FontOf(c->font);
        EXPECT_EQ(key.number, 0);
        EXPECT_TRUE(key.underline);
    }

    const auto* open = FlowAt(m, 1, 1);
    EXPECT_EQ(open->fixedX, 64);
    EXPECT_EQ(CharAt(m, 1, 1, 0)->color, 0u);
    EXPECT_TRUE(CharAt(m, 1, 1, 0)->shared);
    EXPECT_FALSE(m.FontOf(CharAt(m, 1, 1, 0)->font).underline);

    m.Root()->Layout(236);
    EXPECT_EQ(number->availableWidth, 64);
    EXPECT_EQ(open->availableWidth, 236 - 64); // ends at the row's right edge
}

TEST_F(MarkupTest, RowsFlowsAndBreaks) {
    struct Case {
        const char* name;
        Bytes record;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"empty paragraph", Entry({Paragraph()}), {" "}},
        {"blank line", Entry({Paragraph().Text("A").LineBreak().LineBreak().Text("B")}), {"A", " ", "B"}},
        {"continued flow",
         Entry({Paragraph().Text("one "), Paragraph().ContinueRow().Font(1).Text("two")}),
         {"one two"}},
        {"indent", Entry({Paragraph().Text("a"), Paragraph().Column(20).Text("b")}), {"a", "b"}},
        {"columns", Entry({Paragraph().Text("a"), Paragraph().ContinueRow().Column(90).Text("b")}), {"a|b"}},
        {"hidden keeps the row",
         Entry({Paragraph().Text("a"), Paragraph().Hidden().Text("secret"),
                Paragraph().ContinueRow().Text("b")}),
         {"ab"}},
        {"hidden first", Entry({Paragraph().Hidden().Text("x"), Paragraph().ContinueRow().Text("b")}), {"b"}},
        {"unknown elements skipped",
         Entry({Paragraph().Element(0x31, {9, 9}).Element(0x1F).Element(0x4A, {4, 0, 1}).Text("ok")}),
         {"ok"}},
        {"no paragraphs", Entry(0, {}), {}},
    };
    for (const Case& c : cases) {
        e.Build(3, c.record);
        EXPECT_EQ(Rows(e.model), c.rows) << c.name;
        EXPECT_TRUE(e.model.Links().empty()) << c.name;
    }
}

TEST_F(MarkupTest, LineBreakInAColumnKeepsItsColumnAndAlignment) {
    e.Build(3, Entry({Paragraph().Right().Column(40).Text("a").LineBreak().Text("b")}));
    ASSERT_EQ(Rows(e.model), (std::vector<std::string>{"a", "b"}));
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(FlowAt(e.model, row, 0)->fixedX, 40);
        EXPECT_EQ(FlowAt(e.model, row, 0)->align, 2);
    }
}

TEST_F(MarkupTest, ContinuedFlowKeepsItsAlignmentAndEachRunItsOwnStyle) {
    e.Build(3, Entry({Paragraph().Center().Text("a"),
                      Paragraph().ContinueRow().Right().Color(1, 2, 3).Text("b")}));
    ASSERT_EQ(Rows(e.model), (std::vector<std::string>{"ab"}));
    EXPECT_EQ(FlowAt(e.model, 0, 0)->align, 1);
    EXPECT_EQ(CharAt(e.model, 0, 0, 0)->color, 0u);
    EXPECT_EQ(CharAt(e.model, 0, 0, 1)->color, 0x030201u);
}

TEST_F(MarkupTest, ColoursAndLinkColouring) {
    struct Case {
        const char* name;
        Paragraph paragraph;
        plat::COLORREF color;
        bool underline;
    };
    const Case cases[] = {
        {"colour", Paragraph().Color(0x10, 0x20, 0x30).Text("x"), 0x302010, false},
        {"colour after link", Paragraph().Event().Color(0, 0xFF, 0).Text("x"), 0xFF0000, true},
        {"colour before link", Paragraph().Color(0, 0xFF, 0).JumpRecord(4).Text("x"), 0xFF0000, true},
        {"reset per paragraph", Paragraph().Text("x"), 0, false},
    };
    for (const Case& c : cases) {
        e.Build(3, Entry({Paragraph().Event().Text("before"), c.paragraph}));
        const auto* ch = CharAt(e.model, 1, 0, 0);
        EXPECT_EQ(ch->color, c.color) << c.name;
        EXPECT_EQ(e.model.FontOf(ch->font).underline, c.underline) << c.name;
    }
}

TEST_F(MarkupTest, TheSameLettersTakeEachParagraphsFontAndColour) {
    // The parser keeps the ASCII glyphs of one font and colour at hand from
    // paragraph to paragraph; none may carry over into another style.
    e.Build(3, Entry({Paragraph().Text("ab"), Paragraph().Color(1, 2, 3).Text("ab"), Paragraph().Text("ab"),
                      Paragraph().Font(1).Text("ab"), Paragraph().ContinueRow().Text("ab"),
                      Paragraph().Event().Text("ab"), Paragraph().Text("ab")}));
    const struct {
        plat::COLORREF color;
        int font;
        bool link;
    } expected[] = {{0, 0, false}, {0x030201, 0, false}, {0, 0, false}, {0, 1, false},
                    {0, 0, false}, {0xFF0000, 0, true},  {0, 0, false}};
    for (std::size_t p = 0; p < std::size(expected); ++p) {
        const std::size_t row = p < 4 ? p : p - 1; // the fifth continues the fourth's row and flow
        const std::size_t first = p == 4 ? 2 : 0;
        for (std::size_t i = first; i < first + 2; ++i) {
            const Glyph::Character* ch = CharAt(e.model, row, 0, i);
            ASSERT_NE(ch, nullptr) << p;
            EXPECT_EQ(ch->ch, i == first ? u'a' : u'b') << p;
            EXPECT_EQ(ch->color, expected[p].color) << p;
            EXPECT_EQ(e.model.FontOf(ch->font).number, expected[p].font) << p;
            EXPECT_EQ(ch->link != nullptr, expected[p].link) << p;
            if (!expected[p].link) {
                EXPECT_EQ(ch, e.cache.GetCharacter(ch->ch, ch->font, ch->color, nullptr)) << p;
            }
        }
    }
}

TEST_F(MarkupTest, LinksInMarkupOrder) {
    e.Build(3, Entry({Paragraph().Web("harbourton.example").Font(1), Paragraph().Lookup(12).Text("note"),
                      Paragraph().RecordLink(authoring::RecordLinkKind::LookupToo, 13).Text("n2"),
                      Paragraph().JumpRecord(5).Text("r"), Paragraph().JumpCategory(2).Text("c"),
                      Paragraph().Event().Text("e"), Paragraph().Email("info@harbourton.example"),
                      Paragraph().Phone("555 0199")},
                     "Caf\xC3\xA9 Aurore"));
    const auto& links = e.model.Links();
    ASSERT_EQ(links.size(), 8u);
    EXPECT_EQ(dynamic_cast<Glyph::URLLink&>(*links[0]).address, u"harbourton.example");
    EXPECT_EQ(dynamic_cast<Glyph::LookupLink&>(*links[1]).record, 12u);
    EXPECT_EQ(dynamic_cast<Glyph::LookupLink&>(*links[2]).record, 13u);
    EXPECT_EQ(dynamic_cast<Glyph::JumpRecordLink&>(*links[3]).record, 5u);
    EXPECT_EQ(dynamic_cast<Glyph::JumpCategoryLink&>(*links[4]).record, 2u);
    EXPECT_NE(dynamic_cast<Glyph::EventLink*>(links[5].get()), nullptr);
    EXPECT_EQ(dynamic_cast<Glyph::EmailLink&>(*links[6]).address, u"info@harbourton.example");
    auto& phone = dynamic_cast<Glyph::PhoneLink&>(*links[7]);
    EXPECT_EQ(phone.number, u"555 0199");
    EXPECT_EQ(phone.title, u"Caf\u00e9 Aurore");
    for (const auto& link : links) {
        EXPECT_EQ(link->handler, &e.handler);
        EXPECT_FALSE(link->glyphs.empty());
    }
    EXPECT_EQ(e.model.FontOf(CharAt(e.model, 0, 0, 0)->font).number, 1);
    EXPECT_EQ(links[0]->glyphs.size(), std::string("harbourton.example").size());
}

TEST_F(MarkupTest, SecondLinkElementTakesOverTheParagraph) {
    e.Build(3, Entry({Paragraph().JumpRecord(5).JumpCategory(2).Text("ab")}));
    ASSERT_EQ(e.model.Links().size(), 2u);
    EXPECT_TRUE(e.model.Links()[0]->glyphs.empty());
    EXPECT_EQ(e.model.Links()[1]->glyphs.size(), 2u);
    EXPECT_EQ(e.model.Links()[1]->GetGlyph(1), FlowAt(e.model, 0, 0)->children[1]);
    EXPECT_EQ(e.model.Links()[1]->GetGlyph(2), nullptr);
}

// A link's address is read as the text it shows: UTF-8 when it is valid
// UTF-8, else in the device's code page.
TEST_F(MarkupTest, LinkTextsReadAsTheirTextAndSkipLeadingLineBreaks) {
    e.Build(3,
            Entry({Paragraph().Web("caf\xC3\xA9.example"), Paragraph().Email("j\xC3\xBCrgen@example.org")}));
    ASSERT_EQ(e.model.Links().size(), 2u);
    EXPECT_EQ(dynamic_cast<Glyph::URLLink&>(*e.model.Links()[0]).address, u"caf\u00e9.example");
    EXPECT_EQ(TextOf(FlowAt(e.model, 0, 0)), u"caf\u00e9.example");
    EXPECT_EQ(dynamic_cast<Glyph::EmailLink&>(*e.model.Links()[1]).address, u"j\u00fcrgen@example.org");

    Bytes markup = {0x16, 0x80, 0x0A, 0x0A, 'c', 'a', 'f', 0xE9, '.', 'x', 0x00};
    e.Build(3, Entry(1, markup));
    ASSERT_EQ(e.model.Links().size(), 1u);
    EXPECT_EQ(dynamic_cast<Glyph::URLLink&>(*e.model.Links()[0]).address, u"caf\u00e9.x");
    EXPECT_EQ(TextOf(FlowAt(e.model, 2, 0)), u"caf\u00e9.x");
    // The empty first line gets a linked space.
    ASSERT_EQ(Rows(e.model).size(), 3u);
    EXPECT_EQ(e.model.Links()[0]->GetGlyph(0), FlowAt(e.model, 0, 0)->children[0]);
}

// A body that is valid UTF-8 is UTF-8; any other is read in the device's
// code page, byte by byte.
TEST_F(MarkupTest, CharactersFromUtf8OrTheDeviceCodePage) {
    struct Case {
        std::string body;
        std::u16string text;
    };
    const Case cases[] = {
        {"caf\xC3\xA9", u"caf\u00e9"},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xE9\x80\x80", u"\u9000"},
        {"\xF0\x9F\x98\x80!", u"\ufffd!"}, // outside the BMP: one unit
        {"\x80"
         "a",
         u"\u20aca"},                                                            // orphan continuation
        {"\xC0\xAF", u"\u00c0\u00af"},                                           // overlong
        {"\xED\xA0\x80", u"\u00ed\u00a0\u20ac"},                                 // surrogate
        {"\xF8\x88\x80\x80\x80z", u"\u00f8\u02c6\u20ac\u20ac\u20acz"},           // five-byte form
        {"\xFC\x84\x80\x80\x80\x80z", u"\u00fc\u201e\u20ac\u20ac\u20ac\u20acz"}, // six-byte form
        {"\xC3"
         "A",
         u"\u00c3A"},                                    // cut short
        {"\xE2\x82", u"\u00e2\u201a"},                   // cut by the terminator
        {"Caf\xE9 M\xFCller", u"Caf\u00e9 M\u00fcller"}, // Windows-1252
    };
    for (const Case& c : cases) {
        e.Build(3, Entry({Paragraph().Text(c.body)}));
        EXPECT_EQ(TextOf(FlowAt(e.model, 0, 0)), c.text) << c.body;
    }
}

TEST_F(MarkupTest, SymbolFontTakesEveryByteAsACharacter) {
    const Bytes table = authoring::FontTableRecord(
        {{-12, 400, 0, 0, 0, 0, u"DejaVu Sans"}, {-12, 400, 0, 0, 2, 0, u"DejaVu Sans"}});
    e.fonts.SetFontRecord(table.data(), table.size());
    e.Build(3, Entry({Paragraph().Font(1).Text("\xE9\x80\x80"), Paragraph().Font(0).Text("\xE9\x80\x80")}));
    EXPECT_EQ(TextOf(FlowAt(e.model, 0, 0)), u"\u00e9\u0080\u0080");
    EXPECT_EQ(TextOf(FlowAt(e.model, 1, 0)), u"\u9000");
    e.model.Clear();
    e.fonts.UseBuiltInTable();
}

TEST_F(MarkupTest, PicturesFromImageRecordsOnly) {
    const authoring::Bytes bmp = authoring::EncodeBmp(authoring::Image(10, 6, {255, 0, 0}));
    e.records[7] = {12, bmp};
    e.records[8] = {3, bmp};
    int decodes = 0;
    ContentModel::Sources sources = e.Sources();
    sources.decode = [&](const std::uint8_t* bytes, std::size_t size, Picture& out) {
        ++decodes;
        return out.Decode(bytes, size);
    };
    ContentModel model(sources);
    e.record = Entry({Paragraph().Picture(7), Paragraph().Event().Picture(7), Paragraph().Picture(8),
                      Paragraph().Picture(99), Paragraph().Text("after")});
    model.Build(3, e.record.data(), std::uint32_t(e.record.size()));
    ASSERT_EQ(Rows(model), (std::vector<std::string>{"#", "#", "", "", "after"}));
    EXPECT_EQ(decodes, 1); // decoded once for both paragraphs
    auto* image = dynamic_cast<Glyph::Image*>(FlowAt(model, 1, 0)->children[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize(), (plat::SIZE{10, 6}));
    EXPECT_EQ(image->link, model.Links()[0].get());
    EXPECT_TRUE(model.Links()[0]->glyphs.empty());
    EXPECT_EQ(model.RecordOf(image), 7u);
    model.Root()->Layout(236);
    EXPECT_EQ(FlowAt(model, 2, 0)->GetSize(), (plat::SIZE{0, 0}));
}

TEST_F(MarkupTest, ColumnsAreScaledLikeEveryOtherSize) {
    UseScreen("480x640@192");
    {
        Engine hi;
        hi.Build(3, Entry({Paragraph().Column(64).Text("x")}));
        EXPECT_EQ(FlowAt(hi.model, 0, 0)->fixedX, 128);
    }
    UseScreen();
}

TEST_F(MarkupTest, PlainTextGivesOneFlowPerLine) {
    e.Build(14, authoring::PlainTextRecord("one\ntwo"));
    ASSERT_EQ(e.model.Root()->children.size(), 2u);
    EXPECT_EQ(TextOf(e.model.Root()->children[0]), u"one");
    EXPECT_EQ(TextOf(e.model.Root()->children[1]), u"two");
    EXPECT_NE(dynamic_cast<Glyph::WrappableBox*>(e.model.Root()->children[0]), nullptr);

    e.Build(14, authoring::PlainTextRecord("a\n\n"));
    EXPECT_EQ(TextOf(e.model.Root()), u"a  ");
    e.Build(14, {'n', 'o', 'n', 'u', 'l'}); // ends with the record
    EXPECT_EQ(TextOf(e.model.Root()), u"nonul");
    e.Build(12, authoring::PlainTextRecord("x"));
    EXPECT_TRUE(e.model.Root()->children.empty());
}

TEST_F(MarkupTest, DamagedMarkupStopsWhereItCanNoLongerBeRead) {
    struct Case {
        const char* name;
        Bytes record;
        std::vector<std::string> rows;
    };
    const Bytes good = Entry({Paragraph().Text("ab"), Paragraph().Text("cd")});
    Bytes countTooLarge = good;
    countTooLarge[9] = 50;
    Bytes zeroLength = Entry(2, {0x80, 'a', 0, 0x02, 0x80, 'b', 0});
    // The entry's title follows the markup; without it the record ends there.
    auto untitled = [](std::uint16_t count, const Bytes& markup) {
        Bytes record = Entry(count, markup, "");
        record.pop_back();
        return record;
    };
    Bytes titleOutside = Entry(1, {0x15, 0x80, '5', 0});
    titleOutside[6] = 0x7F;
    const Case cases[] = {
        {"count too large", countTooLarge, {"ab", "cd"}},
        {"element of length 0", zeroLength, {"a"}},
        {"body without its terminator", untitled(1, {0x80, 'a', 'b'}), {"ab"}},
        {"shorter than the header", {0, 1, 2, 3, 4}, {}},
        {"element past the end", untitled(1, {0x70}), {}},
        {"picture index cut", untitled(1, {0xBF, 0x00}), {""}},
        {"hidden without its terminator", untitled(2, {0x80, 'a', 0, 0xBE, 'h'}), {"a"}},
    };
    for (const Case& c : cases) {
        e.Build(3, c.record);
        EXPECT_EQ(Rows(e.model), c.rows) << c.name;
    }
    e.Build(3, titleOutside);
    ASSERT_EQ(e.model.Links().size(), 1u);
    EXPECT_EQ(dynamic_cast<Glyph::PhoneLink&>(*e.model.Links()[0]).title, u"");
}

TEST_F(MarkupTest, BuildingStopsAtTheGlyphBudget) {
    ContentModel::Sources sources = e.Sources();
    sources.glyphBudget = 7;
    ContentModel model(sources);
    e.record = Entry({Paragraph().Text("a\n\n\n\n\n\nz")});
    model.Build(3, e.record.data(), std::uint32_t(e.record.size()));
    // Three rows with their flows, then a row without room for its flow.
    ASSERT_EQ(model.Root()->children.size(), 4u);
    EXPECT_TRUE(model.Root()->children[3]->children.empty());
    model.Root()->Layout(100);
    e.record = Entry({Paragraph().Text("plain"), Paragraph().Event().Text("linked characters")});
    model.Build(3, e.record.data(), std::uint32_t(e.record.size()));
    EXPECT_EQ(TextOf(model.Root()), u"plainlin"); // 4 boxes, then 3 linked characters
    EXPECT_EQ(model.Links()[0]->glyphs.size(), 3u);
}

TEST_F(MarkupTest, EveryTruncationAndByteDamageIsSurvived) {
    e.records[7] = {12, authoring::EncodeBmp(authoring::Image(3, 3))};
    const Bytes good =
        Entry({Paragraph().Center().Font(1).Text("Museum \xC3\xA9"), Paragraph().Phone("555-0100"),
               Paragraph().ContinueRow().Column(64).Color(1, 2, 3).Text("Open\nlate"),
               Paragraph().Hidden().Text("h"), Paragraph().Lookup(3).Picture(7)});
    for (std::size_t cut = 0; cut <= good.size(); ++cut) {
        e.Build(3, Bytes(good.begin(), good.begin() + std::ptrdiff_t(cut)));
        e.model.Root()->Layout(100);
    }
    for (std::size_t at = 0; at < good.size(); ++at)
        for (std::uint8_t value : {0x00, 0x0A, 0x10, 0x70, 0x7F, 0x80, 0xBE, 0xBF, 0xC0, 0xFF}) {
            Bytes damaged = good;
            damaged[at] = value;
            e.Build(3, damaged);
            e.model.Root()->Layout(100);
            plat::RECT rect;
            for (const auto& link : e.model.Links()) {
                if (link->GetGlyph(0)) {
                    EXPECT_TRUE(e.model.Root()->GetGlyphRect(link->GetGlyph(0), 2, 0, rect));
                }
            }
        }
}

} // namespace
