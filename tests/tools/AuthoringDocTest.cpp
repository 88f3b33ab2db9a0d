// docs/authoring.md stays true: the small guide its fenced blocks spell out
// (```toml file=PATH) builds into the tree the page describes, and its
// excerpts of the sample guide (```text sample=PATH) are how an export of
// the sample guide begins those files.
#include "authoring/SampleGuide.h"
#include "authoring/SourceBuilder.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"
#include "tools/ContentCommands.h"
#include "tools/SourceExport.h"
#include "tools/StoreCommands.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fenced blocks whose info string has `key=PATH`, by path.
std::vector<std::pair<std::string, std::string>> Blocks(const std::string& markdown, const std::string& key) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(markdown);
    std::string line, path, text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) != 0) {
            if (inside)
                text += line + "\n";
            continue;
        }
        if (inside) {
            if (!path.empty())
                out.push_back({path, text});
            inside = false;
            continue;
        }
        inside = true;
        text.clear();
        path.clear();
        std::istringstream info(line.substr(3));
        for (std::string word; info >> word;)
            if (word.rfind(key + "=", 0) == 0)
                path = word.substr(key.size() + 1);
    }
    return out;
}

std::string Page() {
    const char* root = std::getenv("QUILLORA_TEST_SOURCE");
    EXPECT_NE(root, nullptr);
    return root ? ReadText(fs::path(root) / "docs" / "authoring.md") : std::string();
}

TEST(AuthoringDoc, TheSmallGuideBuildsAsThePageSays) {
    testing_support::TempDir dir;
    const auto files = Blocks(Page(), "file");
    ASSERT_GE(files.size(), 5u);
    for (const auto& [path, text] : files)
        dir.Write("gullhaven/" + path, text);
    std::vector<authoring::SourceError> errors;
    const std::string out = (dir.path() / "HL_Gullhaven.PDB").string();
    ASSERT_TRUE(authoring::BuildSourceFolder(dir.path() / "gullhaven", out, errors))
        << (errors.empty() ? "" : errors.front().Text());

    int code = -1;
    EXPECT_EQ(tools::TreeJson(plat::Utf8ToUtf16Lenient(out), code), json::parse(R"({"children":[
        {"record":0,"kind":2,"title":"Eat & Drink","children":[
            {"record":4,"kind":3,"title":"Harbour Café","children":[]}]},
        {"record":1,"kind":1,"title":"Things to See","children":[
            {"record":2,"kind":2,"title":"Museums","children":[
                {"record":5,"kind":3,"title":"Net Loft Museum","children":[]}]},
            {"record":3,"kind":2,"title":"Walks","children":[
                {"record":6,"kind":3,"title":"The Cliff Path","children":[]}]}]}]})"));
    // "quillora-tool text HL_Gullhaven.PDB 4" shows the café and its links.
    const json cafe = tools::ContentTextJson(out, 4, code);
    EXPECT_EQ(cafe["links"], json::parse(R"([
        {"type":"phone","number":"555-0142","title":"Harbour Café"},
        {"type":"url","address":"harbourcafe.example"},
        {"type":"email","address":"hello@harbourcafe.example"},
        {"type":"lookup","record":7},
        {"type":"record","record":6},
        {"type":"category","record":0}])"));
    EXPECT_EQ(tools::ContentTextJson(out, 5, code)["links"], json::parse(R"([{"type":"event"}])"));
    EXPECT_EQ(tools::ContentTextJson(out, 7, code)["kind"], 14);
    const json info = tools::InfoJson(plat::Utf8ToUtf16Lenient(out), code);
    EXPECT_EQ(info["titleLine2"], "A small harbour guide");
    EXPECT_EQ(info["fontTable"], 8);
}

TEST(AuthoringDoc, TheSampleExcerptsAreTheExport) {
    testing_support::TempDir dir;
    const fs::path db = dir.Write("HL_Harbourton.PDB", authoring::SampleGuide::Build().Build());
    ASSERT_TRUE(tools::ExportSource(plat::Utf8ToUtf16Lenient(db.string()), dir.path() / "harbourton").ok);
    const auto excerpts = Blocks(Page(), "sample");
    ASSERT_GE(excerpts.size(), 3u);
    for (const auto& [path, text] : excerpts) {
        const std::string file = ReadText(dir.path() / "harbourton" / path);
        EXPECT_EQ(file.substr(0, text.size()), text) << path;
    }
}

} // namespace
