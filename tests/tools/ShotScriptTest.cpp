// Scripts run against the demonstration screen, compared on their output:
// the dump JSON, the message box lines and the launch lines.
#include "tools/ShotScript.h"

#include "platform/gfx/Png.h"
#include "platform/gfx/Screen.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"
#include "tools/Demo.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::ScopedEnv;
using testing_support::TempDir;

struct ShotRun {
    int exitCode = 0;
    std::vector<json> lines;
    std::string err;

    // The dumps, in order.
    std::vector<json> Dumps() const {
        std::vector<json> out;
        for (const json& l : lines) {
            if (l.contains("windows"))
                out.push_back(l);
        }
        return out;
    }
    std::vector<json> Boxes() const {
        std::vector<json> out;
        for (const json& l : lines) {
            if (l.contains("messageBox"))
                out.push_back(l["messageBox"]);
        }
        return out;
    }
};

class ShotTest : public ::testing::Test {
protected:
    ShotTest() : screen("QUILLORA_SCREEN", std::string("240x320@96")) {
        testing_support::UseTestFonts();
        plat::ReloadScreenProfile();
    }
    ~ShotTest() override { plat::ReloadScreenProfile(); }

    static ShotRun Shoot(const std::string& script, const std::string& finalPng = {}) {
        std::ostringstream out, err;
        ShotRun run;
        run.exitCode = tools::RunShotScript(script, out, err, finalPng, tools::ShotTarget::Demo).exitCode;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            json j = json::parse(line, nullptr, false);
            EXPECT_FALSE(j.is_discarded()) << "not JSON: " << line;
            run.lines.push_back(std::move(j));
        }
        run.err = err.str();
        return run;
    }

    // The first top-level window of the class, or null.
    static json TopLevel(const json& dump, const std::string& cls) {
        for (const json& w : dump["windows"]) {
            if (w["class"] == cls)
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

    ScopedEnv screen;
};

TEST_F(ShotTest, DumpShowsTheScreenWithItsChromeInZOrder) {
    const ShotRun run = Shoot("dump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    const json& dump = run.lines[0];
    const json dialog = TopLevel(dump, "#32770");
    ASSERT_FALSE(dialog.is_null());
    EXPECT_EQ(dump["active"], dialog["handle"]);
    EXPECT_EQ(dialog["template"], tools::kDemoTemplateId);
    EXPECT_EQ(dialog["text"], "Harbourton");
    EXPECT_FALSE(dialog.contains("modal"));
    EXPECT_EQ(dump["cursor"], "arrow");
    // Full screen between the title bar and the menu bar.
    EXPECT_EQ(dialog["rect"], json::parse("[0,26,240,294]"));

    const json list = Child(dialog, tools::kDemoList);
    EXPECT_EQ(dump["focus"], list["handle"]);
    EXPECT_EQ(list["class"], "SysListView32");
    EXPECT_EQ(list["selected"], 0);
    ASSERT_GE(list["rows"].size(), 2u);
    EXPECT_EQ(list["rows"][1], json::parse(R"(["2","Museums"])"));
    EXPECT_EQ(Child(dialog, tools::kDemoCheck)["checked"], false);

    EXPECT_EQ(TopLevel(dump, "HLTitleBar")["button"], "ok");
    EXPECT_EQ(TopLevel(dump, "HLMenuBar")["buttons"], json::parse(R"([
        {"text":"Product","id":32771,"state":"enabled"},{"text":"Menu","id":32787,"state":"enabled"}])"));
    // The menu bar is owned by the screen, so it is above it.
    std::vector<std::string> order;
    for (const json& w : dump["windows"])
        order.push_back(w["class"]);
    EXPECT_LT(std::find(order.begin(), order.end(), "HLMenuBar") - order.begin(),
              std::find(order.begin(), order.end(), "#32770") - order.begin());
}

TEST_F(ShotTest, PopupMenuChoiceAsksAndAnswersComeFromTheScript) {
    // The first answer is given before the box opens, the second while it
    // is open, after a key moved the highlight (Right, then back to Yes).
    const ShotRun run = Shoot(R"(tapid 1021
dump
answer yes
choose Riverside
tapid 1021
choose Old Town Walks
key Right
answer yes
tapid 1021
dump
key Escape
dump
)");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> dumps = run.Dumps();
    ASSERT_EQ(dumps.size(), 3u);
    const json menu = TopLevel(dumps[0], "#32768");
    ASSERT_FALSE(menu.is_null());
    EXPECT_EQ(menu["menu"][0], json::parse(R"({"text":"--Cities--","id":0,"grayed":true,"checked":false})"));
    EXPECT_EQ(menu["menu"][1],
              json::parse(R"({"text":"   Harbourton","id":50000,"grayed":false,"checked":true})"));

    const std::vector<json> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0],
              json::parse(R"({"caption":"Quillora","text":"Open Riverside?","flags":36,"answer":6})"));
    EXPECT_EQ(boxes[1]["answer"], 6);

    const json reopened = TopLevel(dumps[1], "#32768");
    EXPECT_EQ(reopened["menu"][1]["checked"], false);
    EXPECT_EQ(reopened["menu"][4]["checked"], true);
    EXPECT_EQ(TopLevel(dumps[1], "#32770")["text"], "Old Town Walks");
    // Escape dismisses the menu without a choice.
    EXPECT_TRUE(TopLevel(dumps[2], "#32768").is_null());
    EXPECT_EQ(run.Boxes().size(), 2u);
}

