#include "store/Discovery.h"

#include "platform/kernel/Folder.h"
#include "platform/kernel/FolderWatch.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPrefixLength = 3;
constexpr std::size_t kExtensionLength = 4;
constexpr std::size_t kMaxTopDirChars = 260;

std::u16string Wide(const fs::path& p) {
    return plat::Utf8ToUtf16Lenient(p.string());
}

std::u16string WithSlash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return folder;
}

DiscoveryCounts counts;

// The entry of a candidate that opens, whatever its format version.
std::optional<DatabaseInfo> Probe(const std::u16string& folder, const std::u16string& name) {
    ++counts.probes;
    CPdbFile probe;
    const std::u16string path = folder + name;
    // Discovery runs again and again; a file that fails is told of once.
    const int result = probe.Open(path, CPdbFile::ErrorBoxes::OncePerFile);
    if (result > CPdbFile::NewerFormat)
        return std::nullopt;
    DatabaseInfo info;
    info.path = path;
    info.displayName = name.substr(kPrefixLength, name.size() - kPrefixLength - kExtensionLength);
    info.groupLabel = probe.GetAppInfo()->GetGroupLabel();
    info.groupOrder = probe.GetAppInfo()->GetGroupOrder();
    return info;
}

void Probe(std::vector<DatabaseInfo>& catalogue, const std::u16string& folder, const std::u16string& name) {
    if (auto info = Probe(folder, name))
        catalogue.push_back(std::move(*info));
}

// Enters `folder` unless it is already on the way here (links may lead back).
bool Enter(const std::u16string& folder, Subfolders subfolders, std::vector<plat::FileIdentity>& ancestors) {
    const auto id = subfolders == Subfolders::Scan ? plat::GetFileIdentity(folder) : std::nullopt;
    if (!id)
        return true;
    if (std::find(ancestors.begin(), ancestors.end(), *id) != ancestors.end())
        return false;
    ancestors.push_back(*id);
    return true;
}

void Scan(std::vector<DatabaseInfo>& catalogue, const std::u16string& folder, Subfolders subfolders,
          std::vector<plat::FileIdentity>& ancestors) {
    const std::size_t depth = ancestors.size();
    if (!Enter(folder, subfolders, ancestors))
        return;
    ++counts.folders;
    plat::WIN32_FIND_DATAW data;
    const plat::HANDLE find = plat::FindFirstFileW(folder + u"*", &data);
    if (find != plat::INVALID_HANDLE_VALUE) {
        do {
            if (data.dwFileAttributes & plat::FILE_ATTRIBUTE_DIRECTORY) {
                if (subfolders == Subfolders::Scan)
                    Scan(catalogue, WithSlash(folder + data.cFileName), subfolders, ancestors);
            } else if (IsCandidateName(data.cFileName)) {
                Probe(catalogue, folder, data.cFileName);
            }
        } while (plat::FindNextFileW(find, &data));
        plat::FindClose(find);
    }
    ancestors.resize(depth);
}

// "TopDir" names a folder below the device root, written with either slash.
std::optional<std::u16string> TopDir() {
    plat::Hkey key;
    if (plat::RegOpenKeyExW(plat::HKEY_LOCAL_MACHINE, u"PMail\\Attachments", 0, plat::KEY_READ, &key) != 0)
        return std::nullopt;
    char16_t buffer[kMaxTopDirChars + 1] = {};
    plat::DWORD type = 0;
    plat::DWORD bytes = sizeof buffer;
    const plat::LONG result =
        plat::RegQueryValueExW(key, u"TopDir", &type, reinterpret_cast<plat::BYTE*>(buffer), &bytes);
    plat::RegCloseKey(key);
    if (result != 0 || type != plat::REG_SZ)
        return std::nullopt;
    std::u16string value(buffer, std::min<std::size_t>(bytes / 2, kMaxTopDirChars));
    value = value.substr(0, value.find(u'\0'));
    std::replace(value.begin(), value.end(), u'\\', u'/');
    const std::size_t first = value.find_first_not_of(u'/');
    if (first == std::u16string::npos)
        return std::nullopt;
    return value.substr(first);
}

