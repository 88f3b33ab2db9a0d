// Tells whether anything that matters has changed in a set of watched
// folders and files since they were watched: one inotify instance, each
// watch with a test of its own that says which of its events matter, and
// the mount table, whose changes (a card mounted over a folder already
// watched) the folders' own events do not show.
//
// Events are queued by the kernel while the changing call runs, so once a
// call that changed a watched folder has returned, in any process, Changed
// reports it. Not seen: changes made through another name of a file (a hard
// link), writes through a mapping, and changes on file systems that report
// only their own machine's (network and FUSE file systems, which Watch
// refuses). Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plat {

class FolderWatch {
public:
    // What an event says happened (bits; a watch asks for some of them).
    enum Change : std::uint32_t {
        EntryAdded = 1 << 0,   // created, or moved in
        EntryRemoved = 1 << 1, // deleted, or moved out
        EntryChanged = 1 << 2, // its attributes
        FileWritten = 1 << 3,  // written to, or closed after writing
        SelfGone = 1 << 4,     // the watched object itself deleted, moved or unmounted
        IsFolder = 1 << 5,     // set on entry events about a folder
    };
    static constexpr std::uint32_t kEntries = EntryAdded | EntryRemoved | EntryChanged | SelfGone;

    // `changes` of one event and the name of the entry it concerns, empty
    // for the watched object itself.
    using Test = std::function<bool(std::uint32_t changes, std::string_view name)>;

    FolderWatch() = default;
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches `path` (links followed) for `changes` (SelfGone always);
    // `matters` decides which events count (none: all). False when no
    // watch can be made: the watch limit, no such path, or a file system
    // whose notices cannot be trusted; the caller then looks at the path
    // itself every time.
    bool Watch(const std::string& path, std::uint32_t changes, Test matters = {});

    // True when an event that matters (or a lost event, a watch gone, a
    // change of the mount table) came since the last Reset; it stays true.
    bool Changed();

    // Drops every watch; Changed is false again.
    void Reset();

    // Watches one object may make before Watch fails as at the kernel's
    // limit (none: the kernel's limit alone), so that tests reach it.
    static void SetWatchLimit(std::optional<std::size_t> limit);

private:
    bool OpenLocked();
    void DrainLocked();
    void CloseLocked();

    std::mutex lock;
    int fd = -1;
    int mounts = -1; // /proc/self/mountinfo, polled for changes
    bool changed = false;
    std::size_t made = 0;
    std::unordered_map<int, std::vector<Test>> tests; // by watch descriptor
};

} // namespace plat
