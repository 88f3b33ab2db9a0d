// Another program cuts the database short while a subcommand has it mapped:
// every subcommand, the headless viewer among them, ends with a message and
// an exit status, never with a signal. Each run is a child process, the cut
// made by a process of its own right after the file is mapped.
#include "authoring/Images.h"
#include "authoring/PdbWriter.h"
#include "platform/kernel/File.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"
#include "tools/Commands.h"
#include "tools/ShotScript.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

constexpr std::uintmax_t kCut = 8192;

// Subjects with entries of 600 bytes, then a picture and the font table:
// all but the header, the record list, AppInfo and the first records lie
// past the cut.
struct Records {
    std::uint16_t lastEntry = 0, picture = 0;
};

authoring::PdbFile Guide(Records& r) {
    authoring::ContentBuilder b("HL_Cut");
    for (int s = 0; s < 3; ++s) {
        const auto subject = b.AddCategory(authoring::kNone, "Subject " + std::to_string(s));
        for (int e = 0; e < 12; ++e)
            r.lastEntry = b.AddEntry(subject, "Entry " + std::to_string(e), 1,
                                     authoring::Bytes(600, std::uint8_t('a' + e)));
    }
    r.picture =
        b.AddRecord(authoring::Kind::JpegImage, authoring::EncodeJpeg(authoring::Image(8, 8, {9, 9, 9})));
    b.appInfo.fontTable = b.AddRawRecord(0, authoring::FontTableRecord({authoring::FontEntry{}}));
    return b.Build();
}

// Cuts `file` after the view-th view is mapped (views of other files count).
void CutAfterMapping(const std::string& file, int view) {
    static int seen = 0;
    seen = 0;
    plat::SetViewMappedHook([file, view](const void*, std::size_t) {
        if (++seen == view)
            testing_support::TruncateInAChild(file, kCut);
    });
}

[[noreturn]] void RunTool(const std::vector<std::string>& args) {
    CLI::App app;
    int code = 0;
    tools::AddStoreCommands(app, code);
    tools::AddSearchCommands(app, code);
    tools::AddGfxCommands(app, code);
    tools::AddContentCommands(app, code);
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
}

class ChangedFileTest : public ::testing::Test {
protected:
    ChangedFileTest() {
        testing_support::UseTestFonts();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        EXPECT_TRUE(Guide(records).WriteTo(file));
    }
    TempDir dir;
    const std::string file = (dir.path() / "pf" / "Kestrelon" / "HL_Cut.PDB").string();
    Records records;
};

} // namespace

TEST_F(ChangedFileTest, EverySubcommandEndsWithAMessageAndAStatus) {
    const std::string png = (dir.path() / "out.png").string();
    const std::vector<std::vector<std::string>> runs = {
        {"info", file},
        {"tree", file},
        {"index", file},
        {"search", file, "zzz"},
        {"text", file, std::to_string(records.lastEntry)},
        {"render", file, std::to_string(records.lastEntry), "--out", png},
        {"picture", file, std::to_string(records.picture)},
        {"fonts", "--db", file},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0]);
        EXPECT_EXIT(
            {
                CutAfterMapping(file, 1);
                RunTool(args);
            },
            ::testing::ExitedWithCode(1), "HL_Cut.PDB: the file changed while it was read");
    }
}

// The viewer reads past the cut when a subject is chosen: it says that the
// database cannot be opened, looks for databases again and goes on.
TEST_F(ChangedFileTest, TheHeadlessViewerSaysSoAndGoesOn) {
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (dir.path() / "run").string());
    ScopedEnv programFiles("QUILLORA_PROGRAM_FILES", (dir.path() / "pf").string());
    ScopedEnv documents("QUILLORA_DOCUMENTS", std::string());
    ScopedEnv media("QUILLORA_MEDIA_DIRS", (dir.path() / "media").string());
    ScopedEnv screen("QUILLORA_SCREEN", std::string("240x320@96"));
    EXPECT_EXIT(
        {
            // Discovery's probe maps the file first, the program's open next.
            CutAfterMapping(file, 2);
            const int code =
                tools::RunShotScript("key 3\nanswer ok\nwait\ndump\n", std::cerr, std::cerr).exitCode;
            std::cerr.flush();
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "\"text\":\"Cannot open database.\"");
}
