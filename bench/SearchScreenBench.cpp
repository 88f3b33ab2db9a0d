// The search as the user meets it, on a 256 MB database of 20 KB entries:
// the whole program headless, its results screen, its input dialog ended with
// Search. Beside each figure the engine on its own over the same file, the
// anchor the screen must stay close to:
//   - FirstHit: from Search to the first row painted ("harbour", a word of
//     most entries);
//   - Whole: from the search's start (the dialog gone, the settings written)
//     to "Search Complete" painted, every entry a hit ("harbour", the limit
//     above the entry count) or none ("zanzibar"); from_pressed counts from
//     Search;
//   - Engine: the engine alone, start to its last status, the same words;
//     Whole and Engine also with the worker at normal priority;
//   - Stop: from Stop Search to the worker's end, in the middle of a search
//     that finds nothing.
// The database is the one the search benchmark writes to $TMPDIR (written
// here when missing); the program's folders live in a temporary folder.
#include "app/HeadlessSession.h"
#include "app/ViewerApp.h"
#include "authoring/Synthetic.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Paint.h"
#include "screens/SearchResultsDlg.h"
#include "search/SearchEngine.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kEntryBytes = 20 * 1024;
constexpr std::uint32_t kEntries = (256u << 20) / kEntryBytes;

std::string CorpusPath() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/HL_SearchBench_" +
                             std::to_string(kEntries) + "x" + std::to_string(kEntryBytes) + ".PDB";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        authoring::SyntheticOptions options;
        options.entries = kEntries;
        options.entryBytes = kEntryBytes;
        options.seed = 7;
        if (!authoring::SyntheticDatabase(options).WriteTo(path))
            return {};
    }
    return path;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The program with the corpus as its only database, and its results screen
// open and idle.
class Program {
public:
    Program() {
        const std::string corpus = CorpusPath();
        if (corpus.empty())
            return;
        char pattern[] = "/tmp/quillora-screen-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            return;
        root = pattern;
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(root / "pf" / "Kestrelon", error);
        fs::create_directories(root / "media", error);
        const fs::path db = root / "pf" / "Kestrelon" / "HL_Corpus.PDB";
        fs::create_hard_link(corpus, db, error);
        if (error) {
            error.clear();
            fs::create_symlink(corpus, db, error);
        }
        if (error)
            return;
        for (const auto& [name, sub] : {std::pair{"XDG_CONFIG_HOME", "config"},
                                        {"XDG_DATA_HOME", "data"},
                                        {"XDG_RUNTIME_DIR", "run"},
                                        {"QUILLORA_PROGRAM_FILES", "pf"},
                                        {"QUILLORA_MEDIA_DIRS", "media"}})
            ::setenv(name, (root / sub).c_str(), 1);
        ::setenv("QUILLORA_DOCUMENTS", "", 1);
        ::setenv("QUILLORA_SCREEN", "240x320@96", 1);
        ReloadScreenProfile();
        ResetWindowSystem();
        display = &backends::InstallHeadless();
        display->SetStarveLimit(60000);
        loop = std::make_unique<CMessageLoop>();
        session = std::make_unique<CHeadlessSession>(*loop);
        if (!session->Started() || !session->App().IsOpen())
            return;
        backends::PumpUntilIdle();
        session->App().settings.ValueOf(u"MaxSearchItems").SetInteger(kEntries + 1);
        // The screen opens asking; the first question is turned down.
        display->Then([] { PostMessageW(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0); });
        session->App().ShowSearch();
        backends::PumpUntilIdle();
        results = dynamic_cast<CSearchResultsDlg*>(session->App().searchResults);
    }
    ~Program() {
        session.reset();
        loop.reset();
        ResetWindowSystem();
        std::error_code error;
        if (!root.empty())
            std::filesystem::remove_all(root, error);
    }
    bool Ready() const { return results != nullptr; }
    CViewerApp& App() { return session->App(); }

