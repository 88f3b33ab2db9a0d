// Notices that another program changed a file the program has open: written
// to, cut short, renamed or deleted, or replaced by another file of the same
// name. One inotify descriptor and one thread serve the whole process; the
// thread starts with the first watch.
//
// It does not report changes made before the watch began, changes of
// permissions or times alone, or changes on file systems without inotify
// (network shares): those go unnoticed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace plat {

// Runs on the watching thread, once per change seen; it must not wait for
// another thread (post a message, set a flag). Changes are told in the order
// they happened, and to the watches of one file in the order they were made.
using FileChangeHandler = std::function<void()>;

// Starts watching the file now at `path`. 0 when it cannot be watched.
std::uint64_t WatchFileChanges(const std::filesystem::path& path, FileChangeHandler handler);
// Stops a watch: when it returns, the handler is not running and will not
// run again (unless called from the handler itself). Unknown ids are ignored.
void StopWatchingFile(std::uint64_t watch);

} // namespace plat
