// Scripts run against the program on a database written in the test: typing
// into the search dialog, Back erasing there, ticking the check box, a
// search held at a hit and the dumps of the results screen during and after.
#include "app/ViewerApp.h"
#include "tests/app/ProgramFixture.h"
#include "tools/ShotScript.h"

#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using nlohmann::json;

authoring::PdbFile Lanterns() {
    authoring::ContentBuilder b("HL_Lanterns");
    const auto lanterns = b.AddCategory(authoring::kNone, "Lanterns");
    for (int i = 1; i <= 20; ++i)
        b.AddEntry(lanterns, "Lantern " + std::to_string(i));
    return b.Build();
}

class ShotSearchTest : public programtest::ProgramTest {
protected:
    struct Run {
        int exitCode = 0;
        std::vector<json> dumps;
        std::string err;
    };
    static Run Shoot(const std::string& script) {
        std::ostringstream out, err;
        Run run;
        run.exitCode = tools::RunShotScript(script, out, err).exitCode;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            json j = json::parse(line, nullptr, false);
            if (j.is_object() && j.contains("windows"))
                run.dumps.push_back(std::move(j));
        }
        run.err = err.str();
        return run;
    }
    static json Dialog(const json& dump, int templateId) {
        for (const json& w : dump["windows"]) {
            if (w.value("template", 0) == templateId)
                return w;
        }
        return nullptr;
    }
    static json Child(const json& window, int id) {
        for (const json& c : window["children"]) {
            if (c["id"] == id)
                return c;
        }
        return nullptr;
    }
    static std::vector<std::string> Titles(const json& results) {
        std::vector<std::string> titles;
        const json list = Child(results, res::IDC_RESULTS_LIST);
        for (const json& row : list["rows"])
            titles.push_back(row[1]);
        return titles;
    }
};

} // namespace

TEST_F(ShotSearchTest, TypesErasesTicksAndDumpsTheResultsDuringAndAfterASearch) {
    Install(Lanterns(), "HL_Lanterns.PDB");
    const Run run = Shoot(R"(tapid 32787
choose Search
type lantern
key Back
tapid 1054
dump
tapid 1054
hold 3
tapid 1
wait held
dump
release
wait
dump
)");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.dumps.size(), 3u);

    const json input = Dialog(run.dumps[0], int(res::IDD_SEARCH));
    ASSERT_FALSE(input.is_null());
    EXPECT_EQ(Child(input, res::IDC_SEARCH_TEXT)["text"], "lanter");
    EXPECT_EQ(Child(input, res::IDC_SEARCH_MATCH_CASE)["checked"], true);
    EXPECT_EQ(Dialog(run.dumps[0], int(res::IDD_SEARCH_RESULTS))["status"], "No Results");

    const json during = Dialog(run.dumps[1], int(res::IDD_SEARCH_RESULTS));
    ASSERT_FALSE(during.is_null());
    EXPECT_TRUE(Dialog(run.dumps[1], int(res::IDD_SEARCH)).is_null());
    EXPECT_EQ(during["status"], "Searching...");
    EXPECT_EQ(Child(during, res::IDC_RESULTS_STATUS)["text"], "Searching...");
    EXPECT_EQ(during["secondButton"], json::parse(R"({"text":"Stop Search","id":1036})"));
    EXPECT_EQ(during["searching"], true);
    EXPECT_EQ(during["hits"], 3);
    EXPECT_EQ(Titles(during), (std::vector<std::string>{"Lantern 1", "Lantern 2", "Lantern 3"}));

    const json after = Dialog(run.dumps[2], int(res::IDD_SEARCH_RESULTS));
    EXPECT_EQ(after["status"], "Search Complete");
    EXPECT_EQ(after["secondButton"], json::parse(R"({"text":"New Search","id":1057})"));
    EXPECT_EQ(after["searching"], false);
    EXPECT_EQ(after["hits"], 20);
    EXPECT_EQ(Titles(after).size(), 9u);
    EXPECT_EQ(Titles(after).back(), "More...");
}

TEST_F(ShotSearchTest, HoldNeedsAnIdleResultsScreen) {
    Install(Lanterns(), "HL_Lanterns.PDB");
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"hold 2\n", "line 1: hold: the search results screen is not open"},
        {"tapid 32787\nchoose Search\nhold 0\n", "line 3: hold: expected a number of hits from 1 on"},
        {"tapid 32787\nchoose Search\ntype lantern\nhold 1\ntapid 1\nwait held\nhold 2\n",
         "line 7: hold: a search is running"},
        {"wait soon\n", "line 1: wait: expected nothing or \"held\""},
    };
    for (const auto& c : cases) {
        const Run run = Shoot(c.script);
        EXPECT_EQ(run.exitCode, 1) << c.script;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.script << " gave: " << run.err;
    }
    // A script may end while the search is held: it is let go.
    EXPECT_EQ(Shoot("tapid 32787\nchoose Search\ntype lantern\nhold 2\ntapid 1\nwait held\n").exitCode, 0);
    // A search that finds fewer hits than held for ends as usual.
    const Run fewer = Shoot("tapid 32787\nchoose Search\ntype lantern 7\nhold 5\ntapid 1\nwait held\ndump\n");
    ASSERT_EQ(fewer.exitCode, 0) << fewer.err;
    EXPECT_EQ(Dialog(fewer.dumps.at(0), int(res::IDD_SEARCH_RESULTS))["status"], "Search Complete");
}
