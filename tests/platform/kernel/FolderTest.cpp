#include "platform/kernel/Folder.h"

#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <map>

using namespace plat;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

std::map<std::string, DWORD> List(const std::string& pattern) {
    std::map<std::string, DWORD> entries;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(Utf8ToUtf16Lenient(pattern), &data);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do
        entries[Utf16ToUtf8(data.cFileName)] = data.dwFileAttributes;
    while (FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));
    return entries;
}

} // namespace

TEST(Folder, ListsNamesAndAttributesAndMarksStorageCards) {
    TempDir dir;
    const std::string base = dir.path().string();
    dir.Write("root/HL_a.PDB", std::string("a"));
    dir.Write("root/notes.txt", std::string("n"));
    dir.Write("root/Sub/x", std::string("x"));
    std::filesystem::create_directory_symlink(dir.path() / "root/Sub", dir.path() / "root/link");
    std::filesystem::create_symlink(dir.path() / "root/none", dir.path() / "root/broken");
    dir.Write("media/Card/x", std::string("x"));
    dir.Write("media/loose", std::string("x"));
    ScopedEnv media("QUILLORA_MEDIA_DIRS", base + "/media");

    const std::map<std::string, DWORD> all = {
        {"HL_a.PDB", 0x80}, {"notes.txt", 0x80}, {"Sub", 0x10}, {"link", 0x10}, {"broken", 0x80}};
    EXPECT_EQ(List(base + "/root/*"), all);
    EXPECT_EQ(List(base + "/ROOT/hl_*.pdb"), (std::map<std::string, DWORD>{{"HL_a.PDB", 0x80}}));
    EXPECT_EQ(List(base + "/media/*"), (std::map<std::string, DWORD>{{"Card", 0x110}, {"loose", 0x80}}));
    EXPECT_EQ(List(base + "/media/Card/*"), (std::map<std::string, DWORD>{{"x", 0x80}}));

    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(Utf8ToUtf16Lenient(base + "/missing/*"), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(Utf8ToUtf16Lenient(base + "/root/*.none"), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(Utf8ToUtf16Lenient(base + "/root/notes.txt/*"), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ENOTDIR));
}

TEST(Folder, PatternsMatchWithoutRegardToCase) {
    const struct {
        const char16_t* name;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"HL_a.PDB", u"*", true},
        {u"HL_a.PDB", u"hl_*.pdb", true},
        {u"HL_a.PDB.bak", u"hl_*.pdb", false},
        {u"abc", u"a?c", true},
        {u"ac", u"a?c", false},
        {u"aXbXc", u"a*b*c", true},
        {u"abcabd", u"*abd", true},
        {u"", u"*", true},
        {u"x", u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match)
            << Utf16ToUtf8(c.name) << " " << Utf16ToUtf8(c.pattern);
}

TEST(Folder, ResolvesEachComponentWithoutRegardToCase) {
    TempDir dir;
    const std::string base = dir.path().string();
    dir.Write("Palm/Programs/x", std::string("x"));
    dir.Write("palm/Launcher/HL_a.PDB", std::string("x"));
    const struct {
        std::string asked;
        std::optional<std::string> found;
    } cases[] = {
        {"/PALM/launcher/hl_a.pdb", "/palm/Launcher/HL_a.PDB"}, // the second spelling holds it
        {"/PALM/PROGRAMS/", "/Palm/Programs/"},
        {"/Palm/Programs/x", "/Palm/Programs/x"},
        {"/palm/nothing", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = ResolvePathIgnoringCase(base + c.asked);
        EXPECT_EQ(found, c.found ? std::optional(base + *c.found) : std::nullopt) << c.asked;
    }
    const auto a = GetFileIdentity(Utf8ToUtf16Lenient(base + "/PALM/LAUNCHER"));
    const auto b = GetFileIdentity(Utf8ToUtf16Lenient(base + "/palm/Launcher/"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(GetFileIdentity(Utf8ToUtf16Lenient(base + "/none")));
}