TEST_F(ShotTest, ListRowsMenuBarDropDownAndTitleBarAreTappable) {
    const ShotRun run = Shoot(R"(choose Museums
dump
answer ok
tapid 32787
choose About
answer ok
tapid ok
dump
)");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0],
              json::parse(R"({"caption":"Quillora","text":"You chose Museums.","flags":64,"answer":1})"));
    EXPECT_EQ(boxes[1]["text"], "Quillora 1.7.0.7");

    const std::vector<json> dumps = run.Dumps();
    ASSERT_EQ(dumps.size(), 2u);
    // While the box is open it is active and modal over a disabled screen.
    const json box = TopLevel(dumps[0], "QuilloraMessageBox");
    ASSERT_FALSE(box.is_null());
    EXPECT_EQ(dumps[0]["active"], box["handle"]);
    EXPECT_EQ(Child(TopLevel(dumps[0], "#32770"), tools::kDemoList)["selected"], 1);
    EXPECT_FALSE(TopLevel(dumps[0], "#32770")["enabled"]);
    // "ok" ended the screen.
    EXPECT_TRUE(TopLevel(dumps[1], "#32770").is_null());
}

TEST_F(ShotTest, WaitLastsUntilTheWorkerHasReported) {
    const ShotRun run = Shoot(R"(tapid 32787
choose Search
dump
wait
dump
)");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> dumps = run.Dumps();
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0]["cursor"], "wait");
    EXPECT_EQ(Child(TopLevel(dumps[0], "#32770"), tools::kDemoCaption)["text"], "Searching...");
    EXPECT_EQ(dumps[1]["cursor"], "arrow");
    EXPECT_EQ(Child(TopLevel(dumps[1], "#32770"), tools::kDemoCaption)["text"], "Search complete");
}

TEST_F(ShotTest, CtrlCCopiesAndTheDumpShowsTheClipboard) {
    const ShotRun run = Shoot("dump\nkey down\nkey Ctrl+C\nkey c\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> dumps = run.Dumps();
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0]["clipboard"], "");
    // Control was down for the C it held, and only for it.
    EXPECT_EQ(dumps[1]["clipboard"], "Museums");
}

TEST_F(ShotTest, PadArrowsCarryTheirMarkAndArrowKeysDoNot) {
    // The demonstration's pad goes round the list's ends; arrow keys stop.
    const ShotRun run = Shoot(R"(key end
key down
dump
key pad-down
dump
key pad-up
dump
key Pad-Left
)");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> dumps = run.Dumps();
    ASSERT_EQ(dumps.size(), 3u);
    const auto selected = [](const json& dump) {
        return Child(TopLevel(dump, "#32770"), tools::kDemoList)["selected"];
    };
    EXPECT_EQ(selected(dumps[0]), 8);
    EXPECT_EQ(selected(dumps[1]), 0);
    EXPECT_EQ(selected(dumps[2]), 8);
}

TEST_F(ShotTest, WheelTurnsUnderThePointerAndWaitLastsUntilTheMovementEnds) {
    // Over the list (which hands the wheel to its dialog); the second turn
    // is where the pointer was left. Toward the user moves down the list.
    const ShotRun run = Shoot(R"(wheel -3 120 100
wait
dump
wheel 2
wheel -1 120 100
wait
dump
)");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> dumps = run.Dumps();
    ASSERT_EQ(dumps.size(), 2u);
    const auto selected = [](const json& dump) {
        return Child(TopLevel(dump, "#32770"), tools::kDemoList)["selected"];
    };
    EXPECT_EQ(selected(dumps[0]), 3);
    EXPECT_EQ(selected(dumps[1]), 2);
}

TEST_F(ShotTest, LaunchesArePrintedNotRun) {
    const ShotRun run = Shoot("tapid 1013\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0], json::parse(R"({"launch":["xdg-open","https://www.example.com/quillora"]})"));
}

TEST_F(ShotTest, ShotsAreScreenSizedPngs) {
    TempDir dir;
    const std::string mid = (dir.path() / "mid.png").string();
    const std::string end = (dir.path() / "end.png").string();
    const ShotRun run = Shoot("shot " + mid + "\ntapid 1021\n", end);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto first = plat::ReadPng(mid);
    const auto last = plat::ReadPng(end);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->Width(), 240);
    EXPECT_EQ(first->Height(), 320);
    // The title bar's blue at the top; the script's last state (the menu
    // open over the list) differs from the first.
    EXPECT_NE(first->Pixel(2, 2), 0xFFFFFFu);
    EXPECT_NE(std::vector<std::uint32_t>(first->Data(), first->Data() + 240 * 320),
              std::vector<std::uint32_t>(last->Data(), last->Data() + 240 * 320));
}

