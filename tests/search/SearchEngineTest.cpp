#include "search/SearchEngine.h"

#include "authoring/PdbWriter.h"
#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <vector>

using authoring::ContentBuilder;
using authoring::Kind;

namespace {

const plat::Hwnd kStatusWindow(77);

// Keeps what the worker posts and lets the test wait for the final status.
class PostRecorder {
public:
    SearchEngine::PostFunction Function() {
        return [this](plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(hwnd, kStatusWindow);
            EXPECT_EQ(message, 1025u);
            EXPECT_EQ(lParam, 0);
            statuses.push_back(int(wParam));
            changed.notify_all();
            return plat::TRUE;
        };
    }
    // The statuses of one search, once its final one has arrived.
    std::vector<int> WaitForEnd() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !statuses.empty() && statuses.back() != SearchStarted; });
        std::vector<int> seen;
        seen.swap(statuses);
        return seen;
    }
    void Clear() {
        std::lock_guard lock(mutex);
        statuses.clear();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> statuses;
};

struct Database {
    testing_support::TempDir dir;
    CPdbFile file;
    explicit Database(const ContentBuilder& builder) {
        const std::string path = (dir.path() / "HL_Search.PDB").string();
        EXPECT_TRUE(builder.Build().WriteTo(path));
        EXPECT_EQ(file.Open(plat::Widen(path)), CPdbFile::Ok);
    }
};

authoring::Bytes Text(const std::string& s) {
    return authoring::Bytes(s.begin(), s.end());
}

// Record numbers are asserted below, so the order of adding matters.
ContentBuilder Guide() {
    ContentBuilder b;
    std::uint16_t dining = b.AddCategory(authoring::kNone, "Cafe Corner", Kind::Category); // 0
    std::uint16_t cafes = b.AddCategory(dining, "Little cafes");                           // 1
    b.AddEntry(cafes, "Harbour Cafe", 1, Text("The best cafe, a cafe by the water"));      // 2
    b.AddEntry(cafes, "Noir", 1, Text("CAFE NOIR"));                                       // 3
    b.AddEntry(cafes, "Tea House", 1, Text("tea and scones"));                             // 4
    b.AddEntry(cafes, "Belle", 1, Text("Le caf\xC3\xA9 Belle"));                           // 5
    b.AddRecord(Kind::PlainText, authoring::PlainTextRecord("cafe scones teapot"));        // 6
    b.AddEntry(cafes, "Corner", 1, Text("Mixed Cafe"));                                    // 7
    // An entry whose header bytes spell a word that its text does not hold.
    b.AddRawRecord(3, {'Q', 'Z', 0xFF, 0xFF, 0, 0, 0, 10, 0, 0, 'x', 0}); // 8
    return b;
}

struct SearchRun {
    std::vector<int> statuses;
    std::vector<std::uint32_t> results;
};

SearchRun Search(const CPdbFile& db, const std::u16string& text, bool matchCase, std::uint32_t max = 100) {
    PostRecorder recorder;
    SearchEngine engine(db, kStatusWindow, recorder.Function());
    engine.searchText = text;
    engine.matchCase = matchCase;
    EXPECT_TRUE(engine.StartSearch(max));
    SearchRun run;
    run.statuses = recorder.WaitForEnd();
    engine.StopSearch();
    run.results = engine.CopyResults();
    return run;
}

} // namespace

TEST(SearchEngineTest, FindsEachMatchingEntryOnceInRecordOrder) {
    Database db(Guide());
    struct Case {
        std::u16string text;
        bool matchCase;
        std::vector<std::uint32_t> hits;
    };
    const Case cases[] = {
        {u"cafe", false, {2, 3, 7}}, // CAFE, Cafe and cafe; the category titles and plain text do not count
        {u"cafe", true, {2}},        // twice in record 2, one hit
        {u"caf\u00e9", false, {5}},  // é is not found as plain e
        {u"caf\u00e9", true, {5}},   {u"CAF\u00c9", false, {5}}, // É folds to é
        {u"CAF\u00c9", true, {}},    {u"scones", false, {4}},    // also in the plain-text record
        {u"little", false, {}},                                  // a category title only
        {u"qz", false, {8}},                                     // record header bytes are searched too
        {u"pizza", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.text) + (c.matchCase ? " (match case)" : ""));
        SearchRun run = Search(db.file, c.text, c.matchCase);
        EXPECT_EQ(run.statuses, (std::vector<int>{SearchStarted, SearchComplete}));
        EXPECT_EQ(run.results, c.hits);
    }
}

TEST(SearchEngineTest, StopsWithStatus3WhenTheLimitIsReached) {
    ContentBuilder b;
    std::uint16_t leaf = b.AddCategory(authoring::kNone, "Leaf");
    for (int i = 0; i < 5; ++i) {
        b.AddEntry(leaf, "Cafe " + std::to_string(i));
    }
    Database db(b);
    SearchRun limited = Search(db.file, u"cafe", false, 3);
    EXPECT_EQ(limited.statuses, (std::vector<int>{SearchStarted, SearchLimitReached}));
    EXPECT_EQ(limited.results, (std::vector<std::uint32_t>{1, 2, 3}));

    // Exactly as many hits as the limit: the limit, not the end, is reported.
    EXPECT_EQ(Search(db.file, u"cafe", false, 5).statuses.back(), SearchLimitReached);
    EXPECT_EQ(Search(db.file, u"cafe", false, 6).statuses.back(), SearchComplete);
    EXPECT_EQ(Search(db.file, u"cafe", false, 0).results.size(), 5u); // 0 = no limit
}

