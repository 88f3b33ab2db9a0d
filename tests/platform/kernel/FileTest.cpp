#include "platform/kernel/File.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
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
