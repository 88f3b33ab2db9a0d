#include "tools/StoreCommands.h"

#include "platform/kernel/Unicode.h"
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
    // The failure says which file and why: the system's text, or the
    // container's reason.
    const auto cutPath = Write(dir, "HL_Cut.PDB", cut);
    const json damaged = tools::InfoJson(cutPath, code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(damaged["open"], 4);
    EXPECT_EQ(damaged["result"], "FileError");
    EXPECT_EQ(damaged["file"], plat::Utf16ToUtf8(cutPath));
    EXPECT_EQ(damaged["error"].get<std::string>().rfind("not a content database", 0), 0u) << damaged;
    const std::string none = (dir.path() / "HL_None.PDB").string();
    const json missing = tools::InfoJson(plat::Utf8ToUtf16Lenient(none), code);
    EXPECT_EQ(
        missing,
        (json{{"open", 4}, {"result", "FileError"}, {"file", none}, {"error", "No such file or directory"}}));
    EXPECT_EQ(tools::OpenFailureText("HL_None.PDB", missing),
              "cannot open HL_None.PDB: No such file or directory");
    const json folder = tools::TreeJson(plat::Utf8ToUtf16Lenient(dir.path().string()), code);
    EXPECT_EQ(folder["error"], "Is a directory");
    EXPECT_EQ(tools::TreeJson(u"x.db", code), json::parse(R"({"open":3,"result":"BadPath","file":"x.db",
                  "error":"the path is too short to name a database"})"));
    EXPECT_EQ(code, 1);
    const auto gone = plat::Utf16ToUtf8(Write(dir, "ignored", Bytes{})) + "-HL_missing.PDB";
    EXPECT_EQ(tools::IndexJson(plat::Utf8ToUtf16Lenient(gone), code)["error"], "No such file or directory");
    testing_support::MessageBoxRecorder boxes;
    const json empty = tools::InfoJson(Write(dir, "HL_Empty.PDB", Bytes{}), code);
    EXPECT_EQ(empty["result"], "MappingError");
    EXPECT_EQ(empty["error"], "No data available");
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
    testing_support::ScopedEnv shared("XDG_DATA_DIRS", base + "/shared");
    testing_support::ScopedEnv media("QUILLORA_MEDIA_DIRS", base + "/media");
    dir.Write("docs/HL_Guide.PDB", Guide().Build());
    EXPECT_EQ(tools::CatalogueJson(),
              json::parse(R"({"databases":[{"path":")" + base +
                          R"(/docs/HL_Guide.PDB","name":"Guide","group":"Cities","order":1}]})"));
}
