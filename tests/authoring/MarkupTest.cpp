#include "authoring/Markup.h"

#include <gtest/gtest.h>

namespace {

using authoring::Bytes;
using authoring::Markup;
using authoring::Paragraph;

TEST(Markup, WorkedExampleGivesTheExactBytes) {
    Markup m;
    m.Add(Paragraph().Center().Font(1).Text("Museum"));
    m.Add(Paragraph().Phone("555-0100"));
    m.Add(Paragraph().ContinueRow().Column(64).Text("Open"));
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(m.Bytes(),
              (Bytes{0x14, 0x81, 'M', 'u', 's', 'e',  'u',  'm',  0x00, 0x15, 0x80, '5', '5', '5',
                     '-',  '0',  '1', '0', '0', 0x00, 0x22, 0x40, 0xC0, 'O',  'p',  'e', 'n', 0x00}));
}

TEST(Markup, EachElementIsWrittenWithItsTagLengthAndOperands) {
    struct Case {
        const char* name;
        Paragraph paragraph;
        Bytes expected;
    };
    const Case cases[] = {
        {"right", Paragraph().Right(), {0x13, 0x80, 0}},
        {"centre", Paragraph().Center(), {0x14, 0x80, 0}},
        {"column", Paragraph().Column(200), {0x22, 200, 0x80, 0}},
        {"colour", Paragraph().Color(0x10, 0x20, 0x30), {0x49, 0x10, 0x20, 0x30, 0x80, 0}},
        {"event", Paragraph().Event().Text("x"), {0x18, 0x80, 'x', 0}},
        {"lookup", Paragraph().Lookup(0x1234), {0x4A, 0, 0x12, 0x34, 0x80, 0}},
        {"lookup kind 1",
         Paragraph().RecordLink(authoring::RecordLinkKind::LookupToo, 7),
         {0x4A, 1, 0, 7, 0x80, 0}},
        {"record", Paragraph().JumpRecord(300), {0x4A, 2, 0x01, 0x2C, 0x80, 0}},
        {"category", Paragraph().JumpCategory(5), {0x4A, 3, 0, 5, 0x80, 0}},
        {"web", Paragraph().Web("a.example"), {0x16, 0x80, 'a', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', 0}},
        {"email", Paragraph().Email("a@b"), {0x17, 0x80, 'a', '@', 'b', 0}},
        {"raw element", Paragraph().Element(0x3B, {1, 2}), {0x3B, 1, 2, 0x80, 0}},
        {"body link goes last",
         Paragraph().Phone("1").Color(0, 0xFF, 0),
         {0x49, 0, 0xFF, 0, 0x15, 0x80, '1', 0}},
        {"elements keep their order",
         Paragraph().Column(8).Right().Lookup(2),
         {0x22, 8, 0x13, 0x4A, 0, 0, 2, 0x80, 0}},
        {"empty paragraph", Paragraph(), {0x80, 0}},
        {"continued row, font 5", Paragraph().ContinueRow().Font(5), {0xC5, 0}},
        {"font above 61 is written as 61", Paragraph().Font(70), {0xBD, 0}},
        {"line breaks",
         Paragraph().Text("A").LineBreak().LineBreak().Text("B"),
         {0x80, 'A', 0x0A, 0x0A, 'B', 0}},
        {"NUL dropped from text", Paragraph().Text(std::string("a\0b", 3)), {0x80, 'a', 'b', 0}},
        {"UTF-8 passes through",
         Paragraph().Text("\xC3\xA9\xE2\x82\xAC"),
         {0x80, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0}},
        {"hidden", Paragraph().Hidden().Text("key"), {0xBE, 'k', 'e', 'y', 0}},
        {"picture: two index bytes, no terminator", Paragraph().Picture(7), {0xBF, 0, 7}},
        {"picture ignores text and keeps its link",
         Paragraph().JumpRecord(9).Picture(0x0102).Text("x"),
         {0x4A, 2, 0, 9, 0xBF, 1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.paragraph.Bytes(), c.expected) << c.name;
}

TEST(Markup, ParagraphsFollowEachOtherDirectly) {
    Markup m;
    m.Add(Paragraph().Picture(7)).Add(Paragraph().Hidden()).Add(Paragraph().ContinueRow().Text("x"));
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(m.Bytes(), (Bytes{0xBF, 0, 7, 0xBE, 0, 0xC0, 'x', 0}));
}

} // namespace
