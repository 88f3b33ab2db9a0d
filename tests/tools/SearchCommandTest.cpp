// quillora-tool search on small databases: the document it prints (status,
// the screen's status text, hits with their titles), the limit from --max or
// from the settings, and the failures.
#include "authoring/PdbWriter.h"
#include "tests/support/TempDir.h"
#include "tools/Commands.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using authoring::ContentBuilder;
using nlohmann::json;
using testing_support::ScopedEnv;
using testing_support::TempDir;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun RunTool(std::vector<std::string> args) {
    CLI::App app;
    ToolRun run;
    tools::AddSearchCommands(app, run.exitCode);
    std::ostringstream out, err;
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    std::streambuf* savedErr = std::cerr.rdbuf(err.rdbuf());
    args.insert(args.begin(), "quillora-tool");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        run.exitCode = 2;
    }
    std::cout.rdbuf(saved);
    std::cerr.rdbuf(savedErr);
    run.out = out.str();
    run.err = err.str();
    return run;
}

authoring::Bytes Text(const std::string& s) {
    return authoring::Bytes(s.begin(), s.end());
}

class SearchCommandTest : public ::testing::Test {
protected:
    SearchCommandTest() : config("XDG_CONFIG_HOME", (dir.path() / "config").string()) {
        ContentBuilder b;
        const std::uint16_t leaf = b.AddCategory(authoring::kNone, "Cafes");               // 0
        b.AddEntry(leaf, "Harbour Cafe", 1, Text("a cafe by the water"));                  // 1
        b.AddEntry(leaf, "Say \"Caf\xC3\xA9\" \\ Tab\there\x01", 1, Text("CAFE society")); // 2
        b.AddEntry(leaf, "Tea Room", 1, Text("scones"));                                   // 3
        for (int i = 0; i < 3; ++i) {
            b.AddEntry(leaf, "Cafe " + std::to_string(i), 1, Text("more cafe")); // 4, 5, 6
        }
        b.AddEntry(leaf, "Caf\xE9 Noir", 1, Text("noir")); // 7: a title in the device's code page
        path = (dir.path() / "HL_Tool.PDB").string();
        EXPECT_TRUE(b.Build().WriteTo(path));
    }

    TempDir dir;
    ScopedEnv config;
    std::string path;
};

} // namespace

TEST_F(SearchCommandTest, PrintsStatusAndHitsWithTheirTitles) {
    struct Case {
        std::vector<std::string> options;
        int status;
        std::string statusText;
        std::vector<unsigned> records;
    };
    const Case cases[] = {
        {{}, 1, "Search Complete", {1, 2, 4, 5, 6}},
        {{"--match-case"}, 1, "Search Complete", {1, 4, 5, 6}},
        {{"--max", "2"}, 3, "Search (max items returned)", {1, 2}},
        {{"--max", "0"}, 1, "Search Complete", {1, 2, 4, 5, 6}}, // no limit
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"search", "--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {path, "cafe"});
        SCOPED_TRACE(testing::PrintToString(args));
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0);
        const json doc = json::parse(run.out);
        EXPECT_EQ(doc["status"], c.status);
        EXPECT_EQ(doc["statusText"], c.statusText);
        std::vector<unsigned> records;
        for (const json& hit : doc["hits"]) {
            records.push_back(hit["record"]);
        }
        EXPECT_EQ(records, c.records);
    }
    // Titles with quotes, a backslash, a tab and UTF-8 come back whole.
    const json doc = json::parse(RunTool({"search", "--json", path, "society"}).out);
    ASSERT_EQ(doc["hits"].size(), 1u);
    EXPECT_EQ(doc["hits"][0]["title"], "Say \"Caf\xC3\xA9\" \\ Tab\there\x01");

    EXPECT_EQ(RunTool({"search", path, "scones"}).out, "Search Complete\n3  Tea Room\n");
    // A title that is not UTF-8 is read in the device's code page, as the screens read it.
    EXPECT_EQ(json::parse(RunTool({"search", "--json", path, "noir"}).out)["hits"][0]["title"],
              "Caf\xC3\xA9 Noir");
    EXPECT_EQ(RunTool({"search", path, "noir"}).out, "Search Complete\n7  Caf\xC3\xA9 Noir\n");
}

TEST_F(SearchCommandTest, TakesTheLimitFromTheSettingsWithoutMax) {
    // Absent: the application's default of 100.
    EXPECT_EQ(json::parse(RunTool({"search", "--json", path, "cafe"}).out)["status"], 1);
    dir.Write("config/quillora/registry.reg",
              std::string("REGEDIT4\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n"
                          "\"MaxSearchItems\"=dword:00000003\n"));
    const json doc = json::parse(RunTool({"search", "--json", path, "cafe"}).out);
    EXPECT_EQ(doc["status"], 3);
    EXPECT_EQ(doc["hits"].size(), 3u);
}

TEST_F(SearchCommandTest, FailsOnAFileThatDoesNotOpen) {
    const std::string none = (dir.path() / "HL_None.PDB").string();
    const ToolRun missing = RunTool({"search", "--json", none, "cafe"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(json::parse(missing.out)["result"], "FileError");
    EXPECT_EQ(missing.err, "quillora-tool: cannot open " + none + ": No such file or directory\n");
    // Without --json the failure is the error line alone.
    const std::string bad = dir.Write("HL_Bad.PDB", std::string(100, 'x')).string();
    const ToolRun garbage = RunTool({"search", bad, "cafe"});
    EXPECT_EQ(garbage.exitCode, 1);
    EXPECT_EQ(garbage.out, "");
    EXPECT_EQ(garbage.err.rfind("quillora-tool: cannot open " + bad + ": not a content database", 0), 0u)
        << garbage.err;
}
