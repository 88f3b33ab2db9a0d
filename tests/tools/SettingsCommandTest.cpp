#include "tools/SettingsCommand.h"

#include "app/SettingsStore.h"
#include "tests/support/TempDir.h"
#include "tools/Commands.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(SettingsCommand, PrintsEveryEntryByKind) {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    dir.Write("config/quillora/registry.reg",
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n"
              "\"MaxSearchItems\"=dword:00000064\n\"LastDB\"=\"/m/HL_\xC3\xA9.PDB\"\n"
              "\"LogFont\"=hex:f4,ff,ff,ff,00\n\"Multi\"=hex(7):00,00\n");
    SettingsStore store;
    ASSERT_TRUE(store.Load(plat::HKEY_CURRENT_USER, u"Software\\Harborlane\\Quillora",
                           SettingsStore::Access::ReadOnly));
    EXPECT_EQ(tools::SettingsJson(store), nlohmann::json::parse(R"({"values":{
        "MaxSearchItems":{"kind":2,"integer":100},
        "LastDB":{"kind":1,"text":"/m/HL_\u00e9.PDB"},
        "LogFont":{"kind":3,"bytes":"f4ffffff00"},
        "Multi":{"kind":0}}})"));
    EXPECT_EQ(tools::SettingsJson(SettingsStore()), nlohmann::json::parse(R"({"values":{}})"));
}

TEST(SettingsCommand, AFifoForTheSettingsFileIsNamedAndRefused) {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    int code = -1;
    std::ostringstream err;
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(dir.path() / "config/quillora/registry.reg", [&] {
        CLI::App app;
        tools::AddSettingsCommand(app, code);
        std::streambuf* previous = std::cerr.rdbuf(err.rdbuf());
        app.parse(std::vector<std::string>{"settings"});
        std::cerr.rdbuf(previous);
    }));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.str(), "quillora-tool: cannot read " +
                             (dir.path() / "config/quillora/registry.reg").string() +
                             ": not a regular file\n");
}
