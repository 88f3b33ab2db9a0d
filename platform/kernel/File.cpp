#include "platform/kernel/File.h"

#include "platform/kernel/Folder.h"
#include "platform/kernel/KernelObjects.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace detail {

// Never destroyed: a thread whose handle was closed may still be ending
// (and looking itself up) while static destruction runs after main returns.
HandleTable<KernelObjectTag, KernelObject>& KernelObjects() {
    static auto* table = new HandleTable<KernelObjectTag, KernelObject>;
    return *table;
}

std::shared_ptr<KernelObject> KernelObjectGet(HANDLE h, KernelObject::Kind kind) {
    auto object = KernelObjects().Get(h);
    if (!object || object->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

bool RemoveKernelObject(HANDLE h, KernelObject::Kind kind) {
    if (!KernelObjectGet(h, kind))
        return false;
    return KernelObjects().Remove(h) != nullptr;
}

} // namespace detail

namespace {

using detail::KernelObject;

// Both own a descriptor; the mapping's is a duplicate so that it outlives
// the file handle, as a mapping does on the device.
class FileObject : public KernelObject {
public:
    FileObject(Kind k, int d) : KernelObject(k), fd(d) {}
    ~FileObject() override { ::close(fd); }
    const int fd;
    std::uint64_t size = 0; // mappings only
};

// Random access, as views are mapped: no read-ahead, and small pages only,
// since a fault would otherwise read a whole large page. The second fails
// where the system has no large pages, which then need no refusing.
void AdviseRandom(void* at, std::size_t bytes) {
    ::madvise(at, bytes, MADV_RANDOM);
    ::madvise(at, bytes, MADV_NOHUGEPAGE);
}

std::mutex viewLock;
// Never destroyed, like the handle table: a worker may unmap after main returns.
std::map<const void*, std::size_t>& Views() {
    static auto* views = new std::map<const void*, std::size_t>;
    return *views;
}

// The views as the bus-error handler sees them: a fixed table it reads
// without a lock. A slot is filled (length, then start) before its view is
// handed out and emptied (start first) before the view is unmapped; slots
// change under viewLock only.
struct GuardSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::size_t> length{0};
    std::atomic<bool> damaged{false};
};
constexpr std::size_t kGuardSlots = 1024;
GuardSlot guards[kGuardSlots];
std::uintptr_t guardPage = 4096;
struct sigaction previousBusAction;
std::once_flag busHandlerInstalled;
ViewMappedHook viewMappedHook;

// A read of a view past the end of a file that shrank after it was mapped
// (or of a page the device cannot read) raises SIGBUS. The view's pages from
// the faulting one on are replaced by zero pages, the view is marked damaged,
// and the read goes on with zeros; the store looks at the mark. Any other
// bus error goes to what handled it before, as if there were no handler.
// Async-signal-safe: atomics, mmap, sigaction and raise only.
void OnBusError(int signal, siginfo_t* info, void*) {
    // The interrupted code may be about to read errno.
    const int savedErrno = errno;
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // A fault has a positive code; a bus error sent by a process has none.
    if (info->si_code > 0) {
        for (GuardSlot& slot : guards) {
            const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            const std::size_t length = slot.length.load(std::memory_order_acquire);
            if (!begin || at < begin || at - begin >= length)
                continue;
            const std::uintptr_t from = at & ~(guardPage - 1);
            const std::uintptr_t to = (begin + length + guardPage - 1) & ~(guardPage - 1);
            void* zeros = ::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                                 MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0);
            if (zeros == MAP_FAILED)
                break;
            slot.damaged.store(true, std::memory_order_release);
            errno = savedErrno;
            return;
        }
    }
    ::sigaction(SIGBUS, &previousBusAction, nullptr);
    // A fault comes back when the instruction runs again; a sent one does not.
    if (info->si_code <= 0)
        ::raise(signal);
    errno = savedErrno;
}

void InstallBusHandler() {
    std::call_once(busHandlerInstalled, [] {
        guardPage = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = &OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousBusAction);
    });
}

// Under viewLock.
GuardSlot* GuardOf(const void* view) {
    const auto begin = reinterpret_cast<std::uintptr_t>(view);
    for (GuardSlot& slot : guards)
        if (slot.begin.load(std::memory_order_relaxed) == begin)
            return &slot;
    return nullptr;
}

// The host path for a device path given in UTF-16; an embedded NUL cannot
// name a file.
std::optional<std::string> HostPath(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos || path.empty()) {
        SetLastError(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    return Utf16ToUtf8(path);
}

} // namespace

