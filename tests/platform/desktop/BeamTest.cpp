#include "platform/desktop/Beam.h"

#include "platform/desktop/Launcher.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// A folder of fake senders that PATH names alone.
class BeamTest : public ::testing::Test {
protected:
    BeamTest() : path("PATH", (dir.path() / "bin").string()) {
        std::filesystem::create_directories(dir.path() / "bin");
    }
    void Sender(const std::string& name, const std::string& body) {
        const auto file = dir.Write("bin/" + name, "#!/bin/sh\n" + body);
        chmod(file.c_str(), 0755);
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(dir.path() / relative);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir dir;
    ScopedEnv path;
};

TEST_F(BeamTest, NoSenderReachesNoDevice) {
    EXPECT_EQ(plat::FindBeamSender(), plat::BeamSender::None);
    EXPECT_FALSE(plat::FindBeamTarget());
    // A sender that is not executable is not installed.
    dir.Write("bin/kdeconnect-cli", "#!/bin/sh\necho abc\n");
    EXPECT_EQ(plat::FindBeamSender(), plat::BeamSender::None);
}

TEST_F(BeamTest, KdeConnectGivesItsFirstAvailableDevice) {
    const struct {
        std::string body;
        std::optional<std::string> device;
    } cases[] = {
        {"exit 0\n", std::nullopt},
        {"echo abc_123\nexit 1\n", std::nullopt},                             // it failed
        {"printf '\\n  \\n-rf\\na b\\nabc_123\\r\\nsecond\\n'\n", "abc_123"}, // no option, no blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Sender("kdeconnect-cli", "[ \"$*\" = '--list-available --id-only' ] || exit 3\n" + c.body);
        Sender("bluetooth-sendto", "exit 0\n"); // KDE Connect comes first
        EXPECT_EQ(plat::FindBeamSender(), plat::BeamSender::KdeConnect);
        const auto target = plat::FindBeamTarget();
        EXPECT_EQ(target ? std::optional(target->device) : std::nullopt, c.device);
    }
}

TEST_F(BeamTest, BluetoothFindsItsDeviceItself) {
    Sender("bluetooth-sendto", "exit 0\n");
    const auto target = plat::FindBeamTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->sender, plat::BeamSender::Bluetooth);
    EXPECT_EQ(target->device, "");
}

TEST_F(BeamTest, TheSenderGetsThePathAsOneArgument) {
    std::vector<std::vector<std::string>> launched;
    auto previous = plat::SetLaunchFunction([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return 0;
    });
    const std::string file = "/media/card one/Palm/HL_$(id) guide.PDB";
    EXPECT_EQ(plat::BeamFileTo({plat::BeamSender::KdeConnect, "abc_123"}, file), 0);
    EXPECT_EQ(plat::BeamFileTo({plat::BeamSender::Bluetooth, ""}, file), 0);
    EXPECT_EQ(plat::BeamFileTo({plat::BeamSender::KdeConnect, "-x"}, file), int(plat::ERROR_LAUNCH_REFUSED));
    EXPECT_EQ(plat::BeamFileTo({plat::BeamSender::Bluetooth, ""}, "--help"), int(plat::ERROR_LAUNCH_REFUSED));
    EXPECT_EQ(plat::BeamFileTo({plat::BeamSender::None, ""}, file), int(plat::ERROR_LAUNCH_REFUSED));
    plat::SetLaunchFunction(std::move(previous));
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0],
              (std::vector<std::string>{"kdeconnect-cli", "--device", "abc_123", "--share", file}));
    EXPECT_EQ(launched[1], (std::vector<std::string>{"bluetooth-sendto", file}));

    // Started for real: the fake sender writes down what it was given.
    const std::string out = (dir.path() / "args.txt").string();
    Sender("kdeconnect-cli", "for a in \"$@\"; do echo \"[$a]\"; done > '" + out + ".tmp'\n/bin/mv '" + out +
                                 ".tmp' '" + out + "'\n");
    ASSERT_EQ(plat::BeamFileTo({plat::BeamSender::KdeConnect, "abc_123"}, file), 0);
    std::string text;
    for (int i = 0; i < 1000 && text.empty(); ++i) {
        text = Read("args.txt");
        if (text.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(text, "[--device]\n[abc_123]\n[--share]\n[" + file + "]\n");
}

} // namespace
