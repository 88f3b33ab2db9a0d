#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/kernel/Paths.h"
#include "tests/support/TempDir.h"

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
    home.Write("cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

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
