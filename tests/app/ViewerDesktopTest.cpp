// The viewer on a desktop (a virtual X server in CI): a second launch
// handing its file to the running copy, and the program's SDL window
// resized, put in full screen, titled and named, with every screen laid out
// again. Skips itself when no display opens.
#include "app/HeadlessSession.h"
#include "app/ViewerApp.h"
#include "platform/backends/Backend.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Display.h"
#include "platform/ui/Window.h"
#include "screens/HomeDlg.h"
#include "tests/app/ViewerProgram.h"
#include "tests/support/fonts/TestFonts.h"

#include <SDL.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace plat;
using testing_support::ScopedEnv;
using viewertest::ViewerHome;

namespace {

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs the window system's queue, SDL's events included, until `done`.
bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG msg;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        while (PeekMessageW(&msg, Hwnd(), 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        GetDisplay()->Wait(20);
    }
    return true;
}

SDL_Window* ProgramWindow() {
    for (Uint32 id = 1; id < 64; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id))
            return w;
    }
    return nullptr;
}

} // namespace

// The window's X11 class, "name.class" (X11Class.cpp keeps Xlib's names apart).
std::string ClassOf(SDL_Window* window);
bool SizeWindowOfClass(const std::string& cls, int width, int height, int* shownWidth, int* shownHeight);

TEST(ViewerDesktop, ASecondLaunchHandsItsFileToTheRunningCopy) {
    const char* display = std::getenv("DISPLAY");
    if (!display)
        GTEST_SKIP() << "no desktop display";
    ViewerHome home;
    home.options.env["DISPLAY"] = display;
    testing_support::BackgroundProgram first({testing_support::BuiltProgram("quillora")}, home.options);
    ASSERT_TRUE(first.Started());
    const auto socket = home.dir.path() / "run/quillora-HLQuillora.sock";
    if (!WaitFor([&] { return std::filesystem::exists(socket) || !first.Running(); },
                 std::chrono::seconds(20)) ||
        !first.Running())
        GTEST_SKIP() << "the viewer did not open a window here (exit " << first.ExitCode() << ")";

    const std::string guide = home.Database("elsewhere/HL_Handed.PDB", "HL_Handed");
    const testing_support::ProgramRun second = home.Viewer({guide});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.err, "");
    const std::string expected = "\"LastDB\"=\"" + ViewerHome::RegText(guide) + "\"";
    EXPECT_TRUE(WaitFor([&] { return home.Registry().find(expected) != std::string::npos; },
                        std::chrono::seconds(10)))
        << home.Registry();
    EXPECT_TRUE(first.Running()) << "the first copy goes on";
    first.Stop();
    EXPECT_EQ(first.ExitCode(), 0) << "SDL turns the signal into a quit";
}

// A box at start-up (a FIFO in the place of a database): headless it is
// written to standard error with its default answer; in a window it waits
// there for the user, and nothing is written.
TEST(ViewerDesktop, BoxesWaitInTheWindowForTheirAnswer) {
    const char* display = std::getenv("DISPLAY");
    if (!display)
        GTEST_SKIP() << "no desktop display";
    ViewerHome home;
    std::filesystem::create_directories(home.dir.path() / "docs");
    ASSERT_EQ(::mkfifo((home.dir.path() / "docs/HL_Pipe.PDB").c_str(), 0600), 0);
    const testing_support::ProgramRun headless = home.Viewer({"--headless"});
    EXPECT_EQ(headless.exitCode, 0);
    ASSERT_NE(headless.err.find("HL_Pipe.PDB"), std::string::npos) << headless.err;

    testing_support::ProgramOptions options = home.options;
    options.env["DISPLAY"] = display;
    options.limit = std::chrono::milliseconds(3000);
    const testing_support::ProgramRun windowed = home.Viewer({}, &options);
    if (!windowed.timedOut)
        GTEST_SKIP() << "the viewer did not open a window here (exit " << windowed.exitCode << ")";
    EXPECT_EQ(windowed.err.find("HL_Pipe.PDB"), std::string::npos) << windowed.err;
}

