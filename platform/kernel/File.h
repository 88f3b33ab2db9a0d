// Files for reading and their read-only memory mappings, in the shape the
// database store was written for: open a file, ask its size, map all of it,
// unmap, close, delete. Every call sets the thread's last error on failure.
// Only what the store needs is offered: reading, whole-file mappings at a
// page-aligned offset, and deletion. Paths are host paths with '/'; a path
// that does not exist as written is looked up again with each component
// matched without regard to case, as on the device.
#pragma once

#include "platform/Types.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

using HANDLE = Handle<struct KernelObjectTag>;
inline constexpr HANDLE INVALID_HANDLE_VALUE{0xFFFFFFFFu};

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
inline constexpr DWORD PAGE_READONLY = 0x2;
inline constexpr DWORD FILE_MAP_READ = 0x4;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;

// Error codes (errno values) these calls leave besides the system's own.
inline constexpr DWORD ERROR_INVALID_HANDLE = 9;     // EBADF
inline constexpr DWORD ERROR_INVALID_PARAMETER = 22; // EINVAL
inline constexpr DWORD ERROR_EMPTY_FILE = 61;        // ENODATA: an empty file cannot be mapped

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes = 0;
    DWORD dwVolumeSerialNumber = 0;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD nNumberOfLinks = 0;
    DWORD nFileIndexHigh = 0;
    DWORD nFileIndexLow = 0;
};

// Opens an existing regular file for reading. Only GENERIC_READ and
// OPEN_EXISTING are accepted; the share mode is not enforced (Linux has no
// mandatory sharing); FILE_FLAG_RANDOM_ACCESS is what the views of its
// mappings get in any case (SetViewAccess).
// Returns INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileForMappingW(std::u16string_view path, DWORD access, DWORD shareMode, const void* security,
                             DWORD disposition, DWORD flags, HANDLE templateFile);

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);

// A read-only mapping of the file (PAGE_READONLY only). A maximum size of
// 0:0 means the whole file; an empty file fails with ERROR_EMPTY_FILE.
// The mapping keeps the file alive after the file handle is closed.
// Returns the null handle on failure.
HANDLE CreateFileMappingW(HANDLE file, const void* security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, const char16_t* name);

// Maps `bytes` of the mapping (0: to its end) for reading. The offset must be
// a multiple of the page size. The address stays fixed until unmapped.
// Returns null on failure.
//
// Every view is guarded: when another program shrinks the file, a read past
// its new end would kill the process with SIGBUS. Instead the view's pages
// from the one read on turn into zero pages, the view is marked damaged (see
// GetViewDamageMark) and the read goes on with zeros. At most 1024 views are
// mapped at once (ENOMEM beyond).
const void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);
BOOL UnmapViewOfFile(const void* view);

// The view's damage mark: true once a read of it met a page the file no
// longer had, after which its later pages read as zeros. Valid until the
// view is unmapped; null for what is not a view's start.
const std::atomic<bool>* GetViewDamageMark(const void* view);

// Tests: called on the mapping thread each time a view has been mapped, to
// change the file under a view at a known moment. Returns the hook replaced.
using ViewMappedHook = std::function<void(const void* view, std::size_t bytes)>;
ViewMappedHook SetViewMappedHook(ViewMappedHook hook);

// Asks the system to read [address, address + bytes), a range inside one
// view, into memory ahead of its use: reads start at once and the call
// returns. For a few scattered pieces; the system keeps what it reads this
// way in small pages, which cost a file read through in order more to map
// than large ones (SetViewAccess serves a scan). A few pages of the range are
// looked at first, and a range that has them in memory is left alone, so that
// a call costs next to nothing once the file is there. Best effort. FALSE
// with ERROR_INVALID_PARAMETER for a range that is not inside one view.
BOOL PrefetchView(const void* address, std::size_t bytes);

// How the system reads the pages of a range of a view from the file when
// they are first touched. Random, how views are mapped: each page alone,
// nothing ahead, as the screens' scattered reads want. Sequential: large
// reads, each started before a scan going through the range in order reaches
// it, kept in large pages.
enum class ViewAccess { Random, Sequential };

// Sets the access of [address, address + bytes), a range inside one view,
// widened to whole pages. Best effort. FALSE with ERROR_INVALID_PARAMETER
// for a range that is not inside one view.
BOOL SetViewAccess(const void* address, std::size_t bytes, ViewAccess access);

// Closes a file or a mapping handle.
BOOL CloseHandle(HANDLE object);

// The host path of the file a device path names, found without regard to
// case where it is not spelled as on disk, for a caller that will remove or
// move it; nothing (the last error set) for a missing file or a folder.
std::optional<std::string> FileToRemove(std::u16string_view path);

BOOL DeleteFileW(std::u16string_view path);

// Opens a file that the program did not make for reading, without waiting on
// anything that is no regular file: the open does not block (a FIFO would
// wait for a writer), and the descriptor must then be a regular file. Returns
// the descriptor, or -1 with errno set (EISDIR for a folder, ENODEV for
// FIFOs, sockets and devices).
int OpenRegularFile(const std::filesystem::path& path);

} // namespace plat
