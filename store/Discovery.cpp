#include "store/Discovery.h"

#include "platform/kernel/Folder.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr std::size_t kPrefixLength = 3;
constexpr std::size_t kExtensionLength = 4;
constexpr std::size_t kMaxTopDirChars = 260;

std::u16string Wide(const std::filesystem::path& p) {
    return plat::Utf8ToUtf16Lenient(p.string());
}

std::u16string WithSlash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return folder;
}

void Probe(std::vector<DatabaseInfo>& catalogue, const std::u16string& folder, const std::u16string& name) {
    CPdbFile probe;
    const std::u16string path = folder + name;
    // Discovery runs again and again; a file that fails is told of once.
    const int result = probe.Open(path, CPdbFile::ErrorBoxes::OncePerFile);
    if (result > CPdbFile::NewerFormat)
        return;
    DatabaseInfo info;
    info.path = path;
    info.displayName = name.substr(kPrefixLength, name.size() - kPrefixLength - kExtensionLength);
    info.groupLabel = probe.GetAppInfo()->GetGroupLabel();
    info.groupOrder = probe.GetAppInfo()->GetGroupOrder();
    catalogue.push_back(std::move(info));
}

void Scan(std::vector<DatabaseInfo>& catalogue, const std::u16string& folder, Subfolders subfolders,
          std::vector<plat::FileIdentity>& ancestors) {
    const auto id = subfolders == Subfolders::Scan ? plat::GetFileIdentity(folder) : std::nullopt;
    if (id) {
        // Links may lead back to a folder on the way here.
        if (std::find(ancestors.begin(), ancestors.end(), *id) != ancestors.end())
            return;
        ancestors.push_back(*id);
    }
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
    if (id)
        ancestors.pop_back();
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

void ScanProgramFolder(std::vector<DatabaseInfo>& catalogue, const std::u16string& folder) {
    const std::u16string base = WithSlash(folder);
    ScanFolder(catalogue, base + u"Harbor Lane/", Subfolders::Scan);
    ScanFolder(catalogue, base + u"Kestrelon/", Subfolders::Scan);
}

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
    namespace paths = plat::paths;
    catalogue.clear();
    const std::u16string root = WithSlash(Wide(paths::DeviceRoot()));
    ScanFolder(catalogue, root, Subfolders::Skip);

    const auto programFiles = paths::ProgramFilesFolder();
    if (programFiles) {
        ScanProgramFolder(catalogue, Wide(*programFiles));
    } else if (const auto topDir = TopDir()) {
        ScanProgramFolder(catalogue, root + *topDir);
    }
    // Guides that packages install system-wide lie as the program's own do.
    for (const auto& shared : paths::SharedDataFolders()) {
        std::error_code ec;
        if (!programFiles || !std::filesystem::equivalent(shared, *programFiles, ec))
            ScanProgramFolder(catalogue, Wide(shared));
    }

    if (const auto documents = paths::DocumentsFolder())
        ScanFolder(catalogue, WithSlash(Wide(*documents)), Subfolders::Scan);

    static constexpr struct {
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
    for (const auto& media : paths::MediaFolders()) {
        const std::u16string mediaFolder = WithSlash(Wide(media));
        plat::WIN32_FIND_DATAW data;
        const plat::HANDLE find = plat::FindFirstFileW(mediaFolder + u"*", &data);
        if (find == plat::INVALID_HANDLE_VALUE)
            continue;
        const plat::DWORD card = plat::FILE_ATTRIBUTE_DIRECTORY | plat::FILE_ATTRIBUTE_TEMPORARY;
        do {
            if ((data.dwFileAttributes & card) != card)
                continue;
            const std::u16string cardFolder = mediaFolder + data.cFileName + u"/";
            for (const auto& f : kCardFolders)
                ScanFolder(catalogue, cardFolder + f.folder, f.subfolders);
        } while (plat::FindNextFileW(find, &data));
        plat::FindClose(find);
    }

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
