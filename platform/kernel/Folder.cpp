#include "platform/kernel/Folder.h"

#include "platform/kernel/KernelObjects.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

using detail::KernelObject;

class FindObject : public KernelObject {
public:
    FindObject(DIR* d, std::u16string p, bool media)
        : KernelObject(Kind::Find), dir(d), pattern(std::move(p)), mediaFolder(media) {}
    ~FindObject() override { ::closedir(dir); }
    DIR* const dir;
    const std::u16string pattern;
    const bool mediaFolder;
};

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Without a trailing '/', so that "a/b/" and "a/b" compare equal.
std::string Normalised(const std::string& path) {
    std::string s = std::filesystem::path(path).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool IsMediaFolder(const std::string& folder) {
    const std::string f = Normalised(folder);
    for (const auto& media : paths::MediaFolders()) {
        if (Normalised(media.string()) == f)
            return true;
    }
    return false;
}

// Fills `data` from the next entry that matches; false at the end.
bool NextMatch(FindObject& find, WIN32_FIND_DATAW* data) {
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(find.dir);
        if (!entry) {
            SetLastError(errno ? DWORD(errno) : ERROR_NO_MORE_FILES);
            return false;
        }
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        std::u16string name = Utf8ToUtf16Lenient(raw);
        if (!MatchesPattern(name, find.pattern))
            continue;
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            // A broken link is listed as a file; opening it fails later.
            directory = ::fstatat(::dirfd(find.dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        DWORD attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        if (directory && find.mediaFolder)
            attributes |= FILE_ATTRIBUTE_TEMPORARY;
        data->dwFileAttributes = attributes;
        data->cFileName = std::move(name);
        return true;
    }
}

} // namespace

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
    // Greedy match with one backtrack point: linear for the patterns used here.
    std::size_t n = 0, p = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

namespace {

// The names in `folder` equal to `component` without regard to case, in
// byte order.
std::vector<std::string> CaseMatches(const std::string& folder, const std::string& component) {
    std::vector<std::string> matches;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return matches;
    const std::u16string wanted = Utf8ToUtf16Lenient(component);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != ".." && EqualsIgnoreCase(Utf8ToUtf16Lenient(name), wanted))
            matches.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(matches.begin(), matches.end());
    return matches;
}

// Tries every spelling of each component, so "Palm" and "palm" side by side
// are both looked into.
std::optional<std::string> Resolve(const std::string& current, const std::vector<std::string>& components,
                                   std::size_t next) {
    if (next == components.size())
        return current;
    const std::string& component = components[next];
    const std::string separator = next + 1 < components.size() ? "/" : "";
    if (component == "." || component == "..")
        return Resolve(current + component + separator, components, next + 1);
    if (Exists(current + component)) {
        if (auto found = Resolve(current + component + separator, components, next + 1))
            return found;
    }
    for (const auto& name : CaseMatches(current, component)) {
        if (name == component)
            continue;
        if (auto found = Resolve(current + name + separator, components, next + 1))
            return found;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ResolvePathIgnoringCase(const std::string& path) {
    if (!path.empty() && Exists(path))
        return path;
    std::vector<std::string> components;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    auto found = components.empty() ? std::nullopt : Resolve(path[0] == '/' ? "/" : "", components, 0);
    if (!found) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    if (path.back() == '/')
        *found += '/';
    return found;
}

std::optional<FileIdentity> GetFileIdentity(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::string host = Utf16ToUtf8(path);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) {
        auto resolved = errno == ENOENT ? ResolvePathIgnoringCase(host) : std::nullopt;
        if (!resolved || ::stat(resolved->c_str(), &st) != 0) {
            SetLastError(resolved ? DWORD(errno) : ERROR_FILE_NOT_FOUND);
            return std::nullopt;
        }
    }
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

HANDLE FindFirstFileW(std::u16string_view pattern, WIN32_FIND_DATAW* data) {
    if (!data || pattern.find(u'\0') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::size_t slash = pattern.rfind(u'/');
    std::string folder = slash == std::u16string_view::npos ? "." : Utf16ToUtf8(pattern.substr(0, slash + 1));
    const std::u16string namePattern(slash == std::u16string_view::npos ? pattern
                                                                        : pattern.substr(slash + 1));
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir && errno == ENOENT) {
        if (auto resolved = ResolvePathIgnoringCase(folder)) {
            folder = *resolved;
            dir = ::opendir(folder.c_str());
        } else {
            errno = ENOENT;
        }
    }
    if (!dir) {
        SetLastErrorFromErrno();
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>(dir, namePattern, IsMediaFolder(folder));
    if (!NextMatch(*find, data)) {
        if (GetLastError() == ERROR_NO_MORE_FILES)
            SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = detail::KernelObjects().Add(std::move(find));
    if (!h) {
        SetLastError(DWORD(EMFILE));
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    auto object = detail::KernelObjectOf<FindObject>(find, KernelObject::Kind::Find);
    if (!object)
        return FALSE;
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return NextMatch(*object, data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE find) {
    return detail::RemoveKernelObject(find, KernelObject::Kind::Find) ? TRUE : FALSE;
}

} // namespace plat
