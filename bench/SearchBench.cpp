// The search over a 256 MB database of 20 KB entries: the record matcher in
// both case modes beside memchr over the same bytes (the rate of the memory),
// the plain reference loop, and the whole worker as the results screen runs it.
// The database is written once to $TMPDIR and kept for later runs.
#include "authoring/Synthetic.h"
#include "platform/kernel/Unicode.h"
#include "search/ByteSample.h"
#include "search/RecordMatch.h"
#include "search/SearchEngine.h"
#include "store/PdbFile.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t kEntryBytes = 20 * 1024;
constexpr std::uint32_t kEntries = (256u << 20) / kEntryBytes;

struct Corpus {
    std::string path;
    CPdbFile db;
    std::vector<std::span<const std::uint8_t>> entries;
    std::size_t bytes = 0;
    int rareByte = -1; // the least frequent byte of the entries
    std::size_t rareCount = 0;
    ByteCounts sample{}; // as the search samples it
    bool ok = false;

    Corpus() {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/HL_SearchBench_" + std::to_string(kEntries) + "x" +
               std::to_string(kEntryBytes) + ".PDB";
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            authoring::SyntheticOptions options;
            options.entries = kEntries;
            options.entryBytes = kEntryBytes;
            options.seed = 7;
            if (!authoring::SyntheticDatabase(options).WriteTo(path)) {
                return;
            }
        }
        if (db.Open(plat::Widen(path)) != CPdbFile::Ok) {
            return;
        }
        std::array<std::size_t, 256> seen{};
        for (std::uint32_t i = 0; i < db.GetRecordCount(); ++i) {
            std::uint8_t kind = 0;
            auto record = db.GetRecordSpan(i, &kind);
            if (kind == RecordKind::Entry) {
                entries.push_back(record);
                bytes += record.size();
                for (std::uint8_t b : record) {
                    ++seen[b];
                }
            }
        }
        for (int b = 0; b < 256; ++b) {
            if (rareByte < 0 || seen[b] < seen[rareByte]) {
                rareByte = b;
            }
        }
        rareCount = seen[rareByte];
        sample = SampleEntryBytes(db);
        ok = !entries.empty();
    }
};

Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

bool Ready(benchmark::State& state) {
    if (!TheCorpus().ok) {
        state.SkipWithError("the benchmark database could not be written or opened");
        return false;
    }
    return true;
}

void Finish(benchmark::State& state, std::size_t hits) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(TheCorpus().bytes));
    state.counters["hits"] = double(hits);
}