std::vector<DatabaseInfo>& Named() {
    static std::vector<DatabaseInfo> named;
    return named;
}

void AppendNamed(std::vector<DatabaseInfo>& catalogue) {
    std::vector<plat::FileIdentity> found;
    for (const DatabaseInfo& d : catalogue) {
        if (const auto id = plat::GetFileIdentity(d.path))
            found.push_back(*id);
    }
    for (const DatabaseInfo& d : Named()) {
        std::error_code ec;
        const auto id = plat::GetFileIdentity(d.path);
        if (!id || !std::filesystem::is_regular_file(plat::Utf16ToUtf8(d.path), ec))
            continue;
        if (std::find(found.begin(), found.end(), *id) == found.end())
            catalogue.push_back(d);
    }
}

constexpr struct {
    const char16_t* folder;
    Subfolders subfolders;
} kCardFolders[] = {
    {u"", Subfolders::Skip},
    {u"Harbor Lane/", Subfolders::Scan},
    {u"Kestrelon/", Subfolders::Scan},
    {u"Programs/Harbor Lane/", Subfolders::Scan},
    {u"Programs/Kestrelon/", Subfolders::Scan},
    {u"Program Files/Harbor Lane/", Subfolders::Scan},
    {u"Program Files/Kestrelon/", Subfolders::Scan},
    {u"PALM/Launcher/", Subfolders::Scan},
    {u"Palm/Programs/Harbor Lane/", Subfolders::Scan},
    {u"Palm/Programs/Kestrelon/", Subfolders::Scan},
};

// The storage cards of a media folder, in the file system's order.
std::vector<std::u16string> Cards(const std::u16string& mediaFolder) {
    std::vector<std::u16string> cards;
    ++counts.folders;
    plat::WIN32_FIND_DATAW data;
    const plat::HANDLE find = plat::FindFirstFileW(mediaFolder + u"*", &data);
    if (find == plat::INVALID_HANDLE_VALUE)
        return cards;
    const plat::DWORD card = plat::FILE_ATTRIBUTE_DIRECTORY | plat::FILE_ATTRIBUTE_TEMPORARY;
    do {
        if ((data.dwFileAttributes & card) == card)
            cards.push_back(data.cFileName);
    } while (plat::FindNextFileW(find, &data));
    plat::FindClose(find);
    return cards;
}

