// The built quillora-tool as a person runs it: results on standard output,
// errors on standard error naming the file and the reason, the exit codes,
// --version and a subcommand it does not know.
#include "resources/ProjectVersion.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using testing_support::BuiltProgram;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::TempDir;

namespace {

ProgramRun Tool(std::vector<std::string> args) {
    args.insert(args.begin(), BuiltProgram("quillora-tool"));
    testing_support::ProgramOptions options;
    options.env["QUILLORA_DISPLAY"] = "headless";
    return RunProgram(args, options);
}

} // namespace

TEST(ToolProgram, VersionHelpAndAnUnknownSubcommand) {
    const ProgramRun version = Tool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("quillora-tool ") + res::kProjectVersion + "\n");
    const ProgramRun help = Tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("catalogue"), std::string::npos) << help.out;
    const ProgramRun unknown = Tool({"frobnicate", "x"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err,
              "quillora-tool: unknown subcommand \"frobnicate\" (quillora-tool --help lists them)\n");
}

TEST(ToolProgram, ResultsOnStandardOutputFailuresOnStandardErrorWithTheirReason) {
    const std::string sample = BuiltProgram("../share/quillora/Kestrelon/HL_Harbourton.PDB");
    const ProgramRun info = Tool({"info", sample});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.out.find("name: HL_Harbourton\n"), std::string::npos) << info.out;
    EXPECT_EQ(info.err, "");

    TempDir dir;
    const std::string missing = (dir.path() / "HL_Gone.PDB").string();
    const std::string text = dir.Write("HL_Text.PDB", std::string(200, 'x')).string();
    const std::string folder = (dir.path() / "HL_Dir.PDB").string();
    std::filesystem::create_directory(folder);
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string why;
    };
    const Case cases[] = {
        {{"info", missing}, missing, "No such file or directory"},
        {{"tree", text}, text, "not a content database"},
        {{"index", folder}, folder, "Is a directory"},
        {{"text", missing, "0"}, missing, "No such file or directory"},
        {{"search", missing, "cafe"}, missing, "No such file or directory"},
        {{"picture", text, "1"}, text, "not a content database"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Tool(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("quillora-tool: cannot open " + c.file + ": " + c.why, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    // Asked for JSON, the failure's document is the result.
    const ProgramRun json = Tool({"info", "--json", missing});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_NE(json.out.find("\"error\": \"No such file or directory\""), std::string::npos) << json.out;
}
