// The search results: a one-line status above a paged list of the entries
// found, and the search that fills it. The screen asks for the text as soon
// as it shows (and again on "New Search"), then runs the search on a worker
// of idle priority; hits appear while the worker runs. The second button of
// the menu bar reads "Stop Search" from the worker's start until its last
// status, "New Search" otherwise. Choosing a result opens the record list on
// the entry's category with the entry's detail screen on top.
//
// Done, Cancel and Back only move the screen below the one under it: a
// running search goes on and the results stay for the next time. The search
// is stopped, and the worker waited for, when the window is destroyed, which
// every path that closes the database does first. The worker's statuses and
// the list's count changes are posted, so once the window is gone they are
// dropped unread.
#pragma once

#include "app/BaseDlg.h"
#include "controls/HLListViewCtrl.h"
#include "search/SearchEngine.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class CSearchResultsDlg : public CBaseDlg {
public:
    static constexpr int kPageSize = 8;

    CSearchResultsDlg();
    ~CSearchResultsDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // Runs on the worker after each hit has been handed to the list (every
    // hit, while one is set); it may wait (the tool's scripts and tests hold
    // a search there), but must end once the search is asked to stop. Set
    // only while no search runs.
    using HitObserver = std::function<void(SearchEngine& search)>;
    void SetHitObserver(HitObserver observer) { hitObserver = std::move(observer); }

    // The results, the lock and the worker: made with the window, whose
    // handle receives the worker's statuses.
    SearchEngine* Search() { return search ? &*search : nullptr; }
    // Whether a search has started whose last status has not been handled.
    bool Searching() const { return unreported > 0; }

    CHLListViewCtrl resultsList;
    plat::Hwnd status;
    std::u16string searchText;
    bool matchCase = false;

private:
    // The engine's item-count listener, on the worker: tells the list, then
    // the observer. The first hit of a search reaches the list at once, the
    // others at most once a frame (a hit held back goes with the first entry
    // scanned after the frame); the last status brings the final count.
    class HitNotifier : public SearchEngine::ItemCountListener {
    public:
        explicit HitNotifier(CSearchResultsDlg& screen) : screen(screen) {}
        void ItemCountChanged() override;
        void EntryPassed() override {
            if (untold)
                TellList();
        }
        // Before a search starts (the worker reads it from then on).
        void Reset() { told = untold = false; }

    private:
        void TellList();

        CSearchResultsDlg& screen;
        bool told = false;   // a hit of this search has reached the list
        bool untold = false; // a hit has not
        std::chrono::steady_clock::time_point lastTold;
    };

    void OnInitDialog();
    void FitStatusHeight();
    void OnDestroy();
    void NewSearch();
    void StopSearch();
    void OnStatus(plat::WPARAM code);
    void SwitchSecondButton(plat::UINT from, plat::UINT to, plat::UINT label);
    void OpenResult();
    void Describe(std::string& out);

    std::optional<SearchEngine> search;
    HitNotifier notifier{*this};
    HitObserver hitObserver;
    // Searches started whose last status has not arrived yet; each counts as
    // a running worker for headless runs until then.
    int unreported = 0;
};
