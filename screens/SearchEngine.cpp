#include "screens/SearchEngine.h"

#include "platform/kernel/Text.h"
#include "store/PdbFile.h"

#include <algorithm>
#include <span>

namespace {

// Bytes of the mapping the worker asks the system for at a time.
constexpr std::size_t kPopulateChunk = std::size_t(1) << 20;

} // namespace

SearchEngine::SearchEngine(const CPdbFile& db, plat::Hwnd window, PostFunction postFunction)
    : database(db), statusWindow(window), post(std::move(postFunction)) {
    plat::InitializeCriticalSection(&resultsLock);
}

SearchEngine::~SearchEngine() {
    StopSearch();
    plat::DeleteCriticalSection(&resultsLock);
}

bool SearchEngine::StartSearch(std::uint32_t maxItems) {
    StopSearch();
    pattern = plat::Utf16ToUtf8(searchText);
    mode = matchCase ? MatchCase::Exact : MatchCase::Ignore;
    limit = maxItems;

    stopEvent = plat::CreateEventW(nullptr, plat::TRUE, plat::FALSE, nullptr);
    if (!stopEvent) {
        return false;
    }
    workerThread =
        plat::CreateThread(nullptr, 0, &SearchEngine::SearchWorker, this, plat::CREATE_SUSPENDED, nullptr);
    if (!workerThread) {
        plat::CloseHandle(stopEvent);
        stopEvent = plat::HANDLE();
        return false;
    }
    plat::SetThreadPriority(workerThread, workerPriority);
    plat::ResumeThread(workerThread);
    return true;
}

void SearchEngine::StopSearch() {
    if (!workerThread) {
        return;
    }
    plat::SetEvent(stopEvent);
    plat::WaitForSingleObject(workerThread, plat::INFINITE);
    plat::CloseHandle(workerThread);
    plat::CloseHandle(stopEvent);
    workerThread = plat::HANDLE();
    stopEvent = plat::HANDLE();
}

bool SearchEngine::StopRequested() const {
    return stopEvent && plat::WaitForSingleObject(stopEvent, 0) == plat::WAIT_OBJECT_0;
}

void SearchEngine::ClearResults() {
    plat::CriticalSectionLock lock(resultsLock);
    results.clear();
}

std::vector<std::uint32_t> SearchEngine::CopyResults() {
    plat::CriticalSectionLock lock(resultsLock);
    return results;
}

void SearchEngine::Post(SearchStatus status) const {
    if (post) {
        post(statusWindow, WM_SEARCH_STATUS, status, 0);
    }
}

plat::DWORD SearchEngine::SearchWorker(void* parameter) {
    auto* self = static_cast<SearchEngine*>(parameter);
    self->Post(SearchStarted);
    SearchStatus status;
    try {
        status = self->Scan();
    } catch (...) {
        // Only the results vector can fail to grow; what was found stays.
        status = SearchCancelled;
    }
    self->Post(status);
    return 0;
}

SearchStatus SearchEngine::Scan() {
    const RecordMatch match(pattern, mode);
    const std::span<const std::uint8_t> file = database.GetFileBytes();
    std::size_t populated = 0; // the file's bytes asked for so far
    for (std::uint32_t i = 0;; ++i) {
        std::uint8_t kind = 0;
        std::uint32_t size = 0;
        const std::uint8_t* record = database.GetRecord(i, &kind, &size);
        if (!record) {
            return SearchComplete;
        }
        if (plat::WaitForSingleObject(stopEvent, 0) == plat::WAIT_OBJECT_0) {
            return SearchCancelled;
        }
        if (kind != RecordKind::Entry) {
            continue;
        }
        // The pages up to a chunk beyond this record are mapped in one request
        // each, not faulted in one by one; and the matcher's prefetches, which
        // a page not yet mapped would drop, reach the memory.
        const std::size_t needed = std::size_t(record - file.data()) + size + kPopulateChunk;
        while (populated < needed && populated < file.size()) {
            const std::size_t bytes = std::min(kPopulateChunk, file.size() - populated);
            plat::PopulateView(file.data() + populated, bytes);
            populated += bytes;
        }
        if (!match.Contains(record, size)) {
            continue;
        }
        std::size_t count;
        {
            plat::CriticalSectionLock lock(resultsLock);
            results.push_back(i);
            count = results.size();
        }
        if (itemCountListener) {
            itemCountListener->ItemCountChanged();
        }
        if (count == limit) {
            return SearchLimitReached;
        }
    }
}
