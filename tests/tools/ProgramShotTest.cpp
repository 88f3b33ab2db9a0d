// Scripts run against the whole program: the menu's commands reached by
// their ids, the Options screen's spinners tapped on either arrow, and the
// dialogs' controls in the dump.
#include "authoring/PdbWriter.h"
#include "platform/gfx/Screen.h"
#include "resources/Ids.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"
#include "tools/ShotScript.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using nlohmann::json;
using testing_support::ScopedEnv;
using testing_support::TempDir;

class ProgramShotTest : public ::testing::Test {
protected:
    ProgramShotTest()
        : screen("QUILLORA_SCREEN", std::string("240x320@96")),
          config("XDG_CONFIG_HOME", (dir.path() / "config").string()),
          data("XDG_DATA_HOME", (dir.path() / "data").string()),
          runtime("XDG_RUNTIME_DIR", (dir.path() / "run").string()),
          programFiles("QUILLORA_PROGRAM_FILES", (dir.path() / "pf").string()),
          documents("QUILLORA_DOCUMENTS", std::string()),
          media("QUILLORA_MEDIA_DIRS", (dir.path() / "media").string()) {
        testing_support::UseTestFonts();
        plat::ReloadScreenProfile();
        std::filesystem::create_directories(dir.path() / "pf" / "Kestrelon");
        authoring::ContentBuilder b("HL_Alpha");
        const auto c = b.AddCategory(authoring::kNone, "Sights");
        b.AddEntry(c, "Clock Tower");
        EXPECT_TRUE(b.Build().WriteTo((dir.path() / "pf" / "Kestrelon" / "HL_Alpha.PDB").string()));
    }
    ~ProgramShotTest() override { plat::ReloadScreenProfile(); }

    std::vector<json> Run(const std::string& script) {
        std::ostringstream out, err;
        EXPECT_EQ(tools::RunShotScript(script, out, err).exitCode, 0) << err.str();
        std::vector<json> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::parse(line));
        return lines;
    }
    static json Modal(const json& dump) {
        for (const json& w : dump["windows"])
            if (w.value("modal", false))
                return w;
        return nullptr;
    }
    static json Child(const json& window, int id) {
        for (const json& c : window["children"])
            if (c["id"] == id)
                return c;
        return nullptr;
    }

    TempDir dir;
    ScopedEnv screen, config, data, runtime, programFiles, documents, media;
};

TEST_F(ProgramShotTest, MenuItemsByIdSpinnerArrowsAndTheDialogsInTheDump) {
    // Menu, Options; the size's arrow toward -10, the results' toward 500
    // twice, ClearType; Cancel; Menu, About, the exit code; Done; Menu,
    // Delete Database, answered Cancel.
    const std::vector<json> lines = Run(R"(tapid 32787
tapid 32790
tapid 1044 right
tapid 1072 left
tapid 1072 left
tapid 1075
dump
tapid 2
tapid 32787
tapid 40012
key 4
key 1
key 3
key 9
key 6
dump
tapid 1
tapid 32787
tapid 32796
answer cancel
)");
    ASSERT_EQ(lines.size(), 3u);
    const json options = Modal(lines[0]);
    ASSERT_FALSE(options.is_null());
    EXPECT_EQ(options["template"], res::IDD_OPTIONS);
    EXPECT_EQ(Child(options, res::IDC_OPTIONS_SIZE_SPIN)["pos"], -1);
    EXPECT_EQ(Child(options, res::IDC_OPTIONS_SIZE)["text"], "-1");
    EXPECT_EQ(Child(options, res::IDC_OPTIONS_RESULTS_SPIN)["pos"], 102);
    EXPECT_EQ(Child(options, res::IDC_OPTIONS_RESULTS)["text"], "102");
    EXPECT_EQ(Child(options, res::IDC_OPTIONS_CLEARTYPE)["checked"], true);
    EXPECT_EQ(Child(options, res::IDC_OPTIONS_FONT)["items"][0], "Database Default");

    const json about = Modal(lines[1]);
    ASSERT_FALSE(about.is_null());
    EXPECT_EQ(about["template"], res::IDD_ABOUT);
    EXPECT_EQ(Child(about, res::IDC_ABOUT_DATABASE)["text"], "Alpha v(1.00)");
    EXPECT_EQ(Child(about, res::IDC_ABOUT_EXIT_MESSAGE)["text"], "Exit enabled");
    EXPECT_EQ(Child(about, res::IDC_ABOUT_EXIT_MESSAGE)["visible"], true);

    EXPECT_EQ(lines[2]["messageBox"]["caption"], "Confirm File Delete");
    EXPECT_EQ(lines[2]["messageBox"]["answer"], 2);
}

} // namespace
