#include "platform/ui/chrome/ChangeNotify.h"

#include "platform/kernel/File.h"
#include "platform/kernel/InotifyRecords.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Messages.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

// Registrations, records handed out and the watcher: guarded by `lock`; the
// watcher thread only posts.
class Notices {
public:
    static Notices& Get() {
        static Notices notices;
        return notices;
    }
    ~Notices() {
        StopWatcher();
        for (auto& [n, target] : outstanding)
            delete n;
    }

    void Register(Hwnd hwnd, DWORD mask) {
        std::lock_guard guard(lock);
        SweepLocked();
        windows[hwnd.value] = mask;
        if (!watcher.joinable())
            StartWatcherLocked();
    }

    bool Deregister(Hwnd hwnd) {
        bool stop = false;
        {
            std::lock_guard guard(lock);
            if (!windows.erase(hwnd.value))
                return false;
            stop = windows.empty();
        }
        if (stop)
            StopWatcher();
        return true;
    }

    bool Free(FILECHANGENOTIFY* n) {
        std::lock_guard guard(lock);
        auto it = outstanding.find(n);
        if (it == outstanding.end())
            return false;
        outstanding.erase(it);
        delete n;
        SweepLocked();
        return true;
    }

    void Post(LONG eventId, std::u16string_view item) {
        std::lock_guard guard(lock);
        for (const auto& [value, mask] : windows) {
            if (!(DWORD(eventId) & mask))
                continue;
            auto* n = new FILECHANGENOTIFY;
            n->fci.wEventId = eventId;
            n->fci.item = std::u16string(item);
            if (PostMessageW(Hwnd(value), WM_FILECHANGEINFO, 0, LPARAM(n)))
                outstanding.emplace(n, value);
            else
                delete n;
        }
    }

    std::size_t Outstanding() {
        std::lock_guard guard(lock);
        return outstanding.size();
    }

private:
    // A notice posted to a window that has since gone can never be delivered
    // (its handle is refused) nor freed by it: release it here, on the
    // user-interface thread that owns the windows.
    void SweepLocked() {
        for (auto it = outstanding.begin(); it != outstanding.end();) {
            if (!IsWindow(Hwnd(it->second))) {
                delete it->first;
                it = outstanding.erase(it);
            } else {
                ++it;
            }
        }
    }

    void StartWatcherLocked() {
        stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopFd < 0)
            return;
        const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (in < 0) {
            ::close(stopFd);
            stopFd = -1;
            return;
        }
        // Folders are read and watched here, on the caller's thread, so a card
        // that comes right after the registration is seen.
        auto folders = paths::MediaFolders();
        auto watched = std::make_shared<std::map<int, std::filesystem::path>>();
        AddMissing(in, folders, *watched);
        watcher =
            std::thread([this, fd = stopFd, in, folders, watched] { Watch(fd, in, folders, *watched); });
    }

    static void AddMissing(int in, const std::vector<std::filesystem::path>& folders,
                           std::map<int, std::filesystem::path>& watched) {
        for (const std::filesystem::path& folder : folders) {
            bool have = false;
            for (const auto& [wd, p] : watched)
                have |= p == folder;
            if (have)
                continue;
            const int wd = inotify_add_watch(in, folder.c_str(),
                                             IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                                 IN_DELETE_SELF | IN_ONLYDIR);
            if (wd >= 0)
                watched[wd] = folder;
        }
    }

    void StopWatcher() {
        std::thread t;
        int fd = -1;
        {
            std::lock_guard guard(lock);
            t = std::move(watcher);
            fd = stopFd;
            stopFd = -1;
        }
        if (fd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
        }
        if (t.joinable())
            t.join();
        if (fd >= 0)
            ::close(fd);
    }

    void Watch(int stop, int in, const std::vector<std::filesystem::path>& folders,
               std::map<int, std::filesystem::path>& watched) {
        auto addMissing = [&] { AddMissing(in, folders, watched); };
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds[2] = {{stop, POLLIN, 0}, {in, POLLIN, 0}};
            // A media folder that does not exist yet is looked for again now and then.
            const int ready = ::poll(fds, 2, 1000);
            if (ready < 0 && errno != EINTR)
                break;
            if (fds[0].revents)
                break;
            if (ready <= 0 || !(fds[1].revents & POLLIN)) {
                addMissing();
                continue;
            }
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            ForEachInotifyRecord(buffer, std::size_t(got), [&](const inotify_event& e) {
                auto folder = watched.find(e.wd);
                if (folder == watched.end())
                    return;
                if (e.mask & (IN_DELETE_SELF | IN_IGNORED)) {
                    watched.erase(folder);
                    return;
                }
                if (!(e.mask & IN_ISDIR) || e.len == 0)
                    return;
                const std::string name(e.name, strnlen(e.name, e.len));
                const std::u16string item = Utf8ToUtf16Lenient((folder->second / name).string());
                if (e.mask & (IN_CREATE | IN_MOVED_TO))
                    Post(SHCNE_DRIVEADD, item);
                else if (e.mask & (IN_DELETE | IN_MOVED_FROM))
                    Post(SHCNE_DRIVEREMOVED, item);
            });
        }
        ::close(in);
    }

    std::mutex lock;
    std::map<std::uint32_t, DWORD> windows;
    std::map<FILECHANGENOTIFY*, std::uint32_t> outstanding; // record -> window it was posted to
    std::thread watcher;
    int stopFd = -1;
};

} // namespace

BOOL SHChangeNotifyRegister(Hwnd hwnd, const SHCHANGENOTIFYENTRY* entry) {
    if (!entry || !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Notices::Get().Register(hwnd, entry->dwEventMask);
    return TRUE;
}

BOOL SHChangeNotifyDeregister(Hwnd hwnd) {
    return Notices::Get().Deregister(hwnd) ? TRUE : FALSE;
}

BOOL SHChangeNotifyFree(FILECHANGENOTIFY* notify) {
    if (!notify || !Notices::Get().Free(notify)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

void SHChangeNotifyPost(LONG eventId, std::u16string_view item) {
    Notices::Get().Post(eventId, item);
}

std::size_t OutstandingChangeNotices() {
    return Notices::Get().Outstanding();
}

} // namespace plat
