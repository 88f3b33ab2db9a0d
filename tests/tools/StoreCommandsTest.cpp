#include "tools/StoreCommands.h"

#include "tests/store/StoreFixtures.h"

#include <gtest/gtest.h>

using namespace store_fixtures;
using nlohmann::json;
using testing_support::TempDir;

TEST(ToolInfo, PrintsEveryFieldOrOnlyTheFailure) {
    TempDir dir;
    int code = -1;
    const json info = tools::InfoJson(Write(dir, "HL_Guide.PDB", Guide().Build()), code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(info, json::parse(R"({"open":0,"result":"Ok","name":"HL_Guide","records":6,"formatVersion":5,
        "dbVersion":105,"dbType":2,"typeLabel":"Retail Database","titleLine1":"Harbourton",
        "titleLine2":"City guide","about":"Written for tests","groupLabel":"Cities","groupOrder":1,
        "titleImage":7,"coverImage":8,"fontTable":9})"));

    authoring::PdbFile newer = Guide();
    authoring::AppInfo app;
    app.formatVersion = 6;
    app.dbType = 9;
    newer.appInfo = app.Build();
    const json n = tools::InfoJson(Write(dir, "HL_New.PDB", newer.Build()), code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(n["result"], "NewerFormat");
    EXPECT_EQ(n["typeLabel"], "");

    // A failure says which file and why.
    Bytes cut = Guide().Build();
    cut.resize(100);
    const auto cutPath = Write(dir, "HL_Cut.PDB", cut);
    json expected = {{"open", 4},
                     {"result", "FileError"},
                     {"file", plat::Utf16ToUtf8(cutPath)},
                     {"reason", "not a database the viewer reads"}};
    EXPECT_EQ(tools::InfoJson(cutPath, code), expected);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(tools::TreeJson(u"x.db", code), json::parse(R"({"open":3,"result":"BadPath","file":"x.db",
                  "reason":"the path is too short to name a database"})"));
    EXPECT_EQ(code, 1);
    const auto missing = plat::Utf16ToUtf8(Write(dir, "ignored", Bytes{})) + "-HL_missing.PDB";
    EXPECT_EQ(tools::IndexJson(plat::Utf8ToUtf16Lenient(missing), code)["reason"],
              "No such file or directory");
    testing_support::MessageBoxRecorder boxes;
    const json empty = tools::InfoJson(Write(dir, "HL_Empty.PDB", Bytes{}), code);
    EXPECT_EQ(empty["result"], "MappingError");
    EXPECT_EQ(empty["reason"], "No data available");
}

TEST(ToolTree, NestsChainsAndMarksLoops) {
    TempDir dir;
    authoring::PdbFile file = Guide();
    int code = -1;
    EXPECT_EQ(tools::TreeJson(Write(dir, "HL_Guide.PDB", file.Build()), code), json::parse(R"({"children":[
        {"record":0,"kind":1,"title":"Dining","children":[
            {"record":2,"kind":2,"title":"Cafes","children":[
                {"record":3,"kind":3,"title":"Harbour Cafe","children":[]},
                {"record":4,"kind":3,"title":"Corner Bakery","children":[]}]}]},
        {"record":1,"kind":2,"title":"Museums","children":[
            {"record":5,"kind":3,"title":"City Museum","children":[]}]}]})"));
    EXPECT_EQ(code, 0);

    // Cafes' first child becomes Museums, and Museums' becomes Cafes.
    PutBe16(file.records[2].bytes, 6, 1);
    PutBe16(file.records[1].bytes, 6, 2);
    const json tree = tools::TreeJson(Write(dir, "HL_Loop.PDB", file.Build()), code);
    const json& dining = tree["children"][0];
    const json& cafes = dining["children"][0];
    ASSERT_EQ(cafes["children"].size(), 1u);
    EXPECT_EQ(cafes["children"][0]["record"], 1);
    // Museums under Cafes lists Cafes again: on the path, a cycle.
    const json& museums = cafes["children"][0];
    ASSERT_EQ(museums["children"].size(), 1u);
    EXPECT_EQ(museums["children"][0]["record"], 2);
    EXPECT_EQ(museums["children"][0]["cycle"], true);
    // Top-level Museums was expanded already.
    EXPECT_EQ(tree["children"][1]["repeated"], true);
}

TEST(ToolIndex, ListsRecordsAndTitles) {
    TempDir dir;
    int code = -1;
    EXPECT_EQ(tools::IndexJson(Write(dir, "HL_Guide.PDB", Guide().Build()), code),
              json::parse(R"({"records":[1,2],"titles":["Museums","Cafes"]})"));
    EXPECT_EQ(code, 0);
}

TEST(ToolCatalogue, ListsWhatDiscoveryFinds) {
    TempDir dir;
    const std::string base = dir.path().string();
    testing_support::ScopedEnv home("HOME", base);
    testing_support::ScopedEnv data("XDG_DATA_HOME", base + "/data");
    testing_support::ScopedEnv pf("QUILLORA_PROGRAM_FILES", base + "/share");
    testing_support::ScopedEnv docs("QUILLORA_DOCUMENTS", base + "/docs");
    testing_support::ScopedEnv media("QUILLORA_MEDIA_DIRS", base + "/media");
    dir.Write("docs/HL_Guide.PDB", Guide().Build());
    EXPECT_EQ(tools::CatalogueJson(),
              json::parse(R"({"databases":[{"path":")" + base +
                          R"(/docs/HL_Guide.PDB","name":"Guide","group":"Cities","order":1}]})"));
}
