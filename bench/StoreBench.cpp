// The store's costs beside their limits: open+close of a large database
// (which must not read the file), a full chain and Index list over 60,000
// records beside copying their record list, and discovery over a large tree
// beside `find -iname 'hl_*.pdb'` plus mapping each candidate.
#include "authoring/PdbWriter.h"
#include "authoring/Synthetic.h"
#include "platform/kernel/Unicode.h"
#include "store/Discovery.h"
#include "store/PdbFile.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillora-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scratch& Temp() {
    static Scratch scratch;
    return scratch;
}

std::u16string Wide(const fs::path& p) {
    return plat::Utf8ToUtf16Lenient(p.string());
}

// About 20 MB: 20,000 entries of 1,000 bytes.
const fs::path& LargeDatabase() {
    static const fs::path path = [] {
        fs::path p = Temp().root / "HL_Large.PDB";
        authoring::SyntheticOptions options;
        options.entries = 20000;
        options.entryBytes = 1000;
        authoring::SyntheticDatabase(options).WriteTo(p.string());
        return p;
    }();
    return path;
}

// 60,000 entries linked into one chain from record 0.
const fs::path& LongChain() {
    static const fs::path path = [] {
        authoring::PdbFile file;
        file.name = "HL_Chain";
        file.appInfo = authoring::AppInfo().Build();
        const std::uint16_t count = 60000;
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint16_t next = i + 1 < count ? std::uint16_t(i + 1) : authoring::kNone;
            file.records.push_back({3, authoring::EntryRecord(authoring::kNone, next, "Entry", 0, {})});
        }
        fs::path p = Temp().root / "HL_Chain.PDB";
        file.WriteTo(p.string());
        return p;
    }();
    return path;
}

// 2,000 folders (40 x 50) of 10 files each; one file in a hundred is a database.
const fs::path& DiscoveryTree() {
    static const fs::path root = [] {
        fs::path r = Temp().root / "tree";
        authoring::PdbFile db;
        db.name = "HL_Small";
        authoring::AppInfo app;
        app.groupLabel = "Bench";
        db.appInfo = app.Build();
        db.records.push_back({1, authoring::CategoryRecord(authoring::kNone, authoring::kNone, 0, "Top")});
        const authoring::Bytes bytes = db.Build();
        int n = 0;
        for (int a = 0; a < 40; ++a) {
            for (int b = 0; b < 50; ++b) {
                const fs::path folder = r / ("area" + std::to_string(a)) / ("part" + std::to_string(b));
                fs::create_directories(folder);
                for (int f = 0; f < 10; ++f, ++n) {
                    const bool candidate = n % 100 == 0;
                    const std::string name = candidate ? "HL_db" + std::to_string(n) + ".PDB"
                                                       : "file" + std::to_string(f) + ".txt";
                    std::ofstream out(folder / name, std::ios::binary);
                    if (candidate)
                        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                    else
                        out << "text";
                }
            }
        }
        return r;
    }();
    return root;
}

void OpenClose(benchmark::State& state) {
    const std::u16string path = Wide(LargeDatabase());
    CPdbFile db;
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.Open(path));
        db.Close();
    }
    state.counters["fileMB"] = double(fs::file_size(LargeDatabase())) / 1e6;
}
BENCHMARK(OpenClose);

void GetChainOfAll(benchmark::State& state) {
    CPdbFile db;
    db.Open(Wide(LongChain()));
    std::vector<std::uint32_t> chain;
    for (auto _ : state) {
        db.GetChain(0, chain);
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(chain.size()));
}
BENCHMARK(GetChainOfAll);

void GetIndexListOfAll(benchmark::State& state) {
    CPdbFile db;
    db.Open(Wide(LongChain()));
    std::vector<std::uint32_t> list;
    for (auto _ : state) {
        db.GetIndexList(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(list.size()));
}
BENCHMARK(GetIndexListOfAll);

// The limit for both walks: copying the 60,000-entry record list once.
void RecordListMemcpy(benchmark::State& state) {
    CPdbFile db;
    db.Open(Wide(LongChain()));
    const auto bytes = db.GetFileBytes().subspan(78, 8 * 60000);
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 60000);
}
BENCHMARK(RecordListMemcpy);

void PointDiscoveryAtTree() {
    const std::string base = Temp().root.string();
    setenv("HOME", base.c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (base + "/etc").c_str(), 1);
    setenv("QUILLORA_PROGRAM_FILES", (base + "/none").c_str(), 1);
    setenv("QUILLORA_DOCUMENTS", DiscoveryTree().c_str(), 1);
    setenv("XDG_DATA_DIRS", (base + "/none").c_str(), 1);
    setenv("QUILLORA_MEDIA_DIRS", (base + "/media").c_str(), 1);
}

void Discovery(benchmark::State& state) {
    PointDiscoveryAtTree();
    std::vector<DatabaseInfo> catalogue;
    for (auto _ : state) {
        Discover(catalogue);
        benchmark::DoNotOptimize(catalogue.data());
    }
    state.counters["found"] = double(catalogue.size());
}
BENCHMARK(Discovery)->Unit(benchmark::kMillisecond);

// The peer: find's case-insensitive name match over the same tree, then
// opening, mapping and reading two AppInfo fields of every candidate.
void FindThenOpen(benchmark::State& state) {
    const std::string tree = DiscoveryTree().string();
    std::size_t found = 0;
    for (auto _ : state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const char* argv[] = {"find", tree.c_str(), "-iname", "hl_*.pdb", nullptr};
        pid_t pid = 0;
        posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        std::string output;
        char buffer[65536];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, std::size_t(n));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);

        found = 0;
        std::size_t start = 0;
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string path = output.substr(start, end - start);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 78) {
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            void* view = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (view != MAP_FAILED) {
                const auto* b = static_cast<const std::uint8_t*>(view);
                const std::uint32_t appInfo = (std::uint32_t(b[52]) << 24) | (std::uint32_t(b[53]) << 16) |
                                              (std::uint32_t(b[54]) << 8) | b[55];
                if (appInfo + 40 <= std::uint64_t(st.st_size)) {
                    benchmark::DoNotOptimize(b[appInfo + 18] + b[appInfo + 20]);
                    ++found;
                }
                ::munmap(view, std::size_t(st.st_size));
            }
            ::close(fd);
        }
    }
    state.counters["found"] = double(found);
}
BENCHMARK(FindThenOpen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