HANDLE CreateFileForMappingW(std::u16string_view path, DWORD access, DWORD /*shareMode*/,
                             const void* /*security*/, DWORD disposition, DWORD /*flags*/,
                             HANDLE /*templateFile*/) {
    if (access != GENERIC_READ || disposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto host = HostPath(path);
    if (!host)
        return INVALID_HANDLE_VALUE;
    // O_NONBLOCK: a FIFO must not hang the open; it is refused below anyway.
    const int openFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(host->c_str(), openFlags);
    if (fd < 0 && errno == ENOENT) {
        if (auto resolved = ResolvePathIgnoringCase(*host))
            fd = ::open(resolved->c_str(), openFlags);
        else
            errno = ENOENT;
    }
    if (fd < 0) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    int refused = 0;
    if (::fstat(fd, &st) != 0)
        refused = errno;
    else if (S_ISDIR(st.st_mode))
        refused = EISDIR;
    else if (!S_ISREG(st.st_mode))
        refused = ENODEV; // devices, FIFOs and sockets are no database
    if (refused) {
        ::close(fd);
        SetLastError(DWORD(refused));
        return INVALID_HANDLE_VALUE;
    }
    // FILE_FLAG_RANDOM_ACCESS: views are mapped for random access in any
    // case. The same hint on the descriptor would hold for every read of the
    // file, also those of a range set to sequential access, and keep them small.
    HANDLE h = detail::KernelObjects().Add(std::make_shared<FileObject>(KernelObject::Kind::File, fd));
    if (!h) {
        SetLastError(DWORD(EMFILE));
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info) {
    auto object = detail::KernelObjectOf<FileObject>(file, KernelObject::Kind::File);
    if (!object || !info) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct stat st {};
    if (::fstat(object->fd, &st) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    const auto size = std::uint64_t(st.st_size);
    const auto ino = std::uint64_t(st.st_ino);
    info->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    info->dwVolumeSerialNumber = DWORD(st.st_dev);
    info->nFileSizeHigh = DWORD(size >> 32);
    info->nFileSizeLow = DWORD(size);
    info->nNumberOfLinks = DWORD(st.st_nlink);
    info->nFileIndexHigh = DWORD(ino >> 32);
    info->nFileIndexLow = DWORD(ino);
    return TRUE;
}

HANDLE CreateFileMappingW(HANDLE file, const void* /*security*/, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, const char16_t* name) {
    auto object = detail::KernelObjectOf<FileObject>(file, KernelObject::Kind::File);
    if (!object)
        return HANDLE();
    if (protect != PAGE_READONLY || (name && *name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HANDLE();
    }
    struct stat st {};
    if (::fstat(object->fd, &st) != 0) {
        SetLastErrorFromErrno();
        return HANDLE();
    }
    const auto fileSize = std::uint64_t(st.st_size);
    std::uint64_t size = (std::uint64_t(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size == 0)
        size = fileSize;
    if (size == 0) {
        SetLastError(ERROR_EMPTY_FILE);
        return HANDLE();
    }
    // A read-only mapping cannot grow the file.
    if (size > fileSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HANDLE();
    }
    const int fd = ::fcntl(object->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        SetLastErrorFromErrno();
        return HANDLE();
    }
    auto mapping = std::make_shared<FileObject>(KernelObject::Kind::Mapping, fd);
    mapping->size = size;
    HANDLE h = detail::KernelObjects().Add(std::move(mapping));
    if (!h)
        SetLastError(DWORD(EMFILE));
    return h;
}

const void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                          std::size_t bytes) {
    auto object = detail::KernelObjectOf<FileObject>(mapping, KernelObject::Kind::Mapping);
    if (!object)
        return nullptr;
    const std::uint64_t offset = (std::uint64_t(offsetHigh) << 32) | offsetLow;
    const auto page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    if (access != FILE_MAP_READ || offset % page != 0 || offset >= object->size ||
        bytes > object->size - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::uint64_t length = bytes ? bytes : object->size - offset;
    if (length > SIZE_MAX) {
        SetLastError(DWORD(ENOMEM));
        return nullptr;
    }
    void* view = ::mmap(nullptr, std::size_t(length), PROT_READ, MAP_PRIVATE, object->fd, off_t(offset));
    if (view == MAP_FAILED) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    AdviseRandom(view, std::size_t(length));
    InstallBusHandler();
    {
        std::lock_guard guard(viewLock);
        GuardSlot* slot = GuardOf(nullptr);
        if (!slot) {
            ::munmap(view, std::size_t(length));
            SetLastError(DWORD(ENOMEM));
            return nullptr;
        }
        slot->damaged.store(false, std::memory_order_relaxed);
        slot->length.store(std::size_t(length), std::memory_order_release);
        slot->begin.store(reinterpret_cast<std::uintptr_t>(view), std::memory_order_release);
        Views()[view] = std::size_t(length);
    }
    if (viewMappedHook)
        viewMappedHook(view, std::size_t(length));
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    std::size_t length = 0;
    {
        std::lock_guard guard(viewLock);
        auto it = Views().find(view);
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = it->second;
        Views().erase(it);
        if (GuardSlot* slot = GuardOf(view)) {
            slot->begin.store(0, std::memory_order_release);
            slot->length.store(0, std::memory_order_release);
        }
    }
    ::munmap(const_cast<void*>(view), length);
    return TRUE;
}

const std::atomic<bool>* GetViewDamageMark(const void* view) {
    std::lock_guard guard(viewLock);
    if (!view)
        return nullptr;
    GuardSlot* slot = GuardOf(view);
    return slot ? &slot->damaged : nullptr;
}

ViewMappedHook SetViewMappedHook(ViewMappedHook hook) {
    std::swap(viewMappedHook, hook);
    return hook;
}

namespace {

// Whether [address, address + bytes) lies inside one view; when it does, its
// pages: views start on a page and their last page is mapped whole, so the
// range widened to whole pages stays inside the view's pages.
bool ViewPages(const void* address, std::size_t bytes, std::uintptr_t* first, std::uintptr_t* end) {
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    if (address) {
        std::lock_guard guard(viewLock);
        auto it = Views().upper_bound(address);
        if (it != Views().begin()) {
            --it;
            const std::uintptr_t offset = begin - reinterpret_cast<std::uintptr_t>(it->first);
            inside = offset <= it->second && bytes <= it->second - offset;
        }
    }
    if (!inside) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    *first = begin & ~(page - 1);
    *end = (begin + bytes + page - 1) & ~(page - 1);
    return true;
}

} // namespace

BOOL PrefetchView(const void* address, std::size_t bytes) {
    std::uintptr_t first = 0, end = 0;
    if (!ViewPages(address, bytes, &first, &end))
        return FALSE;
    if (bytes == 0)
        return TRUE;
    // Asking about every page of a long range would cost as much as the
    // reads it saves on a file in memory: its first, middle and last pages
    // stand for it. A short one is asked about in one call.
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    constexpr std::uintptr_t kShort = 16;
    bool resident = true;
    if ((end - first) / page <= kShort) {
        unsigned char state[kShort] = {};
        resident = ::mincore(reinterpret_cast<void*>(first), end - first, state) == 0;
        for (std::uintptr_t i = 0; i < (end - first) / page; ++i)
            resident = resident && (state[i] & 1);
    } else {
        const std::uintptr_t samples[] = {first, first + ((end - first) / page / 2) * page, end - page};
        for (std::uintptr_t at : samples) {
            unsigned char state = 0;
            resident = resident && ::mincore(reinterpret_cast<void*>(at), page, &state) == 0 && (state & 1);
        }
    }
    if (!resident)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_WILLNEED);
    return TRUE;
}

BOOL SetViewAccess(const void* address, std::size_t bytes, ViewAccess access) {
    std::uintptr_t first = 0, end = 0;
    if (!ViewPages(address, bytes, &first, &end))
        return FALSE;
    void* const at = reinterpret_cast<void*>(first);
    if (first == end) {
        return TRUE;
    } else if (access == ViewAccess::Random) {
        AdviseRandom(at, end - first);
    } else {
        // Sequential alone is not enough: the system takes the first fault
        // of a range whose pages before it are in memory (the record list,
        // in a database) for a random read, reads ahead in small pages and
        // starts nothing further. Large pages are read whole, with the next
        // ones asked for ahead, and mapped whole.
        ::madvise(at, end - first, MADV_SEQUENTIAL);
        ::madvise(at, end - first, MADV_HUGEPAGE);
    }
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    auto o = detail::KernelObjects().Get(object);
    if (!o || o->kind == KernelObject::Kind::Find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return detail::RemoveKernelObject(object, o->kind) ? TRUE : FALSE;
}

std::optional<std::string> FileToRemove(std::u16string_view path) {
    auto host = HostPath(path);
    if (!host)
        return std::nullopt;
    struct stat st {};
    std::string target = *host;
    if (::lstat(target.c_str(), &st) != 0) {
        auto resolved = ResolvePathIgnoringCase(target);
        if (!resolved)
            return std::nullopt;
        target = *resolved;
        if (::lstat(target.c_str(), &st) != 0) {
            SetLastErrorFromErrno();
            return std::nullopt;
        }
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(DWORD(EISDIR));
        return std::nullopt;
    }
    return target;
}

BOOL DeleteFileW(std::u16string_view path) {
    const auto file = FileToRemove(path);
    if (!file)
        return FALSE;
    const std::string& target = *file;
    if (::unlink(target.c_str()) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

int OpenRegularFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {};
    int refused = 0;
    if (::fstat(fd, &st) != 0)
        refused = errno;
    else if (S_ISDIR(st.st_mode))
        refused = EISDIR;
    else if (!S_ISREG(st.st_mode))
        refused = ENODEV;
    if (refused) {
        ::close(fd);
        errno = refused;
        return -1;
    }
    // A regular file reads the same either way; readers get the usual mode.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace plat
