#include "resources/Version.h"

#include "platform/kernel/Unicode.h"
#include "resources/ProjectVersion.h"

#include <gtest/gtest.h>

using namespace res;

TEST(Version, FixedVersionsAreOnePointSevenPointZeroPointSeven) {
    const auto& v = OwnVersionResource();
    EXPECT_EQ(v.fixed.fileVersionMS, 0x00010007u);
    EXPECT_EQ(v.fixed.fileVersionLS, 0x00000007u);
    EXPECT_EQ(v.fixed.productVersionMS, 0x00010007u);
    EXPECT_EQ(v.fixed.productVersionLS, 0x00000007u);
    EXPECT_EQ(v.language, 0x0409);
    EXPECT_EQ(v.codePage, 0x04B0);
}

TEST(Version, StringsAreFoundInTheOneBlockByTheQueryPath) {
    struct Case {
        std::u16string_view path;
        std::optional<std::u16string_view> value;
    };
    const Case cases[] = {
        {u"\\StringFileInfo\\040904b0\\ProductName", u"Kestrelon Quillora"},
        {u"\\StringFileInfo\\040904B0\\ProductVersion", u"1, 7, 0, 7"},
        {u"\\StringFileInfo\\040904b0\\FileVersion", u"1, 7, 0, 7"},
        {u"\\StringFileInfo\\040904b0\\InternalName", u"Quillora"},
        {u"\\StringFileInfo\\040904b0\\OriginalFilename", u"Quillora.EXE"},
        {u"\\StringFileInfo\\040904b0\\SpecialBuild", std::nullopt},
        {u"\\StringFileInfo\\040704b0\\ProductName", std::nullopt},
        {u"\\StringFileInfo\\040904b0", std::nullopt},
        {u"\\VarFileInfo\\Translation", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.path));
        EXPECT_EQ(QueryVersionString(c.path), c.value);
    }
    // Shown on the About screen: must be there and fit the 255-character copy.
    const auto copyright = FindVersionString(u"040904b0", u"LegalCopyright");
    ASSERT_TRUE(copyright);
    EXPECT_FALSE(copyright->empty());
    for (const auto& s : OwnVersionResource().strings)
        EXPECT_LE(s.value.size(), 255u);
}

TEST(Version, TheResourcesProductVersionIsTheProjectsVersion) {
    // The About screen shows the resource, --version and the packages the project's.
    std::string shown;
    for (char16_t c : FindVersionString(u"040904B0", u"ProductVersion").value_or(u""))
        if (c != u' ')
            shown += c == u',' ? '.' : char(c);
    EXPECT_EQ(shown, kProjectVersion);
    const auto& fixed = OwnVersionResource().fixed;
    EXPECT_EQ(fixed.productVersionMS, kProjectVersionParts[0] << 16 | kProjectVersionParts[1]);
    EXPECT_EQ(fixed.productVersionLS, kProjectVersionParts[2] << 16 | kProjectVersionParts[3]);
}
