#include "resources/StringTable.h"

#include "platform/kernel/Unicode.h"

#include <gtest/gtest.h>

using res::LoadString;

TEST(StringTable, HoldsTheQuotedTextsUnderTheirIds) {
    struct Case {
        plat::UINT id;
        std::u16string_view text;
    };
    const Case cases[] = {
        {5, u"Quillora"},
        {7, u"Kestrelon\u00AE"},
        {27, u"Please choose here"},
        {32776, u"SKIP"},
        {32793, u"\"%s\"\ncould not be deleted!\n\nIf this is on a card, please check the protection tab."},
        {32795, u"\"%s\"\nwas successfully removed."},
        {32799, u"\"%s\"\nwill be removed!"},
        {32804, u" Cross Reference"},
        {32815, u"Searching..."},
        {32817, u"The system has return a TAPI error.\nerror = (0x%d)"},
        {32818, u"Would you like to call:\n%s\n%s"},
        {32819, u"Go OnLine to:\n%s"},
        {32820, u"Would you like to send an email to:\n'%s'"},
        {32823, u"Cannot open database."},
        {32831, u"Demo Database"},
        {32835, u"Search (max items returned)"},
        {32837, u"Done"},
        {32838, u"Done"},
        {32839, u"More..."},
        {32842, u"Exit disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadString(c.id), c.text);
    }
    EXPECT_TRUE(LoadString(0).empty());
    EXPECT_TRUE(LoadString(8).empty());
    EXPECT_TRUE(LoadString(99999).empty());
}

// Texts whose opening the program fixes and whose rest is ours: the fixed
// sentence, a blank line, then our sentence.
TEST(StringTable, OurSentencesFollowTheFixedOnesAfterABlankLine) {
    struct Case {
        plat::UINT id;
        std::u16string_view start;
    };
    const Case cases[] = {
        {20, u"No databases loaded.\n\n"},
        {32821, u"This version of the database will not run correctly on this version of the Quillora.\n\n"},
        {32822, u"This product requires an updated version of the Quillora.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto text = LoadString(c.id);
        ASSERT_TRUE(text.starts_with(c.start));
        EXPECT_GT(text.size(), c.start.size() + 10);
        EXPECT_EQ(text.find(u'\n', c.start.size()), std::u16string_view::npos);
    }
    // The legal terms: several paragraphs.
    const auto legal = LoadString(22);
    std::size_t paragraphs = 1;
    for (std::size_t at = 0; (at = legal.find(u"\n\n", at)) != std::u16string_view::npos; at += 2)
        ++paragraphs;
    EXPECT_GE(paragraphs, 4u);
}

// Every format in the table fills with the arguments the program gives it.
TEST(StringTable, FormatsFillAsTheCallersUseThem) {
    EXPECT_EQ(plat::FormatText(LoadString(32818), u"Harbour Cafe", u"555-0100"),
              u"Would you like to call:\nHarbour Cafe\n555-0100");
    EXPECT_EQ(plat::FormatText(LoadString(32817), -5),
              u"The system has return a TAPI error.\nerror = (0x-5)");
    EXPECT_EQ(plat::FormatText(LoadString(32799), u"Guide"), u"\"Guide\"\nwill be removed!");
}
