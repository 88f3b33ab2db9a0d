#include "platform/kernel/File.h"

#include "platform/kernel/FileWatch.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace plat;
using testing_support::TempDir;

namespace {
std::u16string U(const std::filesystem::path& p) {
    return Utf8ToUtf16Lenient(p.string());
}

HANDLE OpenRead(const std::u16string& path) {
    return CreateFileForMappingW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_RANDOM_ACCESS, HANDLE());
}
// How many pages of the range are in memory.
std::size_t ResidentPages(const void* at, std::size_t size) {
    std::vector<unsigned char> state((size + 4095) / 4096);
    if (::mincore(const_cast<void*>(at), size, state.data()) != 0)
        return 0;
    return std::size_t(std::count_if(state.begin(), state.end(), [](unsigned char s) { return s & 1; }));
}
} // namespace

// Another program cuts the file short under a view: what lay past the new
// end reads as zeros and the view is marked; other views are not.
TEST(FileViews, AFileCutShortUnderAViewReadsZerosAndIsMarked) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    TempDir dir;
    std::string bytes(5 * page, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(1 + i % 251);
    const auto cut = dir.Write("cut.bin", bytes);
    const auto kept = dir.Write("kept.bin", bytes);
    auto map = [](const std::filesystem::path& p) {
        const HANDLE file = OpenRead(U(p));
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        CloseHandle(file);
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        CloseHandle(mapping);
        return static_cast<const char*>(view);
    };
    const char* view = map(cut);
    const char* other = map(kept);
    ASSERT_TRUE(view && other);
    const std::atomic<bool>* mark = GetViewDamageMark(view);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(GetViewDamageMark(view + 1), nullptr);
    EXPECT_FALSE(mark->load());

    ASSERT_TRUE(testing_support::TruncateInAChild(cut, page + page / 2));
    EXPECT_EQ(view[page + 10], bytes[page + 10]);
    EXPECT_FALSE(mark->load()) << "the file's last page still reads";
    EXPECT_EQ(view[3 * page + 7], 0);
    EXPECT_TRUE(mark->load());
    EXPECT_EQ(std::count(view + 2 * page, view + 5 * page, 0), std::ptrdiff_t(3 * page));
    EXPECT_EQ(std::memcmp(view, bytes.data(), page), 0);
    EXPECT_FALSE(GetViewDamageMark(other)->load());
    EXPECT_EQ(std::memcmp(other, bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(UnmapViewOfFile(other));

    // A view mapped again in the same place starts unmarked.
    const char* again = map(kept);
    EXPECT_FALSE(GetViewDamageMark(again)->load());
    UnmapViewOfFile(again);
}

// The guard covers views only: a bus error anywhere else still ends the
// process, whoever raised it.
TEST(FileViewsDeathTest, ABusErrorOutsideTheViewsStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const auto path = dir.Write("raw.bin", std::string(8192, 'x'));
    EXPECT_DEATH(
        {
            const HANDLE file = OpenRead(U(path));
            const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0); // installs the handler
            const int fd = ::open(path.c_str(), O_RDONLY);
            auto* raw =
                static_cast<volatile const char*>(::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 0));
            if (::truncate(path.c_str(), 0) == 0)
                std::printf("%d", raw[5000]);
        },
        "");
    EXPECT_DEATH(
        {
            const HANDLE file = OpenRead(U(path));
            const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            ::raise(SIGBUS);
        },
        "");
}