TEST(SearchEngineTest, DatabaseWithoutEntriesEndsAtOnce) {
    ContentBuilder b;
    b.AddCategory(authoring::kNone, "Cafe");
    b.AddRecord(Kind::PlainText, authoring::PlainTextRecord("cafe"));
    Database db(b);
    SearchRun run = Search(db.file, u"cafe", false);
    EXPECT_EQ(run.statuses, (std::vector<int>{SearchStarted, SearchComplete}));
    EXPECT_TRUE(run.results.empty());

    // A closed file has no records at all.
    CPdbFile closed;
    EXPECT_EQ(Search(closed, u"cafe", false).statuses.back(), SearchComplete);
}

namespace {

// Holds the worker at its first hit until the test has asked it to stop.
class BlockingListener : public SearchEngine::ItemCountListener {
public:
    SearchEngine* engine = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> policy{-1};
    void ItemCountChanged() override {
        if (calls++ == 0) {
            policy = sched_getscheduler(0);
            while (!engine->StopRequested()) {
                plat::Sleep(1);
            }
        }
    }
};

} // namespace

TEST(SearchEngineTest, StoppingKeepsTheHitsFoundSoFar) {
    ContentBuilder b;
    std::uint16_t leaf = b.AddCategory(authoring::kNone, "Leaf");
    for (int i = 0; i < 50; ++i) {
        b.AddEntry(leaf, "Cafe " + std::to_string(i));
    }
    Database db(b);
    PostRecorder recorder;
    SearchEngine engine(db.file, kStatusWindow, recorder.Function());
    BlockingListener listener;
    listener.engine = &engine;
    engine.SetItemCountListener(&listener);
    engine.searchText = u"cafe";
    ASSERT_TRUE(engine.StartSearch(100));
    while (listener.calls == 0) {
        plat::Sleep(1);
    }
    engine.StopSearch(); // returns only once the worker has ended
    EXPECT_FALSE(engine.HasWorker());
    EXPECT_EQ(recorder.WaitForEnd(), (std::vector<int>{SearchStarted, SearchCancelled}));
    EXPECT_EQ(engine.CopyResults(), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(listener.calls.load(), 1);
    EXPECT_EQ(listener.policy.load(), SCHED_IDLE);
    engine.StopSearch(); // no worker: nothing happens
}

// Run under ThreadSanitizer in CI: the user-interface side reads the results
// under the lock while searches start and stop, and the database is closed
// only after the last stop.
// Another program cuts the database short under a running search: the scan
// reads zeros where the file was, ends as cancelled with the hits found
// before, and the process lives on.
TEST(SearchEngineTest, AFileCutShortUnderTheSearchEndsItWithWhatWasFound) {
    ContentBuilder b;
    const auto category = b.AddCategory(authoring::kNone, "All");
    for (int i = 0; i < 60; ++i)
        b.AddEntry(category, "Entry", 1, Text(std::string(900, 'x') + "needle"));
    Database db(b);
    const std::string path = (db.dir.path() / "HL_Search.PDB").string();
    struct CutOnFirstHit : SearchEngine::ItemCountListener {
        std::string path;
        std::atomic<int> hits{0};
        void ItemCountChanged() override {
            if (hits++ == 0)
                testing_support::TruncateInAChild(path, 8192);
        }
    } listener;
    listener.path = path;
    PostRecorder posts;
    SearchEngine engine(db.file, kStatusWindow, posts.Function());
    engine.searchText = u"needle";
    engine.SetItemCountListener(&listener);
    ASSERT_TRUE(engine.StartSearch(0));
    EXPECT_EQ(posts.WaitForEnd(), (std::vector<int>{SearchStarted, SearchCancelled}));
    engine.StopSearch();
    const std::vector<std::uint32_t> hits = engine.CopyResults();
    ASSERT_GE(hits.size(), 1u);
    EXPECT_LT(hits.size(), 60u);
    EXPECT_EQ(hits[0], 1u);
    EXPECT_TRUE(db.file.IsDamaged());
}

TEST(SearchEngineThreadTest, StartAndStopInALoopWhileTheResultsAreRead) {
    ContentBuilder b;
    std::uint16_t leaf = b.AddCategory(authoring::kNone, "Leaf");
    for (int i = 0; i < 400; ++i) {
        b.AddEntry(leaf, (i % 3 ? "Cafe " : "Tea ") + std::to_string(i), 1,
                   Text(std::string(200 + i, 'x') + (i % 2 ? "harbour" : "")));
    }
    auto db = std::make_unique<Database>(b);

    struct CountingListener : SearchEngine::ItemCountListener {
        std::atomic<int> calls{0};
        void ItemCountChanged() override { ++calls; }
    } listener;
    PostRecorder recorder;
    SearchEngine engine(db->file, kStatusWindow, recorder.Function());
    engine.SetItemCountListener(&listener);
    const std::u16string texts[] = {u"cafe", u"HARBOUR", u"tea 3"};
    for (int round = 0; round < 150; ++round) {
        engine.StopSearch();
        recorder.Clear();
        engine.ClearResults();
        engine.searchText = texts[round % 3];
        engine.matchCase = false;
        ASSERT_TRUE(engine.StartSearch(round % 5 == 0 ? 7 : 0));
        for (int reads = 0; reads < round % 7; ++reads) {
            plat::CriticalSectionLock lock(engine.ResultsLock());
            const auto& results = engine.Results();
            for (std::size_t i = 1; i < results.size(); ++i) {
                ASSERT_LT(results[i - 1], results[i]);
            }
        }
        if (round % 10 == 0) {
            recorder.WaitForEnd(); // some searches run to their end
        }
    }
    engine.StopSearch();
    db.reset();
    EXPECT_GT(listener.calls.load(), 0);
}
