// A screen switch on a 480x640 screen at 192 dpi, the program headless on
// the sample guide: from Home to the record list of its first subject (the
// screen made from its template, its menus, its lists and the first paint)
// and back to Home (the record list destroyed, Home shown and painted). The
// documents folder holds 0 or 20,000 other files, which discovery walks for
// every database menu it builds unless it knows nothing changed. Beside
// them: memcpy of one screen's pixels, the floor.
#include "app/HeadlessSession.h"
#include "app/ViewerApp.h"
#include "authoring/SampleGuide.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Screen.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"
#include "resources/Ids.h"
#include "screens/HomeDlg.h"
#include "screens/RecordListDlg.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace plat;

namespace {

namespace fs = std::filesystem;

// The program's folders below one temporary folder, removed at exit.
const fs::path& Root() {
    static const struct Made {
        fs::path path;
        Made() {
            path = fs::temp_directory_path() / ("quillora-switch-bench-" + std::to_string(getpid()));
            fs::create_directories(path / "pf" / "Kestrelon");
            fs::create_directories(path / "media");
            if (!authoring::SampleGuide::WriteTo((path / "pf" / "Kestrelon" / "HL_Harbourton.PDB").string()))
                std::abort();
        }
        ~Made() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } made;
    return made.path;
}

// A documents folder of `files` small files in folders of 500.
fs::path Documents(int files) {
    const fs::path folder = Root() / ("documents-" + std::to_string(files));
    if (fs::exists(folder))
        return folder;
    for (int i = 0; i < files; ++i) {
        const fs::path sub = folder / ("folder" + std::to_string(i / 500));
        if (i % 500 == 0)
            fs::create_directories(sub);
        std::ofstream(sub / ("note" + std::to_string(i) + ".txt")) << "x";
    }
    fs::create_directories(folder);
    return folder;
}

struct Program {
    explicit Program(int documentFiles) {
        const std::string base = Root().string();
        setenv("QUILLORA_SCREEN", "480x640@192", 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (base + "/run").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (base + "/etc").c_str(), 1);
        setenv("QUILLORA_PROGRAM_FILES", (base + "/pf").c_str(), 1);
        setenv("QUILLORA_DOCUMENTS", Documents(documentFiles).c_str(), 1);
        setenv("QUILLORA_MEDIA_DIRS", (base + "/media").c_str(), 1);
        fs::create_directories(base + "/run");
        ReloadScreenProfile();
        ResetWindowSystem();
        backends::InstallHeadless().SetStarveLimit(10);
        session = std::make_unique<CHeadlessSession>(loop);
        backends::PumpUntilIdle();
        // The cover goes with a tap, as a person sends it away.
        backends::Tap(240, 320);
        backends::PumpUntilIdle();
    }
    ~Program() { session.reset(); }

    CViewerApp& App() { return session->App(); }

    CMessageLoop loop;
    std::unique_ptr<CHeadlessSession> session;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// One round trip a iteration; `forward` says which half is timed.
void Switch(benchmark::State& state, bool forward) {
    Program program(int(state.range(0)));
    CViewerApp& app = program.App();
    if (!app.home || !app.IsOpen()) {
        state.SkipWithError("the sample guide did not open");
        return;
    }
    const std::uint32_t subject = 0; // record 0: the first top-level category
    for (auto _ : state) {
        auto start = Clock::now();
        app.ShowCategory(subject);
        backends::PumpUntilIdle();
        const double there = Seconds(start);
        if (!app.recordList) {
            state.SkipWithError("no record list");
            return;
        }
        start = Clock::now();
        PostMessageW(app.recordList->m_hWnd, WM_COMMAND, res::ID_BACK, 0);
        backends::PumpUntilIdle();
        const double back = Seconds(start);
        state.SetIterationTime(forward ? there : back);
    }
    state.counters["catalogue"] = double(app.catalogue.size());
}

void BM_HomeToRecordList(benchmark::State& state) {
    Switch(state, true);
}
BENCHMARK(BM_HomeToRecordList)
    ->Arg(0)
    ->Arg(20000)
    ->ArgName("documents")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_RecordListToHome(benchmark::State& state) {
    Switch(state, false);
}
BENCHMARK(BM_RecordListToHome)
    ->Arg(0)
    ->Arg(20000)
    ->ArgName("documents")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_MemcpyScreen(benchmark::State& state) {
    const std::size_t pixels = 480 * 640;
    std::vector<std::uint32_t> from(pixels, 0xFFFFFF), to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels * 4));
}
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