TEST(ViewerDesktop, TheWindowKeepsItsLastSizeUnlessAScreenIsGiven) {
    const char* display = std::getenv("DISPLAY");
    if (!display)
        GTEST_SKIP() << "no desktop display";
    ViewerHome home;
    home.options.env["DISPLAY"] = display;
    home.options.env["QUILLORA_SCREEN"] = std::nullopt;
    const auto socket = home.dir.path() / "run/quillora-HLQuillora.sock";
    int w = 0, h = 0;
    auto shown = [&] { return SizeWindowOfClass("quillora", 0, 0, &w, &h); };
    {
        testing_support::BackgroundProgram viewer(
            {testing_support::BuiltProgram("quillora"), "--screen", "240x320@96"}, home.options);
        if (!WaitFor([&] { return std::filesystem::exists(socket) && shown(); }, std::chrono::seconds(20)))
            GTEST_SKIP() << "the viewer did not open a window here";
        EXPECT_EQ(w, 240);
        EXPECT_EQ(h, 320);
        ASSERT_TRUE(SizeWindowOfClass("quillora", 300, 420, &w, &h));
        EXPECT_TRUE(WaitFor([&] { return shown() && w == 300 && h == 420; }, std::chrono::seconds(5)));
        viewer.Stop();
        EXPECT_EQ(viewer.ExitCode(), 0);
    }
    EXPECT_EQ(home.Registry().find("WindowSize"), std::string::npos) << "a given screen is not kept";

    // Resized at the profile's own dpi (192: no smaller than 480 x 640).
    {
        testing_support::BackgroundProgram viewer({testing_support::BuiltProgram("quillora")}, home.options);
        ASSERT_TRUE(
            WaitFor([&] { return std::filesystem::exists(socket) && shown(); }, std::chrono::seconds(20)));
        EXPECT_EQ(w, 480);
        ASSERT_TRUE(SizeWindowOfClass("quillora", 600, 700, &w, &h));
        EXPECT_TRUE(WaitFor([&] { return shown() && w == 600 && h == 700; }, std::chrono::seconds(5)));
        // The resize's event reached the viewer before the size was read
        // back, and SDL takes it before the signal.
        viewer.Stop();
    }
    EXPECT_NE(home.Registry().find("\"WindowSize\"=\"600x700\""), std::string::npos) << home.Registry();
    {
        testing_support::BackgroundProgram viewer({testing_support::BuiltProgram("quillora")}, home.options);
        ASSERT_TRUE(
            WaitFor([&] { return std::filesystem::exists(socket) && shown(); }, std::chrono::seconds(20)));
        EXPECT_EQ(w, 600);
        EXPECT_EQ(h, 700);
    }
}

class SdlProgram : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::UseTestFonts();
        ReloadScreenProfile();
        ResetWindowSystem();
        if (!backends::InstallDisplay("sdl", backends::Fallback::None))
            GTEST_SKIP() << "no desktop display";
        const auto pf = dir.path() / "pf" / "Kestrelon";
        std::filesystem::create_directories(pf);
        authoring::ContentBuilder b("HL_Harbourton");
        for (int i = 0; i < 3; ++i)
            b.AddEntry(b.AddCategory(authoring::kNone, "Subject " + std::to_string(i)), "Entry");
        ASSERT_TRUE(b.Build().WriteTo((pf / "HL_Harbourton.PDB").string()));
        session = std::make_unique<CHeadlessSession>(loop);
        ASSERT_TRUE(session->Started());
        window = ProgramWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PumpUntil([] { return IsWindowVisible(GetActiveWindow()); }));
    }
    void TearDown() override {
        session.reset();
        SetDisplay(nullptr);
        ReloadScreenProfile();
    }

    testing_support::TempDir dir;
    ScopedEnv screen{"QUILLORA_SCREEN", std::string("240x320@96")};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv data{"XDG_DATA_HOME", (dir.path() / "data").string()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    ScopedEnv programFiles{"QUILLORA_PROGRAM_FILES", (dir.path() / "pf").string()};
    ScopedEnv documents{"QUILLORA_DOCUMENTS", std::string()};
    ScopedEnv shared{"XDG_DATA_DIRS", (dir.path() / "shared").string()};
    ScopedEnv media{"QUILLORA_MEDIA_DIRS", (dir.path() / "media").string()};
    CMessageLoop loop;
    std::unique_ptr<CHeadlessSession> session;
    SDL_Window* window = nullptr;
};

TEST_F(SdlProgram, TheWindowIsTheProgramsAndTheScreenFollowsItsSize) {
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Harbourton \xE2\x80\x94 Quillora");
    EXPECT_EQ(ClassOf(window), "quillora.quillora");
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
    int minW = 0, minH = 0;
    SDL_GetWindowMinimumSize(window, &minW, &minH);
    EXPECT_EQ(minW, 240);
    EXPECT_EQ(minH, 320);

    CHomeDlg* home = session->App().home;
    ASSERT_NE(home, nullptr);
    RECT list{};
    GetWindowRect(home->subjectList.m_hWnd, &list);
    SDL_SetWindowSize(window, 420, 560);
    ASSERT_TRUE(PumpUntil([] { return GetFrame().width == 420 && GetFrame().height == 560; }))
        << GetFrame().width << " x " << GetFrame().height;
    RECT wider{};
    GetWindowRect(home->subjectList.m_hWnd, &wider);
    EXPECT_EQ(wider.right - wider.left, list.right - list.left + 180);
    EXPECT_EQ(wider.bottom - wider.top, list.bottom - list.top + 240);
    RECT homeRect{};
    GetWindowRect(home->m_hWnd, &homeRect);
    EXPECT_EQ(homeRect.right, 420);
    EXPECT_EQ(homeRect.bottom, 560 - GetSystemMetrics(SM_CYMENU));

    // F11 fills the desktop's screen and gives the window back.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F11;
    key.key.windowID = SDL_GetWindowID(window);
    SDL_PushEvent(&key);
    ASSERT_TRUE(PumpUntil([&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }));
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds);
    EXPECT_TRUE(PumpUntil([&] { return GetFrame().width == bounds.w && GetFrame().height == bounds.h; }))
        << GetFrame().width << " x " << GetFrame().height << " on " << bounds.w << " x " << bounds.h;
    SDL_PushEvent(&key);
    EXPECT_TRUE(PumpUntil([&] { return !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP); }));
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_TRUE(PumpUntil([] { return GetFrame().width == 420 && GetFrame().height == 560; }))
        << GetFrame().width << " x " << GetFrame().height << " window " << w << " x " << h;
}