// What Discover scans, in order, as the environment says now: the folders
// before the storage cards, and the media folders the cards are found in.
struct Plan {
    struct Folder {
        std::u16string path;
        Subfolders subfolders;
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    std::vector<Folder> folders;
    std::vector<std::u16string> media;
    friend bool operator==(const Plan&, const Plan&) = default;
};

Plan MakePlan() {
    namespace paths = plat::paths;
    Plan plan;
    const std::u16string root = WithSlash(Wide(paths::DeviceRoot()));
    plan.folders.push_back({root, Subfolders::Skip});
    const auto programFolder = [&plan](const std::u16string& folder) {
        const std::u16string base = WithSlash(folder);
        plan.folders.push_back({base + u"Harbor Lane/", Subfolders::Scan});
        plan.folders.push_back({base + u"Kestrelon/", Subfolders::Scan});
    };
    const auto programFiles = paths::ProgramFilesFolder();
    if (programFiles)
        programFolder(Wide(*programFiles));
    else if (const auto topDir = TopDir())
        programFolder(root + *topDir);
    // Guides that packages install system-wide lie as the program's own do.
    for (const auto& shared : paths::SharedDataFolders()) {
        std::error_code ec;
        if (!programFiles || !fs::equivalent(shared, *programFiles, ec))
            programFolder(Wide(shared));
    }
    if (const auto documents = paths::DocumentsFolder())
        plan.folders.push_back({WithSlash(Wide(*documents)), Subfolders::Scan});
    for (const auto& media : paths::MediaFolders())
        plan.media.push_back(WithSlash(Wide(media)));
    return plan;
}

// The catalogue kept between Discover calls: what every folder held when it
// was listed, each folder watched from just before it was listed, so that
// any change since shows in the watch. A folder that could not be watched
// is listed again every time, as are candidates that did not open (each
// time they fail they may show their box, as they do when scanned).
class Catalogue {
public:
    void Discover(std::vector<DatabaseInfo>& out) {
        const Plan plan = MakePlan();
        if (!recorded || watch.Changed() || plan != recorded->plan) {
            watch.Reset();
            recorded.reset();
            recorded = Record(plan, out);
            spellingsListed.clear();
            return;
        }
        for (const Root& root : recorded->roots)
            Replay(root, out);
        for (const Media& media : recorded->media) {
            if (!media.watched) {
                for (const std::u16string& card : Cards(media.folder))
                    for (const auto& f : kCardFolders)
                        ScanFolder(out, media.folder + card + u"/" + f.folder, f.subfolders);
                continue;
            }
            for (const Root& root : media.cards)
                Replay(root, out);
        }
    }

private:
    struct Node {
        std::u16string folder; // ends with '/'
        Subfolders subfolders;
        std::vector<plat::FileIdentity> ancestors; // on the way here, for listing it again
        bool watched = false;                      // false: listed again every time
        struct Item {
            std::optional<DatabaseInfo> database; // none: a candidate that did not open
            std::u16string name;
            std::unique_ptr<Node> folder; // a subfolder (none for a candidate)
        };
        std::vector<Item> items;
    };
    // One folder of the plan.
    struct Root {
        std::u16string request;
        Subfolders subfolders;
        bool watched = false; // the way to it
        std::unique_ptr<Node> tree;
    };
    struct Media {
        std::u16string folder;
        bool watched = false; // the way to it and its listing
        std::vector<Root> cards;
    };
    struct Recorded {
        Plan plan;
        std::vector<Root> roots;
        std::vector<Media> media;
    };

    std::unique_ptr<Recorded> Record(const Plan& plan, std::vector<DatabaseInfo>& out) {
        auto r = std::make_unique<Recorded>();
        r->plan = plan;
        for (const Plan::Folder& f : plan.folders)
            r->roots.push_back(RecordRoot(f.path, f.subfolders, out));
        for (const std::u16string& folder : plan.media) {
            Media media;
            media.folder = folder;
            // Every change of a media folder's entries may be a card coming or going.
            media.watched = WatchWay(folder);
            if (media.watched) {
                const auto resolved = plat::ResolvePathIgnoringCase(plat::Utf16ToUtf8(folder));
                media.watched = !resolved || watch.Watch(*resolved, plat::FolderWatch::kEntries);
            }
            for (const std::u16string& card : Cards(folder))
                for (const auto& f : kCardFolders)
                    media.cards.push_back(RecordRoot(folder + card + u"/" + f.folder, f.subfolders, out));
            r->media.push_back(std::move(media));
        }
        return r;
    }

    Root RecordRoot(const std::u16string& request, Subfolders subfolders, std::vector<DatabaseInfo>& out) {
        Root root{request, subfolders, WatchWay(request), nullptr};
        // The catalogue names files as they are spelt on disk, whatever the
        // case of the folder asked for, so that other programs find them too.
        if (const auto resolved = plat::ResolvePathIgnoringCase(plat::Utf16ToUtf8(request))) {
            std::vector<plat::FileIdentity> ancestors;
            root.tree =
                RecordFolder(WithSlash(plat::Utf8ToUtf16Lenient(*resolved)), subfolders, ancestors, out);
        }
        return root;
    }

