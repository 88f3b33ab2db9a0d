#include "search/SearchEngine.h"

#include "platform/kernel/Unicode.h"
#include "search/ByteSample.h"
#include "store/PdbFile.h"

#include <algorithm>
#include <span>

namespace {

// The part of the file ahead of the scan that is read as a scan in order
// wants (large reads, started ahead of it, kept in large pages). The mapping
// is made for the screens' random access, under which a scan of a file not
// in memory would wait for one page at a time; behind the scan it goes back
// to that, so that the screens' reads elsewhere in the file, during a search
// too, fetch only what they touch.
constexpr std::size_t kSequentialWindow = std::size_t(16) << 20;

// The window of the file set to sequential access, given back to random
// access when it moves on and when the scan ends.
class SequentialWindow {
public:
    explicit SequentialWindow(std::span<const std::uint8_t> file) : file(file) {}
    ~SequentialWindow() { Release(); }
    SequentialWindow(const SequentialWindow&) = delete;
    SequentialWindow& operator=(const SequentialWindow&) = delete;

    // [offset, offset + size) of the file is about to be scanned.
    void Cover(std::size_t offset, std::size_t size) {
        if (offset >= from && offset + size <= to) {
            return;
        }
        Release();
        from = offset;
        to = std::min(file.size(), offset + std::max(size, kSequentialWindow));
        plat::SetViewAccess(file.data() + from, to - from, plat::ViewAccess::Sequential);
    }

private:
    void Release() {
        if (to > from) {
            plat::SetViewAccess(file.data() + from, to - from, plat::ViewAccess::Random);
        }
        from = to = 0;
    }

    std::span<const std::uint8_t> file;
    std::size_t from = 0, to = 0;
};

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
    SequentialWindow window(file);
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
        window.Cover(std::size_t(record - file.data()), size);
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