namespace {

// Counts a watch's notices; Await waits for the next one (or gives up).
struct Notices {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    plat::FileChangeHandler Handler() {
        return [this] {
            std::lock_guard lock(m);
            ++count;
            cv.notify_all();
        };
    }
    bool Await(int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
};

} // namespace

TEST(FileWatch, ReportsWritesCutsMovesDeletionsAndReplacementsNotPermissions) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
        bool reported;
    };
    const Case cases[] = {
        {"written", [](const auto& p) { std::ofstream(p, std::ios::app) << "more"; }, true},
        {"cut short", [](const auto& p) { testing_support::TruncateInAChild(p, 1); }, true},
        {"renamed", [](const auto& p) { std::filesystem::rename(p, p.string() + ".old"); }, true},
        {"deleted", [](const auto& p) { std::filesystem::remove(p); }, true},
        {"replaced",
         [&](const auto& p) { std::filesystem::rename(dir.Write("other", std::string("new")), p); }, true},
        {"permissions",
         [](const auto& p) { std::filesystem::permissions(p, std::filesystem::perms::owner_read); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.Write("watched.bin", std::string("contents"));
        const auto marker = dir.Write("marker.bin", std::string("m"));
        Notices file, twice, done;
        const std::uint64_t watch = WatchFileChanges(path, file.Handler());
        ASSERT_NE(watch, 0u);
        // One file open twice is watched twice.
        const std::uint64_t second = WatchFileChanges(path, twice.Handler());
        const std::uint64_t after = WatchFileChanges(marker, done.Handler());
        c.change(path);
        // Notices come in order, and the watches of one change in the order
        // they were made: once the marker's has come, the file's have.
        std::ofstream(marker, std::ios::app) << "x";
        ASSERT_TRUE(done.Await(1));
        EXPECT_EQ(file.count > 0, c.reported);
        EXPECT_EQ(twice.count > 0, c.reported);
        StopWatchingFile(watch);
        StopWatchingFile(second);
        StopWatchingFile(after);
        std::filesystem::remove(path.string() + ".old");
    }

    // After a stop returns, the handler never runs again.
    const auto path = dir.Write("stopped.bin", std::string("x"));
    const auto marker = dir.Write("marker.bin", std::string("m"));
    Notices stopped, done;
    const std::uint64_t watch = WatchFileChanges(path, stopped.Handler());
    const std::uint64_t after = WatchFileChanges(marker, done.Handler());
    StopWatchingFile(watch);
    std::ofstream(path, std::ios::app) << "more";
    std::ofstream(marker, std::ios::app) << "x";
    ASSERT_TRUE(done.Await(1));
    EXPECT_EQ(stopped.count, 0);
    StopWatchingFile(after);
    EXPECT_EQ(WatchFileChanges(dir.path() / "missing", stopped.Handler()), 0u);
}

TEST(File, MapsTheWholeFileAndOutlivesTheFileHandle) {
    TempDir dir;
    const auto path = dir.Write("Sub/Data.bin", std::string("hello mapping"));
    // Components that differ only in case still find the file.
    const HANDLE file = OpenRead(U(dir.path() / "sub/DATA.BIN"));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(file, &info));
    EXPECT_EQ(info.nFileSizeLow, 13u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);

    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_TRUE(mapping);
    EXPECT_TRUE(CloseHandle(file));
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::memcmp(view, "hello mapping", 13), 0);
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));

    // Closed handles are refused, also after their slot is reused.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    const HANDLE again = OpenRead(U(path));
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(GetFileInformationByHandle(file, &info));
    EXPECT_FALSE(CreateFileMappingW(again, nullptr, 4 /* read-write */, 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(CloseHandle(again));
}

TEST(File, FailuresLeaveErrorsWithTexts) {
    TempDir dir;
    const auto empty = dir.Write("empty", std::string());
    EXPECT_EQ(OpenRead(U(dir.path() / "missing")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenRead(U(dir.path() / "nofolder/missing")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenRead(U(dir.path())), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(EISDIR));
    EXPECT_EQ(OpenRead(std::u16string(u"a\0b", 3)), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    const HANDLE file = OpenRead(U(empty));
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_EMPTY_FILE);
    EXPECT_TRUE(SystemErrorText(ERROR_EMPTY_FILE).has_value());
    CloseHandle(file);
}

TEST(File, DeleteRemovesFilesOnly) {
    TempDir dir;
    const auto path = dir.Write("a/HL_x.PDB", std::string("x"));
    EXPECT_FALSE(DeleteFileW(U(dir.path() / "a")));
    EXPECT_EQ(GetLastError(), DWORD(EISDIR));
    EXPECT_TRUE(DeleteFileW(U(dir.path() / "A/hl_x.pdb")));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(DeleteFileW(U(path)));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(File, PrefetchAndAccessAdviceTakeRangesOfOneViewOnly) {
    TempDir dir;
    const std::size_t size = (1u << 20) + 100; // the last page is mapped in part
    const auto path = dir.Write("Big.bin", std::string(size, 'x'));
    const HANDLE file = OpenRead(U(path));
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_TRUE(mapping);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    const auto at = [&](std::ptrdiff_t offset) {
        return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(view) + offset);
    };

    struct Case {
        std::ptrdiff_t offset;
        std::size_t bytes;
        bool inside;
    };
    const Case cases[] = {
        {5000, 100, true},                      // widened to its pages
        {std::ptrdiff_t(size) - 1, 1, true},    // the last byte
        {std::ptrdiff_t(size), 0, true},        // the empty range at the end
        {std::ptrdiff_t(size) - 10, 11, false}, // past the end
        {-1, 2, false},                         // before the start
        {0, std::size_t(-1), false},            // a length that wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " bytes " << c.bytes);
        SetLastError(0);
        EXPECT_EQ(PrefetchView(at(c.offset), c.bytes), c.inside ? TRUE : FALSE);
        EXPECT_EQ(GetLastError(), c.inside ? 0u : ERROR_INVALID_PARAMETER);
        for (ViewAccess access : {ViewAccess::Sequential, ViewAccess::Random}) {
            SetLastError(0);
            EXPECT_EQ(SetViewAccess(at(c.offset), c.bytes, access), c.inside ? TRUE : FALSE);
            EXPECT_EQ(GetLastError(), c.inside ? 0u : ERROR_INVALID_PARAMETER);
        }
    }
    int local = 0;
    EXPECT_FALSE(PrefetchView(&local, sizeof local));
    EXPECT_FALSE(PrefetchView(nullptr, 0));
    EXPECT_FALSE(SetViewAccess(&local, sizeof local, ViewAccess::Sequential));

    // A file that has left memory comes back without being touched.
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    if (ResidentPages(at(0), size) == (size + 4095) / 4096) {
        GTEST_SKIP() << "the file system keeps the file in memory";
    }
    // The reads run on their own; a generous bound, not a measure of speed.
    const auto comesBack = [&](std::ptrdiff_t offset, std::size_t bytes) {
        const std::size_t pages = (bytes + 4095) / 4096;
        for (int i = 0; i < 500 && ResidentPages(at(offset), bytes) < pages; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ResidentPages(at(offset), bytes) == pages;
    };
    // A short range (asked about in one call) and the whole file.
    ASSERT_TRUE(PrefetchView(at(8192 + 10), 4096));
    EXPECT_TRUE(comesBack(8192, 8192));
    ASSERT_TRUE(PrefetchView(at(0), size));
    EXPECT_TRUE(comesBack(0, size));

    // Under sequential access, the first page touched brings pages after it.
    fd = ::open(path.c_str(), O_RDONLY);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    ASSERT_TRUE(SetViewAccess(at(0), size, ViewAccess::Sequential));
    EXPECT_EQ(*static_cast<const volatile char*>(at(4096)), 'x');
    EXPECT_GT(ResidentPages(at(4096), size - 4096), 1u);
    EXPECT_TRUE(SetViewAccess(at(0), size, ViewAccess::Random));

    EXPECT_TRUE(UnmapViewOfFile(at(0)));
    EXPECT_FALSE(PrefetchView(at(0), 1));
    EXPECT_FALSE(SetViewAccess(at(0), 1, ViewAccess::Random));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
}