    // Watches every folder on the way to `folder` for a change of the next
    // name on the way (in any letter case, as the way is resolved); where
    // the way does not exist as written, every spelling that does. False
    // when a watch could not be made.
    bool WatchWay(const std::u16string& folder) {
        const std::string path = plat::Utf16ToUtf8(folder);
        if (path.empty() || path[0] != '/')
            return false;
        std::vector<std::string> names;
        for (std::size_t start = 1; start < path.size();) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            if (end > start)
                names.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        struct stat st {};
        const bool exact = ::stat(path.c_str(), &st) == 0;
        std::vector<std::string> level{"/"};
        for (const std::string& name : names) {
            if (name == "." || name == "..")
                return false;
            const std::u16string wanted = plat::Utf8ToUtf16Lenient(name);
            auto sameName = [wanted](std::uint32_t, std::string_view entry) {
                return entry.empty() || plat::EqualsIgnoreCase(plat::Utf8ToUtf16Lenient(entry), wanted);
            };
            std::vector<std::string> next;
            for (const std::string& at : level) {
                if (!watch.Watch(at, plat::FolderWatch::kEntries, sameName))
                    return false;
                if (exact) {
                    next.push_back(at + name + "/");
                    continue;
                }
                for (const std::string& spelling : SpellingsOnce(at, wanted))
                    next.push_back(at + spelling + "/");
            }
            level = std::move(next);
        }
        return true;
    }

    // Spellings, listed once a recording: the ways of the plan's folders
    // share their first folders, some of them large (/tmp, a home), and
    // each was watched before it was first listed.
    const std::vector<std::string>& SpellingsOnce(const std::string& folder, const std::u16string& wanted) {
        auto key = std::pair(folder, wanted);
        auto found = spellingsListed.find(key);
        if (found == spellingsListed.end())
            found = spellingsListed.emplace(std::move(key), Spellings(folder, wanted)).first;
        return found->second;
    }

    // The folders in `folder` whose names equal `wanted` without regard to case.
    static std::vector<std::string> Spellings(const std::string& folder, const std::u16string& wanted) {
        std::vector<std::string> found;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return found;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == ".." ||
                !plat::EqualsIgnoreCase(plat::Utf8ToUtf16Lenient(name), wanted))
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                found.emplace_back(name);
        }
        ::closedir(dir);
        return found;
    }

    std::unique_ptr<Node> RecordFolder(const std::u16string& folder, Subfolders subfolders,
                                       std::vector<plat::FileIdentity>& ancestors,
                                       std::vector<DatabaseInfo>& out) {
        auto node = std::make_unique<Node>();
        node->folder = folder;
        node->subfolders = subfolders;
        node->ancestors = ancestors;
        const std::string host = plat::Utf16ToUtf8(folder);
        // The subfolders gone into, by their names on disk.
        auto entered = std::make_shared<std::set<std::string>>();
        auto matters = [host, subfolders, entered](std::uint32_t changes, std::string_view name) {
            if (name.empty() || IsCandidateName(plat::Utf8ToUtf16Lenient(name)))
                return true;
            if (subfolders != Subfolders::Scan)
                return false;
            if ((changes & plat::FolderWatch::IsFolder) || !plat::Utf8ToUtf16Strict(name))
                return true;
            if (changes & plat::FolderWatch::EntryAdded) {
                // A link to a folder is a folder too.
                struct stat st {};
                return ::stat((host + std::string(name)).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            return entered->count(std::string(name)) != 0;
        };
        node->watched =
            watch.Watch(host, plat::FolderWatch::kEntries | plat::FolderWatch::FileWritten, matters);
        if (!node->watched) {
            Scan(out, folder, subfolders, ancestors);
            return node;
        }
        const std::size_t depth = ancestors.size();
        if (!Enter(folder, subfolders, ancestors))
            return nullptr;
        ++counts.folders;
        plat::WIN32_FIND_DATAW data;
        const plat::HANDLE find = plat::FindFirstFileW(folder + u"*", &data);
        if (find != plat::INVALID_HANDLE_VALUE) {
            do {
                Node::Item item;
                item.name = data.cFileName;
                if (data.dwFileAttributes & plat::FILE_ATTRIBUTE_DIRECTORY) {
                    if (subfolders != Subfolders::Scan)
                        continue;
                    entered->insert(plat::Utf16ToUtf8(data.cFileName));
                    item.folder =
                        RecordFolder(WithSlash(folder + data.cFileName), subfolders, ancestors, out);
                    if (item.folder)
                        node->items.push_back(std::move(item));
                    continue;
                }
                if (!IsCandidateName(data.cFileName))
                    continue;
                // A link's target may change where its folder's watch does not see it.
                const std::string file = host + plat::Utf16ToUtf8(data.cFileName);
                struct stat st {};
                const bool link = ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
                const bool watched = !link || watch.Watch(file, plat::FolderWatch::FileWritten |
                                                                    plat::FolderWatch::EntryChanged);
                item.database = Probe(folder, data.cFileName);
                if (item.database)
                    out.push_back(*item.database);
                if (!watched)
                    item.database.reset(); // opened again every time
                node->items.push_back(std::move(item));
            } while (plat::FindNextFileW(find, &data));
            plat::FindClose(find);
        }
        ancestors.resize(depth);
        return node;
    }

    void Replay(const Root& root, std::vector<DatabaseInfo>& out) {
        if (!root.watched) {
            ScanFolder(out, root.request, root.subfolders);
            return;
        }
        if (root.tree)
            Replay(*root.tree, out);
    }

    void Replay(const Node& node, std::vector<DatabaseInfo>& out) {
        if (!node.watched) {
            std::vector<plat::FileIdentity> ancestors = node.ancestors;
            Scan(out, node.folder, node.subfolders, ancestors);
            return;
        }
        for (const Node::Item& item : node.items) {
            if (item.folder)
                Replay(*item.folder, out);
            else if (item.database)
                out.push_back(*item.database);
            else
                Probe(out, node.folder, item.name);
        }
    }

    plat::FolderWatch watch;
    std::map<std::pair<std::string, std::u16string>, std::vector<std::string>> spellingsListed;
    std::unique_ptr<Recorded> recorded;
};

std::mutex discoveryLock;

} // namespace

