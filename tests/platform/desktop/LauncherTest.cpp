#include "platform/desktop/Launcher.h"

#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

struct AddressCase {
    std::u16string address;
    std::string handedOn; // empty: refused
};

TEST(LauncherTest, AddressesAreCheckedBeforeLaunch) {
    const AddressCase cases[] = {
        {u"http://harbourton.example/ferry", "http://harbourton.example/ferry"},
        {u"HTTPS://Example.org", "HTTPS://Example.org"},
        {u"mailto:info@harbourton.example", "mailto:info@harbourton.example"},
        {u"mailto:a@b.example?attach=/etc/passwd&subject=x", "mailto:a@b.example"},
        {u"tel:(555) 010-0199 . 2", "tel:(555) 010-0199 . 2"},
        {u"tel:", "tel:"},
        {u"file:///etc/passwd", ""},
        {u"javascript:alert(1)", ""},
        {u"/usr/bin/xterm", ""},
        {u"--help", ""},
        {u"http://-evil", ""},
        {u"mailto:--attach=x", ""},
        {u"http://a.example/\nb", ""},
        {u"http://caf\u00e9.example", "http://caf\xc3\xa9.example"},
        // Characters that hide or reorder what the confirmation showed.
        {u"http://a.example/\u0085b", ""},
        {u"http://a.example/\u009Bb", ""},
        {u"http://a.example/\u2028", ""},
        {u"http://a.example/\u2029", ""},
        {u"http://moc.\u202Eexample", ""},
        {u"http://a\u202A.example", ""},
        {u"http://a\u2066.example", ""},
        {u"mailto:a@b.example\u2069", ""},
        {u"tel:555\u202D0100", ""},
        {u"http://a\u00A0b\u202F.example", "http://a\xc2\xa0"
                                           "b\xe2\x80\xaf.example"},
        // The mailbox ends where its fields begin, however they are written.
        {u"mailto:a@b.example&attach=/etc/passwd", "mailto:a@b.example"},
        {u"MAILTO:a@b.example%3Fattach=x", "MAILTO:a@b.example"},
        {u"mailto:a@b.example%3fattach=x", "mailto:a@b.example"},
        {u"mailto:a@b.example%26cc=x", "mailto:a@b.example"},
        {u"mailto:a%40b.example%2", "mailto:a%40b.example%2"},
        {u"http://a.example/?x=1&y=2", "http://a.example/?x=1&y=2"},
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(plat::CheckAddress(c.address), c.handedOn) << plat::Utf16ToUtf8(c.address);
}

TEST(LauncherTest, OpenAddressHandsOneArgumentToTheOpener) {
    std::vector<std::vector<std::string>> launched;
    auto previous = plat::SetLaunchFunction([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return 0;
    });
    EXPECT_EQ(plat::OpenAddress(u"http://$(touch x); rm -rf ~"), 0);
    EXPECT_EQ(plat::OpenAddress(u"ftp://x"), int(plat::ERROR_LAUNCH_REFUSED));
    plat::SetLaunchFunction(previous);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "http://$(touch x); rm -rf ~"}));
}

TEST(LauncherTest, LaunchFailureCodeIsReported) {
    auto previous = plat::SetLaunchFunction([](const std::vector<std::string>&) { return 2; });
    EXPECT_EQ(plat::OpenAddress(u"tel:5550100"), 2);
    plat::SetLaunchFunction(previous);
    EXPECT_EQ(plat::SpawnDetached({"quillora-no-such-program-anywhere"}), ENOENT);
    EXPECT_EQ(plat::SpawnDetached({}), EINVAL);
}

std::string ReadWhenComplete(const std::filesystem::path& path) {
    // The child is detached; its output is complete once the marker line is there.
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("END\n") != std::string::npos)
            return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST(LauncherTest, SpawnedProgramGetsArgumentsVerbatimAndNoLoaderVariables) {
    TempDir dir;
    const auto out = dir.path() / "out.txt";
    // The descriptors are read before the script's own redirections.
    const std::string tmp = "\"" + out.string() + ".tmp\"";
    const auto script =
        dir.Write("record.sh",
                  "#!/bin/sh\nfds=\"$(for f in 0 1 2; do echo \"FD$f[$(readlink /proc/$$/fd/$f)]\"; done)\"\n"
                  "for a in \"$@\"; do echo \"ARG[$a]\"; done > " +
                      tmp + "\nenv >> " + tmp + "\necho \"$fds\" >> " + tmp + "\necho END >> " + tmp +
                      "\nmv " + tmp + " \"" + out.string() + "\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    ScopedEnv preload("LD_PRELOAD", std::string("/nonexistent/libinject.so"));
    ScopedEnv libraryPath("LD_LIBRARY_PATH", std::string("/nonexistent"));
    ScopedEnv kept("QUILLORA_LAUNCH_PROBE", std::string("kept"));

    ASSERT_EQ(plat::SpawnDetached({script.string(), "a b", "$(id)", "-x"}), 0);
    const std::string text = ReadWhenComplete(out);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("ARG[a b]\nARG[$(id)]\nARG[-x]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("QUILLORA_LAUNCH_PROBE=kept"), std::string::npos);
    EXPECT_EQ(text.find("LD_PRELOAD"), std::string::npos);
    EXPECT_EQ(text.find("LD_LIBRARY_PATH"), std::string::npos);
    // Nothing of the desktop's chatter reaches the program's streams.
    EXPECT_NE(text.find("FD0[/dev/null]\nFD1[/dev/null]\nFD2[/dev/null]\n"), std::string::npos) << text;
}

} // namespace

namespace {

TEST(LauncherTest, RunForOutputCollectsWhatTheProgramWritesAndItsStatus) {
    TempDir dir;
    auto script = [&](const std::string& name, const std::string& body) {
        const auto file = dir.Write(name, "#!/bin/sh\n" + body);
        EXPECT_EQ(chmod(file.c_str(), 0700), 0);
        return file.string();
    };
    const struct {
        std::string body;
        int status;
        std::string output;
    } cases[] = {
        {"echo one; echo two\n", 0, "one\ntwo\n"},
        {"echo partial; exit 3\n", 3, "partial\n"},
        {"head -c 100000 /dev/zero | tr '\\0' x\n", 0, std::string(1000, 'x')}, // cut at the limit
        // What it leaves running keeps the pipe open; its end is enough.
        {"(sleep 30 > /dev/null &) ; sleep 30 & echo quick; exit 0\n", 0, "quick\n"},
        {"kill -9 $$\n", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::string output = "stale";
        EXPECT_EQ(plat::RunForOutput({script("run.sh", c.body)}, std::chrono::seconds(20), output, 1000),
                  c.status);
        EXPECT_EQ(output, c.output);
    }
    std::string output;
    EXPECT_EQ(plat::RunForOutput({"quillora-no-such-program-anywhere"}, std::chrono::seconds(5), output), -1);
    // One that does not end in time is ended.
    EXPECT_EQ(plat::RunForOutput({script("slow.sh", "echo started; exec sleep 60\n")},
                                 std::chrono::milliseconds(300), output),
              -1);
    EXPECT_EQ(output, "started\n");
}

} // namespace
