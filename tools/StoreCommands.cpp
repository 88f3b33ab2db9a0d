// info, tree, index and catalogue: what the store makes of a database file
// and what discovery finds, as JSON or as readable text.
#include "tools/StoreCommands.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "resources/StringTable.h"
#include "store/Discovery.h"
#include "store/PdbFile.h"
#include "tools/Commands.h"

#include <iostream>
#include <set>

namespace tools {

namespace {

using nlohmann::json;

constexpr std::uint32_t kFirstChildField = 6;
// Screens show three levels; a deeper tree is shown this far.
constexpr int kMaxTreeDepth = 32;

std::string Narrow(std::u16string_view s) {
    return plat::Utf16ToUtf8(s);
}

// Opens the file; on failure fills `out` with the failure document.
bool OpenOrFail(CPdbFile& db, const std::u16string& path, json& out, int& exitCode) {
    if (OpenForTool(db, path, out) > CPdbFile::NewerFormat) {
        exitCode = kExitFailed;
        return false;
    }
    exitCode = kExitOk;
    return true;
}

// Damaged files may share or loop their chains; every record is expanded
// once, and a budget bounds what shared chains could still multiply.
class TreeWalker {
public:
    explicit TreeWalker(const CPdbFile& d) : db(d), budget(std::size_t(d.GetRecordCount()) * 4 + 64) {}

    json Chain(std::uint32_t start, int depth) {
        json nodes = json::array();
        std::vector<std::uint32_t> chain;
        db.GetChain(start, chain);
        for (std::uint32_t index : chain) {
            if (budget == 0) {
                truncated = true;
                break;
            }
            --budget;
            nodes.push_back(Node(index, depth));
        }
        return nodes;
    }

    bool truncated = false;

private:
    json Node(std::uint32_t index, int depth) {
        std::uint8_t kind = 0;
        db.GetRecord(index, &kind);
        json node = {{"record", index}, {"kind", kind}, {"title", Narrow(db.GetRecordTitle(index))}};
        node["children"] = json::array();
        std::uint16_t firstChild = 0;
        const bool parent = (kind == RecordKind::Category || kind == RecordKind::LeafCategory) &&
                            db.ReadRecordU16(index, kFirstChildField, &firstChild) && firstChild != 0;
        if (onPath.count(index)) {
            node["cycle"] = true;
        } else if (parent && expanded.count(index)) {
            node["repeated"] = true;
        } else if (parent && depth >= kMaxTreeDepth) {
            node["truncated"] = true;
        } else if (parent) {
            expanded.insert(index);
            onPath.insert(index);
            node["children"] = Chain(firstChild, depth + 1);
            onPath.erase(index);
        }
        return node;
    }

