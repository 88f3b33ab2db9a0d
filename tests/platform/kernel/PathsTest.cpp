#include "platform/kernel/Paths.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace plat;
using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(Paths, DeviceFoldersComeFromTheEnvironment) {
    TempDir home;
    const std::string h = home.path().string();
    ScopedEnv envHome("HOME", h);
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", h + "/cfg");
    ScopedEnv dirs("XDG_CONFIG_DIRS", "/opt/xdg:/etc/xdg");
    ScopedEnv docs("QUILLORA_DOCUMENTS", std::nullopt);
    ScopedEnv media("QUILLORA_MEDIA_DIRS", "/m1::/m2");
    home.Write("cfg/user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

    EXPECT_EQ(paths::DeviceRoot(), home.path() / ".local/share/quillora/");
    EXPECT_EQ(paths::DocumentsFolder(), home.path() / "Papers");
    EXPECT_EQ(paths::UserRegistryFile(), home.path() / "cfg/quillora/registry.reg");
    EXPECT_EQ(paths::MachineRegistryFile(), std::filesystem::path("/opt/xdg/quillora/registry.reg"));
    EXPECT_EQ(paths::MediaFolders(), (std::vector<std::filesystem::path>{"/m1", "/m2"}));
}

TEST(Paths, RelativeXdgValuesAndEmptyOverridesCountAsUnset) {
    TempDir home;
    ScopedEnv envHome("HOME", home.path().string());
    ScopedEnv data("XDG_DATA_HOME", "relative/dir");
    ScopedEnv program("QUILLORA_PROGRAM_FILES", "");
    ScopedEnv docs("QUILLORA_DOCUMENTS", "");
    EXPECT_EQ(paths::DeviceRoot(), home.path() / ".local/share/quillora/");
    EXPECT_FALSE(paths::ProgramFilesFolder());
    EXPECT_FALSE(paths::DocumentsFolder());
}

TEST(Paths, ProgramFilesLieBesideTheExecutableAsInAnInstall) {
    ScopedEnv program("QUILLORA_PROGRAM_FILES", std::nullopt);
    // bin/ and share/quillora/ side by side, in the build tree as under a prefix.
    EXPECT_EQ(paths::ProgramFilesFolder(), paths::ExecutableFolder().parent_path() / "share" / "quillora");
    ScopedEnv set("QUILLORA_PROGRAM_FILES", "/opt/pf");
    EXPECT_EQ(paths::ProgramFilesFolder(), std::filesystem::path("/opt/pf"));
}

TEST(Paths, SharedDataFoldersFollowXdgDataDirs) {
    using Folders = std::vector<std::filesystem::path>;
    struct Case {
        std::optional<std::string> value;
        Folders folders;
    };
    const Case cases[] = {
        {std::nullopt, {"/usr/local/share/quillora", "/usr/share/quillora"}},
        {"", {"/usr/local/share/quillora", "/usr/share/quillora"}},
        {"/opt/a/:rel/b::/usr/share:/opt/a", {"/opt/a/quillora", "/usr/share/quillora"}},
    };
    for (const Case& c : cases) {
        ScopedEnv dirs("XDG_DATA_DIRS", c.value);
        EXPECT_EQ(paths::SharedDataFolders(), c.folders) << c.value.value_or("(unset)");
    }
}

TEST(Paths, AMissingRuntimeFolderFallsBackToAPrivateOne) {
    TempDir home;
    ScopedEnv envHome("HOME", home.path().string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (home.path() / "gone").string());
    const auto folder = paths::RuntimeFolder();
    EXPECT_NE(folder, home.path() / "gone");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
}
