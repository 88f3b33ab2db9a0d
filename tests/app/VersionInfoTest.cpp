// The version information of the program's own executable as the About
// screen reads it.
#include "app/VersionInfo.h"

#include "platform/kernel/Paths.h"
#include "platform/kernel/Unicode.h"
#include "resources/Version.h"

#include <gtest/gtest.h>

namespace {

CVersionInfo EnglishUnicode() {
    return CVersionInfo(1200, 1033);
}

TEST(VersionInfo, TheProgramsOwnResourceGivesItsTwelveStrings) {
    CVersionRes record;
    ASSERT_TRUE(EnglishUnicode().Read(record, std::nullopt));
    EXPECT_EQ(record.fileName, plat::Utf8ToUtf16Lenient(plat::paths::ExecutablePath().string()));
    EXPECT_EQ(record.fileVersion, (std::array<std::uint16_t, 4>{1, 7, 0, 7}));
    EXPECT_EQ(record.productVersion, (std::array<std::uint16_t, 4>{1, 7, 0, 7}));
    EXPECT_EQ(record.String(CVersionRes::ProductName), u"Kestrelon Quillora");
    EXPECT_EQ(record.String(CVersionRes::ProductVersion), u"1, 7, 0, 7");
    EXPECT_EQ(record.String(CVersionRes::FileVersion), u"1, 7, 0, 7");
    EXPECT_EQ(record.String(CVersionRes::InternalName), u"Quillora");
    EXPECT_EQ(record.String(CVersionRes::OriginalFilename), u"Quillora.EXE");
    for (const auto n : {CVersionRes::CompanyName, CVersionRes::FileDescription, CVersionRes::LegalCopyright,
                         CVersionRes::Comments, CVersionRes::LegalTrademarks})
        EXPECT_FALSE(record.String(n).empty()) << plat::Utf16ToUtf8(CVersionRes::kNames[n]);
    EXPECT_TRUE(record.String(CVersionRes::PrivateBuild).empty());
    EXPECT_TRUE(record.String(CVersionRes::SpecialBuild).empty());

    // White space around the name is no name; only the executable has a resource.
    CVersionRes again;
    EXPECT_TRUE(EnglishUnicode().Read(again, u"  \t"));
    EXPECT_EQ(again.strings, record.strings);
    CVersionRes other;
    EXPECT_FALSE(EnglishUnicode().Read(other, u"/usr/bin/env"));
    EXPECT_TRUE(other.IsEmpty());
    // Another language finds no strings but the numbers.
    CVersionRes german;
    ASSERT_TRUE(CVersionInfo(1200, 1031).Read(german, std::nullopt));
    EXPECT_EQ(german.String(CVersionRes::ProductName), u"");
    EXPECT_EQ(german.fileVersion, record.fileVersion);
}

TEST(VersionInfo, LongValuesAreCutAndRecordsClearAndCopy) {
    const std::u16string longName(300, u'x');
    const res::VersionString strings[] = {{u"ProductName", longName}, {u"Comments", u"short"}};
    res::VersionResource resource;
    resource.fixed = {0x00020003, 0x00040005, 0x00060007, 0x00080009};
    resource.block = u"040904B0";
    resource.strings = strings;
    CVersionRes record;
    ASSERT_TRUE(EnglishUnicode().Read(record, u"other.exe", resource));
    EXPECT_EQ(record.String(CVersionRes::ProductName), longName.substr(0, 255));
    EXPECT_EQ(record.String(CVersionRes::Comments), u"short");
    EXPECT_EQ(record.String(CVersionRes::InternalName), u"");
    EXPECT_EQ(record.fileVersion, (std::array<std::uint16_t, 4>{2, 3, 4, 5}));
    EXPECT_EQ(record.productVersion, (std::array<std::uint16_t, 4>{6, 7, 8, 9}));

    CVersionRes copy;
    EXPECT_TRUE(copy.IsEmpty());
    copy.Assign(record);
    EXPECT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.strings, record.strings);
    EXPECT_EQ(copy.fileName, u"other.exe");
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
}

} // namespace