    const CPdbFile& db;
    std::size_t budget;
    std::set<std::uint32_t> onPath;
    std::set<std::uint32_t> expanded;
};

void PrintTree(const json& nodes, int depth) {
    for (const auto& n : nodes) {
        std::cout << std::string(std::size_t(depth) * 2, ' ') << "[" << n["record"].get<unsigned>() << "] "
                  << n["title"].get<std::string>() << " (kind " << n["kind"].get<unsigned>() << ")";
        if (n.contains("cycle"))
            std::cout << " cycle";
        if (n.contains("repeated"))
            std::cout << " repeated";
        if (n.contains("truncated"))
            std::cout << " truncated";
        std::cout << "\n";
        PrintTree(n["children"], depth + 1);
    }
}

void Print(const json& doc, bool asJson) {
    if (asJson) {
        std::cout << doc.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
        return;
    }
    if (doc.contains("databases")) {
        for (const auto& d : doc["databases"])
            std::cout << d["order"].get<unsigned>() << "  " << d["group"].get<std::string>() << "  "
                      << d["name"].get<std::string>() << "  " << d["path"].get<std::string>() << "\n";
    } else if (doc.contains("children")) {
        PrintTree(doc["children"], 0);
        if (doc.contains("truncated"))
            std::cout << "(truncated)\n";
    } else if (doc.contains("titles")) {
        for (std::size_t i = 0; i < doc["records"].size(); ++i)
            std::cout << doc["records"][i].get<unsigned>() << "  " << doc["titles"][i].get<std::string>()
                      << "\n";
    } else {
        for (const auto& [key, value] : doc.items())
            std::cout << key << ": " << (value.is_string() ? value.get<std::string>() : value.dump()) << "\n";
    }
}

} // namespace

json ChangedWhileReadJson(const std::string& file, int& exitCode) {
    static constexpr const char* kChanged = "the file changed while it was read";
    std::cerr << "quillora-tool: " << file << ": " << kChanged << "\n";
    exitCode = kExitFailed;
    return {{"error", kChanged}, {"file", file}};
}

const char* OpenResultName(int result) {
    static constexpr const char* kNames[] = {"Ok",        "OlderFormat",  "NewerFormat", "BadPath",
                                             "FileError", "MappingError", "ViewError"};
    return result >= 0 && result <= 6 ? kNames[result] : "Unknown";
}

int OpenForTool(CPdbFile& db, const std::u16string& path, json& failure) {
    // The tool says itself what went wrong, once, on standard error.
    plat::DWORD error = 0;
    auto previous = plat::SetMessageBoxPresenter([&](const plat::MessageBoxRequest&) {
        error = plat::GetLastError();
        return plat::IDOK;
    });
    plat::SetLastError(0);
    const int result = db.Open(path);
    if (!error)
        error = plat::GetLastError();
    plat::SetMessageBoxPresenter(std::move(previous));
    if (result <= CPdbFile::NewerFormat)
        return result;
    if (const plat::DWORD kept = db.GetOpenError())
        error = kept;
    std::string why;
    if (result == CPdbFile::BadPath)
        why = "the path is too short to name a database";
    else if (error)
        why = Narrow(plat::SystemErrorText(error).value_or(plat::FormatText(u"error %u", unsigned(error))));
    else
        why = "not a content database (its header, record list or AppInfo block does not fit in the file)";
    failure = {{"open", result}, {"result", OpenResultName(result)}, {"file", Narrow(path)}, {"error", why}};
    return result;
}

void PrintError(std::string_view text) {
    std::cerr << "quillora-tool: " << text << "\n";
}

bool IsOpenFailure(const json& doc) {
    return doc.is_object() && doc.contains("open") && doc.contains("error");
}

std::string OpenFailureText(const std::string& file, const json& failure) {
    return "cannot open " + file + ": " + failure.value("error", std::string(failure.value("result", "")));
}

json InfoJson(const std::u16string& path, int& exitCode) {
    CPdbFile db;
    json failure;
    const int result = OpenForTool(db, path, failure);
    if (result > CPdbFile::NewerFormat) {
        exitCode = kExitFailed;
        return failure;
    }
    exitCode = kExitOk;
    const CAppInfo& app = *db.GetAppInfo();
    const std::uint16_t type = app.GetDbType();
    const std::u16string typeLabel =
        type <= 3 ? std::u16string(res::LoadString(res::IDS_DBTYPE_FREEWARE + type)) : std::u16string();
    json doc = {
        {"open", result},
        {"result", OpenResultName(result)},
        {"name", Narrow(db.GetName())},
        {"records", db.GetRecordCount()},
        {"formatVersion", app.GetFormatVersion()},
        {"dbVersion", app.GetDbVersion()},
        {"dbType", type},
        {"typeLabel", Narrow(typeLabel)},
        {"titleLine1", Narrow(app.GetTitleLine1())},
        {"titleLine2", Narrow(app.GetTitleLine2())},
        {"about", Narrow(app.GetAboutText())},
        {"groupLabel", Narrow(app.GetGroupLabel())},
        {"groupOrder", app.GetGroupOrder()},
        {"titleImage", app.GetTitleImage()},
        {"coverImage", app.GetCoverImage()},
        {"fontTable", app.GetFontTable()},
    };
    return db.VerifyUnchanged() ? doc : ChangedWhileReadJson(Narrow(path), exitCode);
}

json TreeJson(const std::u16string& path, int& exitCode) {
    CPdbFile db;
    json out;
    if (!OpenOrFail(db, path, out, exitCode))
        return out;
    TreeWalker walker(db);
    out = {{"children", walker.Chain(0, 0)}};
    if (walker.truncated)
        out["truncated"] = true;
    return db.VerifyUnchanged() ? out : ChangedWhileReadJson(Narrow(path), exitCode);
}

json IndexJson(const std::u16string& path, int& exitCode) {
    CPdbFile db;
    json out;
    if (!OpenOrFail(db, path, out, exitCode))
        return out;
    std::vector<std::uint32_t> list;
    db.GetIndexList(list);
    json titles = json::array();
    for (std::uint32_t index : list)
        titles.push_back(Narrow(db.GetRecordTitle(index)));
    if (!db.VerifyUnchanged())
        return ChangedWhileReadJson(Narrow(path), exitCode);
    return {{"records", list}, {"titles", titles}};
}

json CatalogueJson() {
    std::vector<DatabaseInfo> catalogue;
    Discover(catalogue);
    json databases = json::array();
    for (const auto& d : catalogue)
        databases.push_back({{"path", Narrow(d.path)},
                             {"name", Narrow(d.displayName)},
                             {"group", Narrow(d.groupLabel)},
                             {"order", d.groupOrder}});
    return {{"databases", databases}};
}

void AddStoreCommands(CLI::App& app, int& exitCode) {
    struct Options {
        bool json = false;
        std::string file;
    };
    auto add = [&](const char* name, const char* help, auto run, bool needsFile) {
        auto options = std::make_shared<Options>();
        CLI::App* sub = app.add_subcommand(name, help);
        sub->add_flag("--json", options->json, "print one JSON document");
        if (needsFile)
            sub->add_option("FILE", options->file, "the database file")->required();
        sub->callback([options, run, &exitCode] {
            const json doc = run(plat::Utf8ToUtf16Lenient(options->file), exitCode);
            if (IsOpenFailure(doc)) {
                PrintError(OpenFailureText(options->file, doc));
                if (!options->json)
                    return;
            }
            // The file changed while it was read: that went to standard error.
            if (!options->json && exitCode != kExitOk)
                return;
            Print(doc, options->json);
        });
    };
    add("info", "the header and AppInfo fields of a database", InfoJson, true);
    add("tree", "the category tree from record 0", TreeJson, true);
    add("index", "the records the Index screen lists", IndexJson, true);
    add(
        "catalogue", "the databases discovery finds",
        [](const std::u16string&, int& code) {
            code = kExitOk;
            return CatalogueJson();
        },
        false);
}

} // namespace tools