bool IsCandidateName(std::u16string_view name) {
    return name.size() >= kPrefixLength + kExtensionLength &&
           plat::EqualsIgnoreCase(name.substr(0, kPrefixLength), u"HL_") &&
           plat::EqualsIgnoreCase(name.substr(name.size() - kExtensionLength), u".PDB");
}

bool CatalogueBefore(const DatabaseInfo& a, const DatabaseInfo& b) {
    if (a.groupOrder != b.groupOrder)
        return a.groupOrder < b.groupOrder;
    return a.displayName < b.displayName;
}

void ScanFolder(std::vector<DatabaseInfo>& catalogue, const std::u16string& folder, Subfolders subfolders) {
    // The catalogue names files as they are spelt on disk, whatever the case
    // of the folder asked for, so that other programs find them too.
    const auto resolved = plat::ResolvePathIgnoringCase(plat::Utf16ToUtf8(folder));
    if (!resolved)
        return;
    std::vector<plat::FileIdentity> ancestors;
    Scan(catalogue, WithSlash(plat::Utf8ToUtf16Lenient(*resolved)), subfolders, ancestors);
}

void Discover(std::vector<DatabaseInfo>& catalogue) {
    static Catalogue* kept = new Catalogue; // never destroyed: exit handlers may still discover
    const std::lock_guard guard(discoveryLock);
    counts = {};
    catalogue.clear();
    kept->Discover(catalogue);
    std::sort(catalogue.begin(), catalogue.end(), CatalogueBefore);
    AppendNamed(catalogue);
}

void AddNamedDatabase(const DatabaseInfo& info) {
    for (const DatabaseInfo& d : Named()) {
        if (d.path == info.path)
            return;
    }
    Named().push_back(info);
}

void ForgetNamedDatabases() {
    Named().clear();
}

std::u16string NamedDisplayName(std::u16string_view name) {
    if (IsCandidateName(name))
        return std::u16string(name.substr(kPrefixLength, name.size() - kPrefixLength - kExtensionLength));
    const std::size_t dot = name.rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

DiscoveryCounts LastDiscoveryCounts() {
    const std::lock_guard guard(discoveryLock);
    return counts;
}
