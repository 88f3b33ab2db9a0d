#include "platform/kernel/FolderWatch.h"

#include "platform/kernel/InotifyRecords.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace plat {

namespace {

// File systems whose inotify events cover only what this machine changes
// (network file systems) or that may not send them at all (FUSE).
bool NoticesComplete(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return false;
    static constexpr unsigned long kUntrusted[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x65735546, // FUSE
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x73757245, // Coda
        0x564C,     // NCP
        0x0BD00BD0, // Lustre
        0x01161970, // GFS2
        0x7461636F, // OCFS2
    };
    for (unsigned long type : kUntrusted)
        if ((static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul) == type)
            return false;
    return true;
}

std::uint32_t ToInotify(std::uint32_t changes) {
    std::uint32_t mask = IN_DELETE_SELF | IN_MOVE_SELF;
    if (changes & FolderWatch::EntryAdded)
        mask |= IN_CREATE | IN_MOVED_TO;
    if (changes & FolderWatch::EntryRemoved)
        mask |= IN_DELETE | IN_MOVED_FROM;
    if (changes & FolderWatch::EntryChanged)
        mask |= IN_ATTRIB;
    if (changes & FolderWatch::FileWritten)
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    return mask;
}

std::uint32_t FromInotify(std::uint32_t mask, bool named) {
    std::uint32_t changes = 0;
    if (mask & (IN_CREATE | IN_MOVED_TO))
        changes |= FolderWatch::EntryAdded;
    if (mask & (IN_DELETE | IN_MOVED_FROM))
        changes |= FolderWatch::EntryRemoved;
    if (mask & IN_ATTRIB)
        changes |= FolderWatch::EntryChanged;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        changes |= FolderWatch::FileWritten;
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))
        changes |= FolderWatch::SelfGone;
    if ((mask & IN_ISDIR) && named)
        changes |= FolderWatch::IsFolder;
    return changes;
}

std::mutex limitLock;
std::optional<std::size_t> watchLimit;

bool AtLimit(std::size_t made) {
    std::lock_guard guard(limitLock);
    return watchLimit && made >= *watchLimit;
}

} // namespace

void FolderWatch::SetWatchLimit(std::optional<std::size_t> limit) {
    std::lock_guard guard(limitLock);
    watchLimit = limit;
}

FolderWatch::~FolderWatch() {
    CloseLocked();
}

void FolderWatch::CloseLocked() {
    if (fd >= 0)
        ::close(fd);
    if (mounts >= 0)
        ::close(mounts);
    fd = mounts = -1;
    made = 0;
    tests.clear();
}

bool FolderWatch::OpenLocked() {
    if (fd >= 0)
        return true;
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    // Polled, the mount table reports by POLLPRI a change since it was opened.
    mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    return true;
}

bool FolderWatch::Watch(const std::string& path, std::uint32_t changes, Test matters) {
    std::lock_guard guard(lock);
    if (path.empty() || path.find('\0') != std::string::npos || AtLimit(made) || !OpenLocked() ||
        !NoticesComplete(path))
        return false;
    const int wd = inotify_add_watch(fd, path.c_str(), ToInotify(changes) | IN_MASK_ADD);
    if (wd < 0)
        return false;
    ++made;
    // The same folder reached by two paths is one watch with two tests.
    tests[wd].push_back(matters ? std::move(matters)
                                : Test([](std::uint32_t, std::string_view) { return true; }));
    return true;
}

void FolderWatch::DrainLocked() {
    if (fd < 0 || changed)
        return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        ForEachInotifyRecord(buffer, std::size_t(got), [this](const inotify_event& e) {
            if (e.mask & IN_Q_OVERFLOW) {
                changed = true;
                return;
            }
            const std::string_view name(e.name, e.len ? ::strnlen(e.name, e.len) : 0);
            const std::uint32_t what = FromInotify(e.mask, !name.empty());
            if (what & SelfGone) {
                changed = true;
                return;
            }
            auto found = tests.find(e.wd);
            if (found == tests.end())
                return;
            for (const Test& test : found->second)
                if (test(what, name)) {
                    changed = true;
                    return;
                }
        });
    }
    if (mounts >= 0 && !changed) {
        pollfd p{mounts, POLLPRI, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)))
            changed = true;
    }
}

bool FolderWatch::Changed() {
    std::lock_guard guard(lock);
    DrainLocked();
    return changed;
}

void FolderWatch::Reset() {
    std::lock_guard guard(lock);
    CloseLocked();
    changed = false;
}

} // namespace plat
