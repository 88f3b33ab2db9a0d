// Reading the settings beside its limits: parsing a 64 MB registry file's
// text, and SettingsStore::Load of it (read, parsed, every value enumerated
// into the store's map, as the viewer starts), beside read() of the same
// file and memcpy of its bytes. The file is in the page cache throughout.
#include "app/SettingsStore.h"
#include "app/ViewerApp.h"
#include "platform/kernel/RegFile.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillora-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root = pattern;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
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

// Text, integer and binary values in the program's key, `megabytes` MB,
// with a comment and a repeated value now and then as a hand-edited file has.
// The settings file holds the last size asked for.
const fs::path& LargeSettings(int megabytes) {
    static int made = 0;
    static const fs::path path = Temp().root / "config" / "quillora" / "registry.reg";
    if (made != megabytes) {
        made = megabytes;
        const fs::path& p = path;
        fs::create_directories(p.parent_path());
        std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Harborlane\\Quillora]\n";
        const std::size_t kBytes = std::size_t(megabytes) * 1000 * 1000;
        char line[256];
        for (int i = 0; text.size() < kBytes; ++i) {
            int n = 0;
            switch (i % 4) {
            case 0:
                n = std::snprintf(line, sizeof line, "\"Search %07d\"=\"the text of search number %d\"\n", i,
                                  i);
                break;
            case 1:
                n = std::snprintf(line, sizeof line, "\"Count %07d\"=dword:%08x\n", i, unsigned(i));
                break;
            case 2:
                n = std::snprintf(line, sizeof line,
                                  "\"Bytes %07d\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10\n", i);
                break;
            default:
                n = i % 1000 == 3
                        ? std::snprintf(line, sizeof line, "; note %d\n\"Count %07d\"=dword:00000001\n", i,
                                        i - 2)
                        : std::snprintf(line, sizeof line, "\"Path %07d\"=\"/media/card/HL_%d.PDB\"\n", i, i);
                break;
            }
            text.append(line, std::size_t(n));
        }
        std::ofstream(p, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    }
    return path;
}

void SettingsParse(benchmark::State& state) {
    std::string text;
    plat::ReadWholeFile(LargeSettings(int(state.range(0))), plat::kRegMaxFileBytes, text);
    std::size_t unread = 0;
    for (auto _ : state) {
        auto file = std::make_unique<plat::RegFile>(u"HKEY_CURRENT_USER");
        file->Parse(text);
        unread = file->UnreadLineCount();
        benchmark::DoNotOptimize(unread);
        // Freeing what was read is not part of reading it.
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["unreadLines"] = double(unread);
}
BENCHMARK(SettingsParse)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void SettingsLoad(benchmark::State& state) {
    const std::uintmax_t bytes = fs::file_size(LargeSettings(int(state.range(0))));
    std::size_t entries = 0;
    for (auto _ : state) {
        auto settings = std::make_unique<SettingsStore>();
        settings->Load(plat::HKEY_CURRENT_USER, kSettingsKey, SettingsStore::Access::ReadOnly);
        entries = settings->Entries().size();
        benchmark::DoNotOptimize(entries);
        state.PauseTiming();
        settings.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.counters["entries"] = double(entries);
    state.counters["fileMB"] = double(bytes) / 1e6;
}
BENCHMARK(SettingsLoad)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The limits: reading the file, and copying its bytes in memory.
void SettingsRead(benchmark::State& state) {
    const std::uintmax_t bytes = fs::file_size(LargeSettings(int(state.range(0))));
    std::vector<char> buffer(bytes);
    for (auto _ : state) {
        const int fd = ::open(LargeSettings(int(state.range(0))).c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t got = 0;
        for (ssize_t n; fd >= 0 && got < buffer.size() &&
                        (n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0;)
            got += std::size_t(n);
        if (fd >= 0)
            ::close(fd);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(SettingsRead)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void SettingsMemcpy(benchmark::State& state) {
    const std::uintmax_t bytes = fs::file_size(LargeSettings(int(state.range(0))));
    std::vector<char> from(bytes, 'x'), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(SettingsMemcpy)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
