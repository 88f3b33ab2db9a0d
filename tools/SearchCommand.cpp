// search: runs the search of the results screen on a database file (the
// worker thread, its posted statuses, StopSearch) and prints the hits.
// Nothing is set up that the search does not use: no window system, no
// fonts; the settings only when --max is not given.
#include "app/SettingsStore.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Unicode.h"
#include "resources/Ids.h"
#include "resources/StringTable.h"
#include "search/SearchEngine.h"
#include "store/PdbFile.h"
#include "tools/Commands.h"
#include "tools/StoreCommands.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

namespace {

using json = nlohmann::ordered_json;

constexpr std::uint32_t kDefaultMaxSearchItems = 100;

std::u16string StatusText(int status) {
    struct Text {
        plat::UINT id;
        const char16_t* fallback;
    };
    static const Text texts[] = {
        {res::IDS_SEARCHING, u"Searching..."},
        {res::IDS_SEARCH_COMPLETE, u"Search Complete"},
        {res::IDS_SEARCH_CANCELLED, u"Search Cancelled"},
        {res::IDS_SEARCH_LIMIT, u"Search (max items returned)"},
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

// The statuses the worker posts, queued for this thread to take in order.
// The window system's queue would serve as well, but its first wait makes and
// fills a screen frame that nothing shows, which costs this short-lived
// process about a tenth of its start-up.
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

struct SearchRun {
    int status = SearchStarted;
    std::vector<std::uint32_t> hits;
};

// The search as the results screen runs it: start, take the statuses until
// the final one, StopSearch. False when it could not start.
bool RunSearch(const CPdbFile& db, const std::u16string& text, bool matchCase, std::uint32_t max,
               SearchRun& run) {
    StatusQueue queue;
    SearchEngine engine(db, plat::Hwnd(), queue.Poster());
    engine.searchText = text;
    engine.matchCase = matchCase;
    // No screen waits on this process: an idle worker would only let other
    // programs go first and make the run's time depend on the machine's load.
    engine.SetWorkerPriority(plat::THREAD_PRIORITY_NORMAL);
    if (!engine.StartSearch(max)) {
        return false;
    }
    while ((run.status = queue.Take()) == SearchStarted) {
    }
    engine.StopSearch();
    run.hits = engine.CopyResults();
    return true;
}

// A JSON string of valid UTF-8, escaped as the
// library escapes it. The library's writer goes a character at a time, which
// for thousands of hits costs more than the search.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(text, from, i - from);
        from = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        }
    }
    out.append(text, from);
    out += '"';
}

// The record's title in UTF-8, as the program reads it: a title stored as
// valid UTF-8 is itself, which spares thousands of hits two conversions.
std::string_view TitleUtf8(const CPdbFile& db, std::uint32_t record, std::string& converted) {
    const std::string_view bytes = db.GetRecordTitleBytes(record);
    if (plat::IsValidUtf8(bytes)) {
        return bytes;
    }
    converted = plat::Utf16ToUtf8(db.GetRecordTitle(record));
    return converted;
}

// Hits lie all over the file: asking for the head of a record some hits
// ahead, which holds its title, has it in the cache when its turn comes.
constexpr std::size_t kTitlesAhead = 8;

void PrefetchTitle(const CPdbFile& db, const std::vector<std::uint32_t>& hits, std::size_t i) {
    if (i < hits.size()) {
        __builtin_prefetch(db.GetRecord(hits[i]));
    }
}

void AppendNumber(std::string& out, std::uint32_t n) {
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// Written as it goes: a tree of thousands of hits costs more than the search.
std::string SearchJson(const CPdbFile& db, const SearchRun& run) {
    std::string out = R"({"status":)" + std::to_string(run.status) + R"(,"statusText":)";
    AppendJsonString(out, plat::Utf16ToUtf8(StatusText(run.status)));
    out += R"(,"hits":[)";
    const char* separator = "";
    std::string converted;
    for (std::size_t i = 0; i < run.hits.size(); ++i) {
        PrefetchTitle(db, run.hits, i + kTitlesAhead);
        const std::uint32_t record = run.hits[i];
        out += separator;
        out += R"({"record":)";
        AppendNumber(out, record);
        out += R"(,"title":)";
        AppendJsonString(out, TitleUtf8(db, record, converted));
        out += '}';
        separator = ",";
    }
    out += "]}\n";
    return out;
}

std::string SearchText(const CPdbFile& db, const SearchRun& run) {
    std::string out = plat::Utf16ToUtf8(StatusText(run.status)) + "\n";
    std::string converted;
    for (std::size_t i = 0; i < run.hits.size(); ++i) {
        PrefetchTitle(db, run.hits, i + kTitlesAhead);
        const std::uint32_t record = run.hits[i];
        AppendNumber(out, record);
        out += "  ";
        out += TitleUtf8(db, record, converted);
        out += '\n';
    }
    return out;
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
        CPdbFile db;
        const int result = db.Open(plat::Utf8ToUtf16Lenient(options->file));
        if (result != CPdbFile::Ok) {
            exitCode = kExitFailed;
            std::cout << json{{"open", result}, {"result", OpenResultName(result)}}.dump() << "\n";
            return;
        }
        SearchRun run;
        if (!RunSearch(db, plat::Utf8ToUtf16Lenient(options->text), options->matchCase, max, run)) {
            exitCode = kExitFailed;
            std::cout << json{{"error", "the search could not be started"}}.dump() << "\n";
            return;
        }
        exitCode = kExitOk;
        std::cout << (options->json ? SearchJson(db, run) : SearchText(db, run)) << std::flush;
    });
}

} // namespace tools