    // Opens the input dialog and ends it with Search on `text`; returns when
    // the search has started. `pressed` is when Search was pressed, `started`
    // when the dialog had gone and the settings were written.
    struct Start {
        Clock::time_point pressed, started;
    };
    Start StartSearch(const std::u16string& text) {
        App().settings.ValueOf(u"SearchString").SetText(text);
        auto pressed = std::make_shared<Clock::time_point>();
        display->Then([pressed] {
            *pressed = Clock::now();
            PostMessageW(GetActiveWindow(), WM_COMMAND, IDOK, 0);
        });
        SendMessageW(results->m_hWnd, WM_COMMAND, res::ID_NEW_SEARCH, 0);
        return {*pressed, Clock::now()};
    }
    // Dispatches until `done` holds, then paints and presents what changed.
    template<class Done>
    Clock::time_point DispatchUntil(Done done) {
        MSG msg;
        while (!done()) {
            if (!PeekMessageW(&msg, Hwnd(), 0, 0, PM_REMOVE)) {
                WaitMessage();
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        UpdateWindow(results->m_hWnd);
        UpdateWindow(results->resultsList.m_hWnd);
        UpdateWindow(results->status);
        return Clock::now();
    }
    int Rows() { return int(SendMessageW(results->resultsList.m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }

    std::filesystem::path root;
    backends::HeadlessDisplay* display = nullptr;
    std::unique_ptr<CMessageLoop> loop;
    std::unique_ptr<CHeadlessSession> session;
    CSearchResultsDlg* results = nullptr;
};

Program& TheProgram() {
    static Program program;
    return program;
}

bool Ready(benchmark::State& state) {
    if (!TheProgram().Ready()) {
        state.SkipWithError("the program or its database could not be set up");
        return false;
    }
    return true;
}

const char16_t* const kWords[] = {u"harbour", u"zanzibar"};
// The screens' idle worker gets the processor only when nothing else wants
// it, so on a busy machine its figures are the machine's; at normal
// priority they are the search's.
const int kPriorities[] = {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_NORMAL};

void BM_ScreenFirstHit(benchmark::State& state) {
    if (!Ready(state))
        return;
    Program& p = TheProgram();
    double dialog = 0;
    for (auto _ : state) {
        const Program::Start start = p.StartSearch(kWords[0]);
        const Clock::time_point shown = p.DispatchUntil([&] { return p.Rows() > 0; });
        state.SetIterationTime(Seconds(shown - start.pressed));
        dialog += Seconds(start.started - start.pressed);
        SendMessageW(p.results->m_hWnd, WM_COMMAND, res::ID_STOP_SEARCH, 0);
        p.DispatchUntil([&] { return !p.results->Searching(); });
    }
    // Of which the dialog's end and the settings' write.
    state.counters["dialog_ms"] = 1000 * dialog / double(state.iterations());
}
BENCHMARK(BM_ScreenFirstHit)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(20);

void BM_ScreenWhole(benchmark::State& state) {
    if (!Ready(state))
        return;
    Program& p = TheProgram();
    std::size_t hits = 0;
    double fromPressed = 0;
    p.results->Search()->SetWorkerPriority(kPriorities[state.range(1)]);
    for (auto _ : state) {
        const Program::Start start = p.StartSearch(kWords[state.range(0)]);
        const Clock::time_point done = p.DispatchUntil([&] { return !p.results->Searching(); });
        state.SetIterationTime(Seconds(done - start.started));
        fromPressed += Seconds(done - start.pressed);
        hits = p.results->Search()->CopyResults().size();
    }
    state.counters["hits"] = double(hits);
    state.counters["from_pressed_ms"] = 1000 * fromPressed / double(state.iterations());
    state.SetLabel(Utf16ToUtf8(kWords[state.range(0)]) + " " +
                   Utf16ToUtf8(GetWindowTextW(p.results->status)));
    p.results->Search()->SetWorkerPriority(THREAD_PRIORITY_IDLE);
}
BENCHMARK(BM_ScreenWhole)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"word", "normalPriority"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Iterations(5);

// The anchor: the landed engine alone on the program's open database, at
// the same idle priority, with nothing but a wait for its last status.
void BM_EngineWhole(benchmark::State& state) {
    if (!Ready(state))
        return;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    SearchEngine engine(TheProgram().App(), Hwnd(), [&](Hwnd, UINT, WPARAM status, LPARAM) {
        if (status != SearchStarted) {
            std::lock_guard lock(mutex);
            done = true;
            changed.notify_all();
        }
        return TRUE;
    });
    engine.searchText = kWords[state.range(0)];
    engine.SetWorkerPriority(kPriorities[state.range(1)]);
    for (auto _ : state) {
        engine.StopSearch();
        engine.ClearResults();
        done = false;
        const Clock::time_point start = Clock::now();
        engine.StartSearch(kEntries + 1);
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
    engine.StopSearch();
    state.counters["hits"] = double(engine.CopyResults().size());
}
BENCHMARK(BM_EngineWhole)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"word", "normalPriority"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->Iterations(5);

void BM_ScreenStop(benchmark::State& state) {
    if (!Ready(state))
        return;
    Program& p = TheProgram();
    int finishedFirst = 0;
    for (auto _ : state) {
        p.StartSearch(kWords[1]);
        p.DispatchUntil([&] { return GetWindowTextW(p.results->status) == u"Searching..."; });
        Sleep(5);
        const Clock::time_point asked = Clock::now();
        SendMessageW(p.results->m_hWnd, WM_COMMAND, res::ID_STOP_SEARCH, 0);
        const Clock::time_point ended = Clock::now();
        state.SetIterationTime(Seconds(ended - asked));
        p.DispatchUntil([&] { return !p.results->Searching(); });
        finishedFirst += GetWindowTextW(p.results->status) != u"Search Cancelled";
    }
    // Searches that had ended before Stop was pressed measure nothing.
    state.counters["ended_before_stop"] = finishedFirst;
}
BENCHMARK(BM_ScreenStop)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