// Every occurrence of the rarest byte (every byte value occurs): memchr reads
// every byte, as a search that finds nothing must.
void BM_Memchr(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    const int byte = TheCorpus().rareByte;
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (auto record : TheCorpus().entries) {
            const std::uint8_t* at = record.data();
            const std::uint8_t* end = at + record.size();
            while (const void* found = std::memchr(at, byte, std::size_t(end - at))) {
                ++hits;
                at = static_cast<const std::uint8_t*>(found) + 1;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    Finish(state, hits);
    state.SetLabel("byte " + std::to_string(byte));
}
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);

const char* const kPatterns[] = {
    "zanzibar", // rare letters, never found: every byte is scanned
    "seaside",  // common letters, never found
    "lantern",  // found in some entries, which end early
    // Beyond ASCII, where case folds in pairs of two-byte letters.
    "M\xC3\x9CLLER",                                    // found as "Müller" without match case
    "CR\xC3\x88ME",                                     // found as "crème"
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",         // Greek, never found
    "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", // Cyrillic, never found
    "\xC3\x9C"
    "BERALL", // never found, but a candidate at every "über"
    // Only common letters: every byte of the pattern is frequent.
    "to the sea",      // found in a few entries
    "e e e",           // never found
    "lantern lantern", // found in a fifth of the entries
    "the the",         // found in two fifths
    // One letter repeated.
    "e",        // found at the start of every entry
    "eeee",     // never found, though "ee" is common
    "ssssssss", // never found
    "    ",     // four spaces, never found
};
constexpr int kPatternCount = int(std::size(kPatterns));

std::vector<std::int64_t> PatternIndices() {
    std::vector<std::int64_t> v;
    for (int i = 0; i < kPatternCount; ++i) {
        v.push_back(i);
    }
    return v;
}

template<class Find>
void RunMatch(benchmark::State& state, Find find) {
    if (!Ready(state)) {
        return;
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (auto record : TheCorpus().entries) {
            hits += find(record) != RecordMatch::npos;
        }
        benchmark::DoNotOptimize(hits);
    }
    Finish(state, hits);
}

std::string Probes(const RecordMatch& match) {
    std::string s;
    for (std::size_t i = 0; i < match.ProbeCount(); ++i) {
        s += (i ? "," : "") + std::to_string(match.ProbeAt(i));
    }
    return s;
}

void BM_RecordMatch(benchmark::State& state) {
    const MatchCase mode = state.range(1) ? MatchCase::Exact : MatchCase::Ignore;
    const RecordMatch match(kPatterns[state.range(0)], mode, &TheCorpus().sample);
    state.SetLabel("\"" + std::string(kPatterns[state.range(0)]) +
                   (state.range(1) ? "\" exact " : "\" ignore-case ") + RecordMatch::Implementation() +
                   " probes " + Probes(match));
    RunMatch(state, [&](std::span<const std::uint8_t> r) { return match.Find(r.data(), r.size()); });
}
BENCHMARK(BM_RecordMatch)
    ->ArgsProduct({PatternIndices(), {0, 1}})
    ->ArgNames({"pattern", "matchCase"})
    ->Unit(benchmark::kMillisecond);

// The same on the first 2 MB of entries, which stay in the cache: what the
// matcher itself costs when memory is not the limit.
void BM_RecordMatchInCache(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    const MatchCase mode = state.range(1) ? MatchCase::Exact : MatchCase::Ignore;
    const RecordMatch match(kPatterns[state.range(0)], mode, &TheCorpus().sample);
    state.SetLabel("\"" + std::string(kPatterns[state.range(0)]) +
                   (state.range(1) ? "\" exact" : "\" ignore-case"));
    const std::size_t count = std::min<std::size_t>(TheCorpus().entries.size(), (2u << 20) / kEntryBytes);
    std::size_t hits = 0, bytes = 0;
    for (auto _ : state) {
        hits = 0;
        bytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto record = TheCorpus().entries[i];
            hits += match.Find(record.data(), record.size()) != RecordMatch::npos;
            bytes += record.size();
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_RecordMatchInCache)
    ->ArgsProduct({PatternIndices(), {0, 1}})
    ->ArgNames({"pattern", "matchCase"})
    ->Unit(benchmark::kMicrosecond);

void BM_SimpleLoop(benchmark::State& state) {
    const MatchCase mode = state.range(0) ? MatchCase::Exact : MatchCase::Ignore;
    const std::string pattern = kPatterns[0];
    RunMatch(state,
             [&](std::span<const std::uint8_t> r) { return FindSimple(r.data(), r.size(), pattern, mode); });
}
BENCHMARK(BM_SimpleLoop)->Arg(0)->Arg(1)->ArgName("matchCase")->Unit(benchmark::kMillisecond);

// Waits for the final status of one search.
class FinalStatus {
public:
    SearchEngine::PostFunction Poster() {
        return [this](plat::Hwnd, plat::UINT, plat::WPARAM status, plat::LPARAM) {
            if (status != SearchStarted) {
                std::lock_guard lock(mutex);
                done = true;
                changed.notify_all();
            }
            return plat::TRUE;
        };
    }
    void Reset() {
        std::lock_guard lock(mutex);
        done = false;
    }
    void Wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

// Start to final status through the engine: the idle worker, GetRecord for
// every record, the stop test per record and the posted statuses.
void BM_SearchWorker(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    FinalStatus final;
    SearchEngine engine(TheCorpus().db, plat::Hwnd(), final.Poster());
    engine.searchText = plat::Widen(kPatterns[0]);
    engine.matchCase = state.range(0) != 0;
    for (auto _ : state) {
        engine.StopSearch();
        engine.ClearResults();
        final.Reset();
        engine.StartSearch(0);
        final.Wait();
    }
    engine.StopSearch();
    Finish(state, engine.CopyResults().size());
}
BENCHMARK(BM_SearchWorker)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("matchCase")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One search of the first pattern from start to final status with the
// worker at normal priority, as the tool runs it; the number of hits.
std::size_t SearchAtNormalPriority(const CPdbFile& db, bool matchCase) {
    FinalStatus final;
    SearchEngine engine(db, plat::Hwnd(), final.Poster());
    engine.searchText = plat::Widen(kPatterns[0]);
    engine.matchCase = matchCase;
    engine.SetWorkerPriority(plat::THREAD_PRIORITY_NORMAL);
    engine.StartSearch(0);
    final.Wait();
    engine.StopSearch();
    return engine.CopyResults().size();
}

// The same on a fresh mapping each time, as a search right after opening
// runs: the worker's page faults, or its requests to map ahead, count too.
// Open and Close are timed with it (the tool pays them as well); the worker
// runs at normal priority, as the tool's does, so that the figure is the
// mapping's cost and not the machine's load.
void BM_SearchWorkerFreshMapping(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        CPdbFile db;
        if (db.Open(plat::Widen(TheCorpus().path)) != CPdbFile::Ok) {
            state.SkipWithError("the benchmark database could not be opened again");
            return;
        }
        hits = SearchAtNormalPriority(db, state.range(0) != 0);
    }
    Finish(state, hits);
}
BENCHMARK(BM_SearchWorkerFreshMapping)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("matchCase")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same on a file that has left memory (dropped from the page cache before
// each run): what the first search after copying a database costs, where the
// worker's read-ahead decides the time. A copy of the corpus, whose pages the
// corpus's own mapping would keep in memory. Reads the whole file from
// storage each time, so it runs a few iterations only.
void BM_SearchWorkerColdFile(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    const std::string path = TheCorpus().path + ".cold.PDB";
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !std::filesystem::copy_file(TheCorpus().path, path, error)) {
        state.SkipWithError("the copy of the benchmark database could not be written");
        return;
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = ::open(path.c_str(), O_RDONLY);
        const bool dropped = fd >= 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        state.ResumeTiming();
        CPdbFile db;
        if (!dropped || db.Open(plat::Widen(path)) != CPdbFile::Ok) {
            state.SkipWithError("the benchmark database could not be dropped from memory or opened");
            return;
        }
        hits = SearchAtNormalPriority(db, false);
    }
    Finish(state, hits);
}
BENCHMARK(BM_SearchWorkerColdFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
