// The search of one results screen: the search state (text, match case,
// results under their lock, worker thread, stop event) and the worker that
// scans every entry record of the open database for the text's UTF-8 bytes.
//
// The user-interface thread owns the object: it sets the text and the match
// case, starts and stops searches, and reads the results under the lock. A
// database whose file changes under the scan (CPdbFile::IsDamaged) ends the
// search as cancelled, with the hits found until then. The
// worker reads the database without a lock, so the database must stay open
// until StopSearch has returned. The worker reports only by posting: status
// codes as message 1025 to the status window, and the item-count notice to a
// listener that must post too; it never waits for the user-interface thread.
#pragma once

#include "platform/Types.h"
#include "platform/kernel/Thread.h"
#include "search/RecordMatch.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPdbFile;

// Posted to the status window; the status code is the first parameter.
inline constexpr plat::UINT WM_SEARCH_STATUS = 1025;

enum SearchStatus : plat::WPARAM {
    SearchStarted = 0,
    SearchComplete = 1,
    SearchCancelled = 2,
    SearchLimitReached = 3,
};

class SearchEngine {
public:
    // Posts one message; safe from any thread; must not wait for the receiver.
    using PostFunction = std::function<plat::BOOL(plat::Hwnd, plat::UINT, plat::WPARAM, plat::LPARAM)>;

    // Told on the worker thread after each hit is appended. It holds no lock
    // and must not wait for the user-interface thread (post, or mark for the
    // next paint): StopSearch blocks that thread until the worker ends.
    class ItemCountListener {
    public:
        virtual void ItemCountChanged() = 0;
        // Told on the worker after each entry that was no hit, so that a
        // listener that tells the list less often than each hit can still
        // tell it soon after the last one. Must be cheap.
        virtual void EntryPassed() {}

    protected:
        ~ItemCountListener() = default;
    };

    SearchEngine(const CPdbFile& database, plat::Hwnd statusWindow, PostFunction post);
    ~SearchEngine(); // stops the search
    SearchEngine(const SearchEngine&) = delete;
    SearchEngine& operator=(const SearchEngine&) = delete;

    // Set by the owner before StartSearch, never while a search runs.
    std::u16string searchText;
    bool matchCase = false;
    void SetItemCountListener(ItemCountListener* listener) { itemCountListener = listener; }
    // The screens keep the processor with the idle level (7), the default. A
    // program with no screen to keep responsive (the tool) may ask for another.
    void SetWorkerPriority(int level) { workerPriority = level; }

    // Stops any running search, then starts a worker of idle priority that
    // ends after `maxItems` hits (0: no limit). The caller has emptied the
    // results. False when the event or the thread could not be made; nothing
    // is posted then.
    bool StartSearch(std::uint32_t maxItems);
    // Asks the worker to stop, waits for it to end and closes its handles;
    // nothing when there is no worker.
    void StopSearch();
    bool HasWorker() const { return bool(workerThread); }
    // Whether the running search has been asked to stop (for the worker's side).
    bool StopRequested() const;

    // Empties the results under the lock; StopSearch first.
    void ClearResults();
    // The results list reads these, taking the lock around every read.
    std::vector<std::uint32_t>& Results() { return results; }
    plat::CRITICAL_SECTION& ResultsLock() { return resultsLock; }
    // A copy taken under the lock.
    std::vector<std::uint32_t> CopyResults();

private:
    static plat::DWORD SearchWorker(void* engine);
    SearchStatus Scan();
    void Post(SearchStatus status) const;

    const CPdbFile& database;
    const plat::Hwnd statusWindow;
    const PostFunction post;
    ItemCountListener* itemCountListener = nullptr;
    int workerPriority = plat::THREAD_PRIORITY_IDLE;

    std::vector<std::uint32_t> results;
    plat::CRITICAL_SECTION resultsLock;
    plat::HANDLE workerThread;
    plat::HANDLE stopEvent;

    // Handed to the worker by StartSearch: the worker never reads the fields
    // the owner may change, and the settings are not touched off their thread.
    std::string pattern;
    MatchCase mode = MatchCase::Ignore;
    std::uint32_t limit = 0;
};