TEST_F(ShotTest, KeysByNameAndNumberSleepAndTheBackgroundInTheDump) {
    const auto start = std::chrono::steady_clock::now();
    const ShotRun run = Shoot("key vk:40\ndump\nkey PageDown\ndump\nkey pageup\nsleep 50\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    const std::vector<json> dumps = run.Dumps();
    ASSERT_EQ(dumps.size(), 3u);
    const auto selected = [](const json& dump) {
        return Child(TopLevel(dump, "#32770"), tools::kDemoList)["selected"];
    };
    EXPECT_EQ(selected(dumps[0]), 1); // vk:40 is Down
    EXPECT_GT(selected(dumps[1]).get<int>(), 1);
    EXPECT_EQ(selected(dumps[2]), 1) << "back by the page";
    for (const json& dump : dumps)
        EXPECT_EQ(dump["background"], false);
}

// The program's Home, closed with "ExitEnabled" off, steps aside for the
// desktop and keeps running: the dump says it is in the background.
TEST_F(ShotTest, TheDumpSaysWhenTheProgramIsInTheBackground) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", (dir.path() / "run").string());
    ScopedEnv programFiles("QUILLORA_PROGRAM_FILES", (dir.path() / "pf").string());
    ScopedEnv documents("QUILLORA_DOCUMENTS", std::string());
    ScopedEnv media("QUILLORA_MEDIA_DIRS", (dir.path() / "media").string());
    std::ostringstream out, err;
    const int code =
        tools::RunShotScript("dump\ntapid close\ndump\n", out, err, {}, tools::ShotTarget::Program).exitCode;
    ASSERT_EQ(code, 0) << err.str();
    std::istringstream lines(out.str());
    std::vector<json> dumps;
    for (std::string line; std::getline(lines, line);)
        dumps.push_back(json::parse(line));
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0]["background"], false);
    EXPECT_EQ(dumps[1]["background"], true);
    EXPECT_FALSE(TopLevel(dumps[1], "#32770").is_null()) << "still running";

    // Ctrl+Q ends it in every mode, pressed as a script presses it.
    std::ostringstream quitOut, quitErr;
    ASSERT_EQ(
        tools::RunShotScript("key Ctrl+Q\ndump\n", quitOut, quitErr, {}, tools::ShotTarget::Program).exitCode,
        0)
        << quitErr.str();
    EXPECT_TRUE(TopLevel(json::parse(quitOut.str()), "#32770").is_null());
}

TEST_F(ShotTest, BadLinesStopTheScriptWithTheirLineNumber) {
    struct Case {
        const char* script;
        const char* message;
        std::size_t dumps; // those before the failing line
    };
    const Case cases[] = {
        {"dump\nfly away\ndump\n", "line 2: unknown command \"fly\"", 1},
        {"tap 10\n", "line 1: tap: expected 2 whole numbers", 0},
        {"drag 1 2 3 x\n", "line 1: drag: expected 4 whole numbers", 0},
        {"# a comment\n\ntapid 4242\n", "line 3: tapid 4242: no visible control or menu bar button", 0},
        {"tapid close\n", "line 1: tapid close: the title bar shows no close button", 0},
        {"key Hyper\n", "line 1: key: unknown key \"Hyper\"", 0},
        {"answer maybe\n", "line 1: answer: unknown button \"maybe\"", 0},
        {"choose Nowhere\n", "line 1: choose: no visible list row or open menu item \"Nowhere\"", 0},
        {"answer retry\nchoose Dining\n", "line 2: answer: the message box has no such button", 0},
        {"shot\n", "line 1: shot: a file name is needed", 0},
        {"wheel\n", "line 1: wheel: expected notches, then optionally X Y", 0},
        {"wheel 1 2\n", "line 1: wheel: expected notches, then optionally X Y", 0},
        {"wheel 0\n", "line 1: wheel: notches must be between -273 and 273, not 0", 0},
        {"wheel 274 1 1\n", "line 1: wheel: notches must be between", 0},
        {"key pad-middle\n", "line 1: key: unknown key \"pad-middle\"", 0},
        {"sleep soon\n", "line 1: sleep: expected milliseconds, 0 to 60000", 0},
        {"key vk:0\n", "line 1: key: unknown key \"vk:0\"", 0},
        {"key vk:255\n", "line 1: key: unknown key \"vk:255\"", 0},
    };
    for (const Case& c : cases) {
        const ShotRun run = Shoot(c.script);
        EXPECT_EQ(run.exitCode, 1) << c.script;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.script << " gave: " << run.err;
        // Nothing after the failing line runs.
        EXPECT_EQ(run.Dumps().size(), c.dumps) << c.script;
    }
}

} // namespace
