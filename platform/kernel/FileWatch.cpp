#include "platform/kernel/FileWatch.h"

#include "platform/kernel/InotifyRecords.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr std::uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

struct Watch {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
    int descriptor = -1; // inotify's watch descriptor, shared by watches of one file
    FileChangeHandler handler;
};

// The watches and the thread. `lock` guards the table; `running` is held
// while handlers run, so that a stop can wait for the one in progress.
class Watcher {
public:
    static Watcher& Get() {
        // Never destroyed: a watch may be stopped while static destruction runs.
        static auto* watcher = new Watcher;
        return *watcher;
    }

    std::uint64_t Add(const std::filesystem::path& path, FileChangeHandler handler) {
        std::lock_guard guard(lock);
        if (!Start())
            return 0;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return 0;
        const int wd = inotify_add_watch(in, path.c_str(), kEvents);
        if (wd < 0)
            return 0;
        const std::uint64_t id = next++;
        watches[id] = Watch{path, st.st_dev, st.st_ino, wd, std::move(handler)};
        return id;
    }

    void Remove(std::uint64_t id) {
        {
            std::lock_guard guard(lock);
            auto it = watches.find(id);
            if (it == watches.end())
                return;
            const int wd = it->second.descriptor;
            watches.erase(it);
            bool shared = false;
            for (const auto& [other, w] : watches)
                shared |= w.descriptor == wd;
            if (!shared)
                inotify_rm_watch(in, wd);
        }
        if (std::this_thread::get_id() != threadId) {
            std::lock_guard wait(running);
        }
    }

private:
    // Under lock.
    bool Start() {
        if (in >= 0)
            return true;
        in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (in < 0)
            return false;
        // The thread lives as long as the process, like the watcher object.
        std::thread thread([this] { Run(); });
        threadId = thread.get_id();
        thread.detach();
        return true;
    }

    void Run() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd fds{in, POLLIN, 0};
            if (::poll(&fds, 1, -1) < 0 && errno != EINTR)
                return;
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got <= 0)
                continue;
            std::vector<std::pair<int, std::uint32_t>> events;
            ForEachInotifyRecord(buffer, std::size_t(got),
                                 [&](const inotify_event& e) { events.emplace_back(e.wd, e.mask); });
            Dispatch(events);
        }
    }

    void Dispatch(const std::vector<std::pair<int, std::uint32_t>>& events) {
        std::lock_guard busy(running);
        std::vector<std::pair<std::uint64_t, FileChangeHandler>> due;
        {
            std::lock_guard guard(lock);
            for (auto& [id, w] : watches) {
                for (const auto& [wd, mask] : events) {
                    if (wd != w.descriptor)
                        continue;
                    // Permissions and times alone change nothing the program
                    // reads; ATTRIB also reports the loss of the file's name.
                    if ((mask & ~IN_ISDIR) == IN_ATTRIB && StillNamed(w))
                        continue;
                    due.emplace_back(id, w.handler);
                    break;
                }
            }
        }
        for (auto& [id, handler] : due) {
            bool live = false;
            {
                std::lock_guard guard(lock);
                live = watches.count(id) != 0;
            }
            if (live && handler)
                handler();
        }
    }

    static bool StillNamed(const Watch& w) {
        struct stat st {};
        return ::stat(w.path.c_str(), &st) == 0 && st.st_dev == w.device && st.st_ino == w.inode;
    }

    std::mutex lock;
    std::mutex running;
    std::map<std::uint64_t, Watch> watches;
    std::uint64_t next = 1;
    int in = -1;
    std::thread::id threadId;
};

} // namespace

std::uint64_t WatchFileChanges(const std::filesystem::path& path, FileChangeHandler handler) {
    return Watcher::Get().Add(path, std::move(handler));
}

void StopWatchingFile(std::uint64_t watch) {
    if (watch)
        Watcher::Get().Remove(watch);
}

} // namespace plat
