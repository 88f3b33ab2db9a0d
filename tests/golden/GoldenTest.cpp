// Golden screenshots: the screens and controls at 96 and 192 dpi against the
// committed pictures beside this file, drawn with the tests' fontconfig so
// that they are the same on every machine. A picture fails when more than
// 0.1 % of its pixels differ or any channel of a pixel differs by more than
// kMaxChannelDifference; the actual picture and a difference picture are
// then written to golden/ in the build folder. With QUILLORA_UPDATE_GOLDEN=1
// the pictures are written over the committed ones instead
// (scripts/update-goldens.sh).
#include "authoring/PolyglotGuide.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/Surface.h"
#include "platform/ui/Display.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"
#include "tools/Commands.h"
#include "tools/ContentCommands.h"
#include "tools/ShotScript.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

constexpr int kMaxChannelDifference = 40;
constexpr double kMaxDifferingShare = 0.001;

fs::path GoldenFolder() {
    return fs::path(QUILLORA_GOLDEN_SOURCE);
}

bool Updating() {
    const char* v = std::getenv("QUILLORA_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
}

int ChannelDifference(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

// Compares the picture at `actual` with the golden of the same name.
void ExpectGolden(const fs::path& actual, const std::string& name) {
    SCOPED_TRACE(name);
    const fs::path golden = GoldenFolder() / (name + ".png");
    if (Updating()) {
        fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
        return;
    }
    const std::optional<plat::Surface> got = plat::ReadPng(actual);
    ASSERT_TRUE(got) << actual;
    const std::optional<plat::Surface> want = plat::ReadPng(golden);
    const fs::path out = fs::path(QUILLORA_GOLDEN_OUT);
    fs::create_directories(out);
    const fs::path keep = out / (name + "-actual.png");
    if (!want) {
        fs::copy_file(actual, keep, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "no golden " << golden << "; the actual picture is " << keep;
        return;
    }
    if (got->Width() != want->Width() || got->Height() != want->Height()) {
        fs::copy_file(actual, keep, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "size " << got->Width() << "x" << got->Height() << ", golden " << want->Width()
                      << "x" << want->Height() << "; actual in " << keep;
        return;
    }
    plat::Surface difference;
    ASSERT_TRUE(difference.Create(got->Width(), got->Height(), 0xFFFFFF));
    long differing = 0;
    int worst = 0;
    for (int y = 0; y < got->Height(); ++y)
        for (int x = 0; x < got->Width(); ++x) {
            const int d = ChannelDifference(got->Pixel(x, y), want->Pixel(x, y));
            if (d == 0)
                continue;
            ++differing;
            worst = std::max(worst, d);
            // Red where the pictures differ much, yellow where a little.
            difference.Row(y)[x] = d > kMaxChannelDifference ? 0xFF0000u : 0xFFC000u;
        }
    const long pixels = long(got->Width()) * got->Height();
    if (double(differing) > kMaxDifferingShare * double(pixels) || worst > kMaxChannelDifference) {
        fs::copy_file(actual, keep, fs::copy_options::overwrite_existing);
        plat::WritePng(difference, out / (name + "-difference.png"));
        ADD_FAILURE() << differing << " of " << pixels << " pixels differ, by up to " << worst
                      << "; actual and difference in " << out;
    }
}

struct Resolution {
    int dpi;
    const char* screen;
};
constexpr Resolution kResolutions[] = {{96, "240x320@96"}, {192, "480x640@192"}};

void PrintTo(const Resolution& r, std::ostream* os) {
    *os << r.screen;
}

class GoldenTest : public ::testing::TestWithParam<Resolution> {
protected:
    GoldenTest()
        : home("HOME", dir.path().string()), config("XDG_CONFIG_HOME", (dir.path() / "config").string()),
          data("XDG_DATA_HOME", (dir.path() / "data").string()),
          runtime("XDG_RUNTIME_DIR", (dir.path() / "run").string()),
          programFiles("QUILLORA_PROGRAM_FILES", (dir.path() / "pf").string()),
          documents("QUILLORA_DOCUMENTS", std::string()),
          media("QUILLORA_MEDIA_DIRS", (dir.path() / "media").string()),
          display("QUILLORA_DISPLAY", std::string("headless")),
          screen("QUILLORA_SCREEN", std::string(GetParam().screen)) {
        testing_support::UseTestFonts();
        fs::create_directories(dir.path() / "pf/Kestrelon");
        fs::create_directories(dir.path() / "media");
        fs::create_directories(dir.path() / "run");
        guide = dir.path() / "pf/Kestrelon/HL_Polyglot.PDB";
        EXPECT_TRUE(authoring::PolyglotGuide::WriteTo(guide.string()));
        // A second database, of a newer format than the program reads: the
        // database menu lists two, and switching to it shows a message box.
        authoring::ContentBuilder newer("HL_Zeppelin");
        newer.appInfo.formatVersion = 6;
        newer.appInfo.groupLabel = "Tests";
        newer.AddCategory(authoring::kNone, "Airships");
        EXPECT_TRUE(newer.Build().WriteTo((dir.path() / "pf/Kestrelon/HL_Zeppelin.PDB").string()));
        plat::ReloadScreenProfile();
        ForgetScreenDpi(); // read once per process, and each case has its own screen
    }
    ~GoldenTest() override {
        plat::ResetWindowSystem();
        plat::ReloadScreenProfile();
        ForgetScreenDpi();
    }

    std::string Name(const std::string& what) const { return what + "-" + std::to_string(GetParam().dpi); }
    fs::path Shot(const std::string& what) const { return dir.path() / (Name(what) + ".png"); }

    void Run(const std::string& script) {
        std::ostringstream out, err;
        const tools::ShotResult result = tools::RunShotScript(script, out, err);
        EXPECT_EQ(result.exitCode, 0) << err.str();
    }

    TempDir dir;
    ScopedEnv home, config, data, runtime, programFiles, documents, media, display, screen;
    fs::path guide;
};

// Home with long titles and subjects in five scripts, the database menu,
// the record list with each of its three choosers dropped down, the Index,
// and a message box.
TEST_P(GoldenTest, Screens) {
    const std::vector<std::string> names = {"home",        "dbmenu", "list-level2", "list-level3",
                                            "list-level1", "index",  "messagebox"};
    std::string script = "wait\nshot " + Shot("home").string() + "\n";
    script += "tapid 32771\nwait\nshot " + Shot("dbmenu").string() + "\nkey Escape\nwait\n";
    script += "choose Caf\xC3\xA9s & Cr\xC3\xAApes\nwait\nshot " + Shot("list-level2").string() + "\n";
    script += "choose P\xC3\xA2tisseries of the old town, a very long subcategory title that runs on\nwait\n";
    script += "shot " + Shot("list-level3").string() + "\nkey Escape\nwait\n";
    script += "tapid 1000\nwait\nshot " + Shot("list-level1").string() + "\nkey Escape\nwait\n";
    script += "tapid 32787\nwait\nchoose Index\nwait\nshot " + Shot("index").string() + "\n";
    script += "tapid 32771\nwait\nchoose Zeppelin\nwait\nshot " + Shot("messagebox").string() +
              "\nanswer ok\nwait\nanswer cancel\nwait\n";
    Run(script);
    for (const std::string& n : names)
        ExpectGolden(Shot(n), Name(n));
}

// Every control kind of the gallery.
TEST_P(GoldenTest, Controls) {
    CLI::App app;
    int exitCode = 0;
    tools::AddGalleryCommand(app, exitCode);
    const fs::path out = dir.path() / "gallery";
    const std::string dpi = std::to_string(GetParam().dpi);
    const char* argv[] = {"quillora-tool", "gallery", "--out", out.c_str(), "--dpi", dpi.c_str()};
    app.parse(6, argv);
    ASSERT_EQ(exitCode, 0);
    for (const char* kind : {"static", "button", "edit", "listbox", "updown", "listview", "pagedlist",
                             "label", "chooser", "bitmap"}) {
        const std::string name = std::string("controls-") + kind + "-" + dpi;
        ExpectGolden(out / (name + ".png"), name);
    }
}

// An entry in Chinese and Japanese, with aligned paragraphs and links, as
// the content view lays it out.
TEST_P(GoldenTest, EntryWithChineseAndJapanese) {
    int exitCode = -1;
    const int width = GetParam().dpi == 96 ? 238 : 476;
    const fs::path out = Shot("entry-cjk");
    tools::RenderRequest request;
    request.file = guide.string();
    request.record = authoring::PolyglotGuide::CjkEntry();
    request.width = width;
    request.dpi = GetParam().dpi;
    request.out = out.string();
    tools::ContentRenderJson(request, exitCode);
    ASSERT_EQ(exitCode, 0);
    ExpectGolden(out, Name("entry-cjk"));
}

INSTANTIATE_TEST_SUITE_P(AtBothResolutions, GoldenTest, ::testing::ValuesIn(kResolutions),
                         [](const ::testing::TestParamInfo<Resolution>& info) {
                             return std::to_string(info.param.dpi) + "dpi";
                         });

} // namespace
