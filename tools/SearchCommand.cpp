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
#include <chrono>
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
    // False when none came within `timeout`.
    bool TakeWithin(std::chrono::milliseconds timeout, int& status) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, timeout, [&] { return !statuses.empty(); })) {
            return false;
        }
        status = statuses.front();
        statuses.pop_front();
        return true;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<int> statuses;
};

// A JSON string of valid UTF-8, escaped as the library escapes it. The
// library's writer goes a character at a time, which for thousands of hits
// costs more than the search.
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

void AppendNumber(std::string& out, std::uint32_t n) {
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// The hits, written in the chosen form as they come (a JSON array's
// elements, or lines), and how many.
class HitWriter {
public:
    HitWriter(const CPdbFile& database, bool json) : db(database), json(json) {}

    void Write(const std::vector<std::uint32_t>& records) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Hits lie all over the file: asking for the head of a record
            // some hits ahead, which holds its title, has it in the cache
            // when its turn comes.
            if (i + kTitlesAhead < records.size()) {
                __builtin_prefetch(db.GetRecord(records[i + kTitlesAhead]));
            }
            const std::uint32_t record = records[i];
            if (json) {
                out += count ? R"(,{"record":)" : R"({"record":)";
                AppendNumber(out, record);
                out += R"(,"title":)";
                AppendJsonString(out, TitleUtf8(db, record, converted));
                out += '}';
            } else {
                AppendNumber(out, record);
                out += "  ";
                out += TitleUtf8(db, record, converted);
                out += '\n';
            }
            ++count;
        }
    }
    const std::string& Written() const { return out; }

private:
    static constexpr std::size_t kTitlesAhead = 8;

    const CPdbFile& db;
    const bool json;
    std::string out, converted;
    std::size_t count = 0;
};

// The search as the results screen runs it: start, take the statuses until
// the final one, StopSearch; the final status, or -1 when it could not
// start. While the worker scans, this thread writes the hits found so far
// every millisecond, reading their titles soon after the worker has read
// them, and in time the worker spends anyway.
int RunSearch(const CPdbFile& db, const std::u16string& text, bool matchCase, std::uint32_t max,
              HitWriter& writer) {
    StatusQueue queue;
    SearchEngine engine(db, plat::Hwnd(), queue.Poster());
    engine.searchText = text;
    engine.matchCase = matchCase;
    // No screen waits on this process: an idle worker would only let other
    // programs go first and make the run's time depend on the machine's load.
    engine.SetWorkerPriority(plat::THREAD_PRIORITY_NORMAL);
    if (!engine.StartSearch(max)) {
        return -1;
    }
    std::size_t written = 0;
    std::vector<std::uint32_t> found;
    auto writeFound = [&] {
        {
            plat::CriticalSectionLock lock(engine.ResultsLock());
            const std::vector<std::uint32_t>& results = engine.Results();
            found.assign(results.begin() + std::ptrdiff_t(written), results.end());
        }
        written += found.size();
        writer.Write(found);
    };
    int status = SearchStarted;
    while (!queue.TakeWithin(std::chrono::milliseconds(1), status) || status == SearchStarted) {
        writeFound();
    }
    engine.StopSearch();
    writeFound();
    return status;
}

std::string SearchJson(int status, const HitWriter& hits) {
    std::string out = R"({"status":)" + std::to_string(status) + R"(,"statusText":)";
    AppendJsonString(out, plat::Utf16ToUtf8(StatusText(status)));
    out += R"(,"hits":[)";
    out += hits.Written();
    out += "]}\n";
    return out;
}

std::string SearchText(int status, const HitWriter& hits) {
    return plat::Utf16ToUtf8(StatusText(status)) + "\n" + hits.Written();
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
        nlohmann::json failure;
        if (OpenForTool(db, plat::Utf8ToUtf16Lenient(options->file), failure) > CPdbFile::NewerFormat) {
            exitCode = kExitFailed;
            PrintError(OpenFailureText(options->file, failure));
            if (options->json)
                std::cout << failure.dump() << "\n";
            return;
        }
        HitWriter hits(db, options->json);
        const int status =
            RunSearch(db, plat::Utf8ToUtf16Lenient(options->text), options->matchCase, max, hits);
        if (status < 0) {
            exitCode = kExitFailed;
            PrintError("the search could not be started");
            return;
        }
        const std::string output = options->json ? SearchJson(status, hits) : SearchText(status, hits);
        if (!db.VerifyUnchanged()) {
            const nlohmann::json changed = ChangedWhileReadJson(options->file, exitCode);
            if (options->json)
                std::cout << changed.dump() << "\n";
            return;
        }
        exitCode = kExitOk;
        std::cout << output << std::flush;
    });
}

} // namespace tools
