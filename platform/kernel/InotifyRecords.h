// The records of one read of an inotify descriptor.
#pragma once

#include <cstddef>
#include <sys/inotify.h>

namespace plat {

// Calls `each` with every whole record among the `got` bytes read into
// `bytes` (aligned for inotify_event): each is checked against what was
// read before it is used, and a record cut short ends the walk.
template<class Each>
void ForEachInotifyRecord(const char* bytes, std::size_t got, Each&& each) {
    std::size_t at = 0;
    while (at + sizeof(inotify_event) <= got) {
        const auto* e = reinterpret_cast<const inotify_event*>(bytes + at);
        const std::size_t size = sizeof(inotify_event) + e->len;
        if (size > got - at)
            return;
        at += size;
        each(*e);
    }
}

} // namespace plat
