#include "platform/kernel/Unicode.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(Utf8, StrictRejectsMalformedAndLenientReplacesIt) {
    struct Case {
        std::string bytes;
        bool valid;
        std::u16string lenient;
    };
    const Case cases[] = {
        {"abc", true, u"abc"},
        {"\xC3\xA9t\xC3\xA9", true, u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", true, u"\u20AC"},
        {"\xF0\x9F\x98\x80", true, u"\U0001F600"},
        {"\x80x", false, u"\uFFFDx"},         // orphan continuation
        {"\xC0\xAF", false, u"\uFFFD\uFFFD"}, // overlong form: lead refused, tail orphan
        {"\xE0\x80\xAF", false, u"\uFFFD"},   // overlong three-byte form
        {"\xED\xA0\x80", false, u"\uFFFD"},   // surrogate
        {"\xF8\x88\x80\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}, // five-byte form
        {"\xE2\x82", false, u"\uFFFD"},                                     // cut off at the end
        {"\xE2\x82z", false, u"\uFFFDz"},                                   // cut off by another character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Utf8ToUtf16Strict(c.bytes).has_value(), c.valid);
        EXPECT_EQ(Utf8ToUtf16Lenient(c.bytes), c.lenient);
    }
}

TEST(Utf8, RoundTripsThroughUtf16) {
    const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToUtf8(*Utf8ToUtf16Strict(text)), text);
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

TEST(DatabaseText, ValidUtf8IsUtf8AnythingElseWindows1252) {
    EXPECT_EQ(DatabaseText("caf\xC3\xA9 \xE2\x82\xAC"), u"caf\u00E9 \u20AC");
    EXPECT_EQ(DatabaseText("caf\xE9 \x80"), u"caf\u00E9 \u20AC");
    EXPECT_EQ(DatabaseText("\xC3\xA9\xE9"), u"\u00C3\u00A9\u00E9"); // one bad byte: all of it
    EXPECT_EQ(DatabaseText(""), u"");
    EXPECT_TRUE(IsValidUtf8("\xE4\xB8\xAD"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
}

TEST(Ansi, UsesWindows1252) {
    EXPECT_EQ(AnsiToUtf16("\x80\xE9\x81"), u"\u20AC\u00E9\u0081");
    EXPECT_EQ(Utf16ToAnsi(u"\u20AC\u00E9\u4E00"), "\x80\xE9?");
}

TEST(Text, EqualsIgnoreCaseFoldsAsciiAndLatin1) {
    EXPECT_TRUE(EqualsIgnoreCase(u"Quillora.SPV.exe", u"quillora.spv.EXE"));
    EXPECT_TRUE(EqualsIgnoreCase(u"\u00E9", u"\u00C9"));
    EXPECT_FALSE(EqualsIgnoreCase(u"HL_", u"HL"));
}

TEST(Format, FollowsTheWideConventions) {
    EXPECT_EQ(FormatText(u"%s v(%u.%02u)", std::u16string(u"Guide"), 123u / 100, 123u % 100),
              u"Guide v(1.23)");
    EXPECT_EQ(FormatText(u"%s v(%u.%02u)", u"G", 0u, 5u), u"G v(0.05)");
    EXPECT_EQ(FormatText(u"Unlisted error message.  Error Code: (0x%04x)", 5u),
              u"Unlisted error message.  Error Code: (0x0005)");
    EXPECT_EQ(FormatText(u"(0x%04x)", 0x1234abu), u"(0x1234ab)");
    EXPECT_EQ(FormatText(u"(0x%d)", -5), u"(0x-5)");
    EXPECT_EQ(FormatText(u"%s\n%s", u"a", u"b"), u"a\nb");
    EXPECT_EQ(FormatText(u"100%% %d", 7), u"100% 7");
    EXPECT_EQ(FormatText(u"[%5d|%-3s|%03d]", 42, u"x", -4), u"[   42|x  |-04]");
    EXPECT_EQ(FormatText(u"%s and %s", u"one"), u"one and ");
}
