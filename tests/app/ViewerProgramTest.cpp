// The built viewer's command line without a desktop: help, version, usage
// errors, the refusal of drivers that show nothing, and a FILE opened in a
// headless run (outside the scanned folders, no database, missing).
#include "tests/app/ViewerProgram.h"

#include "resources/ProjectVersion.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using testing_support::ProgramRun;
using viewertest::ViewerHome;

namespace {

constexpr const char* kNoDisplay =
    "quillora: cannot open a display (set DISPLAY or WAYLAND_DISPLAY, or use --headless)\n";

} // namespace

TEST(ViewerProgram, HelpVersionAndUsageErrors) {
    ViewerHome home;
    const ProgramRun version = home.Viewer({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("quillora ") + res::kProjectVersion + "\n");
    const ProgramRun help = home.Viewer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"--screen", "--headless", "--version", "FILE", "F11"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--screen", "big"}, std::vector<std::string>{"--frobnicate"},
          std::vector<std::string>{"a.pdb", "b.pdb"}}) {
        const ProgramRun run = home.Viewer(bad);
        EXPECT_EQ(run.exitCode, 2) << bad[0];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
    }
}

TEST(ViewerProgram, RefusesDriversThatShowNothingAndHoldsNoLock) {
    ViewerHome home;
    struct Case {
        const char* what;
        std::map<std::string, std::optional<std::string>> env;
    };
    const Case cases[] = {
        {"no desktop named", {}},
        {"a dead display", {{"DISPLAY", ":4242"}}},
        {"the off-screen driver", {{"SDL_VIDEODRIVER", "offscreen"}}},
        {"the dummy driver", {{"SDL_VIDEODRIVER", "dummy"}}},
    };
    for (const Case& c : cases) {
        testing_support::ProgramOptions options = home.options;
        for (const auto& [name, value] : c.env)
            options.env[name] = value;
        const ProgramRun run = home.Viewer({}, &options);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.err, kNoDisplay) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(home.dir.path() / "run/quillora-HLQuillora.sock"));
    // Nothing was left holding the lock: the next copy starts.
    const ProgramRun headless = home.Viewer({"--headless"});
    EXPECT_EQ(headless.exitCode, 0) << headless.err;
}

// An X server's local socket that takes connections and closes them at once:
// a desktop that listens but will not have the window.
class RefusingDesktop {
public:
    RefusingDesktop() {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (number = 4300 + int(::getpid() % 500); number < 6000; ++number) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract
            const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
                break;
        }
        ::listen(fd, 8);
        server = std::thread([this] {
            while (!stopping) {
                const int client = ::accept(fd, nullptr, nullptr);
                if (client >= 0)
                    ::close(client);
            }
        });
    }
    ~RefusingDesktop() {
        stopping = true;
        ::shutdown(fd, SHUT_RDWR);
        server.join();
        ::close(fd);
    }
    std::string Display() const { return ":" + std::to_string(number); }

private:
    int fd = -1;
    int number = 0;
    std::atomic<bool> stopping{false};
    std::thread server;
};

TEST(ViewerProgram, ADesktopThatListensButRefusesTheWindowEndsWithStatusOneAndFreesTheLock) {
    ViewerHome home;
    RefusingDesktop desktop;
    testing_support::ProgramOptions options = home.options;
    options.env["DISPLAY"] = desktop.Display();
    options.env["WAYLAND_DISPLAY"] = std::nullopt;
    const ProgramRun run = home.Viewer({}, &options);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("quillora: cannot open a display"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    const ProgramRun headless = home.Viewer({"--headless"});
    EXPECT_EQ(headless.exitCode, 0) << headless.err;
}

TEST(ViewerProgram, AFileOutsideTheScannedFoldersOpensAndBecomesLastDb) {
    ViewerHome home;
    const std::string guide = home.Database("downloads/HL_Trip.PDB", "HL_Trip");
    const ProgramRun run = home.Viewer({"--headless", guide});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(home.Registry().find("\"LastDB\"=\"" + ViewerHome::RegText(guide) + "\""), std::string::npos)
        << home.Registry();
}

TEST(ViewerProgram, AFileThatIsNoDatabaseOrMissingGetsTheOpenFailureAndTheProgramGoesOn) {
    ViewerHome home;
    const std::string text = (home.dir.path() / "notes.txt").string();
    home.dir.Write("notes.txt", std::string(300, 't'));
    for (const std::string& file : {text, (home.dir.path() / "HL_Gone.PDB").string()}) {
        const ProgramRun run = home.Viewer({"--headless", file});
        EXPECT_EQ(run.exitCode, 0) << file;
        // A headless run prints its message boxes.
        EXPECT_NE(run.err.find("Cannot open database."), std::string::npos) << file << ": " << run.err;
        EXPECT_EQ(home.Registry().find("LastDB\"=\"/"), std::string::npos) << home.Registry();
    }
}
