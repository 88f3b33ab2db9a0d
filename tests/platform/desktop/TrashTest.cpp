#include "platform/desktop/Trash.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrashSandbox.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

using testing_support::TempDir;
using testing_support::TrashedCopyOf;

std::u16string Wide(const std::filesystem::path& p) {
    return plat::Utf8ToUtf16Lenient(p.string());
}

TEST(TrashTest, AFileGoesToTheTrashWhereItCanBeRestored) {
    testing_support::UseTrashSandbox();
    TempDir dir;
    const auto file = dir.Write("Kestrelon/HL_Alpha.PDB", "alpha");
    // Spelt in another letter case, as the device's paths may be.
    ASSERT_TRUE(plat::MoveFileToTrashW(Wide(dir.path() / "kestrelon" / "hl_alpha.pdb")));
    EXPECT_FALSE(std::filesystem::exists(file));
    const auto copy = TrashedCopyOf(file);
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::filesystem::file_size(*copy), 5u);
}

TEST(TrashTest, WhatCannotBeTrashedSaysWhy) {
    testing_support::UseTrashSandbox();
    TempDir dir;
    const auto folder = dir.path() / "folder";
    std::filesystem::create_directories(folder);
    const struct {
        std::filesystem::path path;
        plat::DWORD error;
    } cases[] = {{dir.path() / "missing.PDB", plat::ERROR_FILE_NOT_FOUND}, {folder, plat::DWORD(EISDIR)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        plat::SetLastError(0);
        EXPECT_FALSE(plat::MoveFileToTrashW(Wide(c.path)));
        EXPECT_EQ(plat::GetLastError(), c.error);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(plat::MoveFileToTrashW(u""));
}

TEST(TrashTest, AFileInAFolderTheUserCannotChangeStays) {
    testing_support::UseTrashSandbox();
    TempDir dir;
    const auto file = dir.Write("share/HL_Sample.PDB", "sample");
    testing_support::LockedFolder locked(dir.path() / "share");
    if (!locked.Usable())
        GTEST_SKIP() << "this user can change every folder here";
    plat::SetLastError(0);
    EXPECT_FALSE(plat::MoveFileToTrashW(Wide(file)));
    EXPECT_TRUE(plat::GetLastError() == plat::DWORD(EACCES) || plat::GetLastError() == plat::DWORD(EPERM))
        << plat::GetLastError();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(TrashedCopyOf(file));
}

} // namespace
