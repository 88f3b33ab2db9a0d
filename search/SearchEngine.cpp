#include "search/SearchEngine.h"

#include "platform/kernel/Unicode.h"
#include "search/ByteSample.h"
#include "store/PdbFile.h"

#include <algorithm>
#include <span>

namespace {

// The worker asks the system to read the file ahead of its scan in pieces
// of this size, this far ahead of the record it scans: enough reads in
// flight to keep a storage card busy while the scan keeps up.
constexpr std::size_t kReadAheadPiece = std::size_t(2) << 20;
constexpr std::size_t kReadAheadDistance = std::size_t(8) << 20;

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
    const ByteCounts sample = SampleEntryBytes(database);
    const RecordMatch match(pattern, mode, &sample);
    const std::span<const std::uint8_t> file = database.GetFileBytes();
    std::size_t readAhead = 0; // the file's bytes asked for so far
    for (std::uint32_t i = 0;; ++i) {
        std::uint8_t kind = 0;
        std::uint32_t size = 0;
        const std::uint8_t* record = database.GetRecord(i, &kind, &size);
        if (!record) {
            // A file changed under the scan ends it with what was found.
            return database.IsDamaged() ? SearchCancelled : SearchComplete;
        }
        if (plat::WaitForSingleObject(stopEvent, 0) == plat::WAIT_OBJECT_0) {
            return SearchCancelled;
        }
        if (kind != RecordKind::Entry) {
            continue;
        }
        // The mapping has no read-ahead of its own (it is mapped for the
        // screens' random access): on a file not yet in memory the scan would
        // wait for it a page at a time.
        const std::size_t needed = std::size_t(record - file.data()) + size + kReadAheadDistance;
        while (readAhead < needed && readAhead < file.size()) {
            const std::size_t bytes = std::min(kReadAheadPiece, file.size() - readAhead);
            plat::PrefetchView(file.data() + readAhead, bytes);
            readAhead += bytes;
        }
        if (!match.Contains(record, size)) {
            if (itemCountListener) {
                itemCountListener->EntryPassed();
            }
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
