// search: runs the search of the results screen on a database file (the
// worker thread, its posted statuses, StopSearch) and prints the hits.
#include "app/SettingsStore.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Text.h"
#include "resources/StringTable.h"
#include "screens/SearchEngine.h"
#include "store/PdbFile.h"
#include "tools/Commands.h"
#include "tools/StoreCommands.h"

#include <CLI/CLI.hpp>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>

namespace tools {

namespace {

// Keys in the order the document is read: status first, hits last.
using json = nlohmann::ordered_json;

constexpr std::uint32_t kDefaultMaxSearchItems = 100;

// The statuses the worker posts, queued for this thread to take in order.
class StatusQueue {
public:
    SearchEngine::PostFunction Poster() {
        return [this](plat::Hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM) {
            if (message == WM_SEARCH_STATUS) {
                std::lock_guard lock(mutex);
                statuses.push_back(int(wParam));
                changed.notify_one();
            }
            return plat::TRUE;
        };
    }
    int Take() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !statuses.empty(); });
        int status = statuses.front();
        statuses.pop_front();
        return status;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<int> statuses;
};

std::u16string StatusText(int status) {
    struct Text {
        plat::UINT id;
        const char16_t* fallback;
    };
    static const Text texts[] = {
        {32815, u"Searching..."},
        {32814, u"Search Complete"},
        {32813, u"Search Cancelled"},
        {32835, u"Search (max items returned)"},
    };
    if (status < 0 || status > 3) {
        return {};
    }
    std::u16string_view text = res::LoadString(texts[status].id);
    return std::u16string(text.empty() ? std::u16string_view(texts[status].fallback) : text);
}

std::uint32_t MaxSearchItemsSetting() {
    SettingsStore settings;
    settings.Load(plat::HKEY_CURRENT_USER, u"Software\\Harborlane\\Quillora",
                  SettingsStore::Access::ReadOnly);
    std::uint32_t max = settings.ValueOf(u"MaxSearchItems").AsInteger();
    return max == 0 ? kDefaultMaxSearchItems : max;
}

json SearchJson(const std::u16string& path, const std::u16string& text, bool matchCase, std::uint32_t max,
                int& exitCode) {
    CPdbFile db;
    const int result = db.Open(path);
    if (result != CPdbFile::Ok) {
        exitCode = kExitFailed;
        return {{"open", result}, {"result", OpenResultName(result)}};
    }
    StatusQueue queue;
    int status = SearchStarted;
    std::vector<std::uint32_t> hits;
    {
        SearchEngine engine(db, plat::Hwnd(), queue.Poster());
        engine.searchText = text;
        engine.matchCase = matchCase;
        // No screen waits on this process: an idle worker would only let other
        // programs go first and make the run's time depend on the machine's load.
        engine.SetWorkerPriority(plat::THREAD_PRIORITY_NORMAL);
        if (!engine.StartSearch(max)) {
            exitCode = kExitFailed;
            return {{"error", "the search could not be started"}};
        }
        while ((status = queue.Take()) == SearchStarted) {
        }
        engine.StopSearch();
        hits = engine.CopyResults();
    }
    json list = json::array();
    for (std::uint32_t record : hits) {
        list.push_back({{"record", record}, {"title", plat::Utf16ToUtf8(db.GetRecordTitle(record))}});
    }
    exitCode = kExitOk;
    return {{"status", status}, {"statusText", plat::Utf16ToUtf8(StatusText(status))}, {"hits", list}};
}

} // namespace

void AddSearchCommands(CLI::App& app, int& exitCode) {
    struct Options {
        bool json = false;
        bool matchCase = false;
        std::uint32_t max = 0;
        std::string file;
        std::string text;
    };
    auto options = std::make_shared<Options>();
    CLI::App* sub =
        app.add_subcommand("search", "the entries whose bytes contain TEXT, as the search finds them");
    sub->add_flag("--json", options->json, "print one JSON document");
    sub->add_flag("--match-case", options->matchCase, "compare letters exactly");
    auto* maxOption =
        sub->add_option("--max", options->max, "stop after N hits (default: the MaxSearchItems setting)");
    sub->add_option("FILE", options->file, "the database file")->required();
    sub->add_option("TEXT", options->text, "the text to look for")->required();
    sub->callback([options, maxOption, &exitCode] {
        const std::uint32_t max = maxOption->count() ? options->max : MaxSearchItemsSetting();
        json doc = SearchJson(plat::Utf8ToUtf16Lenient(options->file),
                              plat::Utf8ToUtf16Lenient(options->text), options->matchCase, max, exitCode);
        if (options->json || !doc.contains("hits")) {
            std::cout << doc.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
            return;
        }
        std::cout << doc["statusText"].get<std::string>() << "\n";
        for (const auto& hit : doc["hits"]) {
            std::cout << hit["record"].get<unsigned>() << "  " << hit["title"].get<std::string>() << "\n";
        }
    });
}

} // namespace tools
