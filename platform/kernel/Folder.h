// Folder enumeration in the shape discovery was written for: FindFirstFileW
// on "folder/*" (or another pattern of '*' and '?', matched without regard
// to case), FindNextFileW until it fails with ERROR_NO_MORE_FILES, FindClose.
// Each entry gives its name and attributes: FILE_ATTRIBUTE_DIRECTORY for a
// folder (a link to a folder counts as one), FILE_ATTRIBUTE_NORMAL for
// anything else, and FILE_ATTRIBUTE_TEMPORARY on the folders directly inside
// a media folder: that is how storage cards show. "." and ".." are not
// listed. Order is the file system's.
//
// Host paths use '/'. A folder that does not exist as written is looked up
// again with each path component matched without regard to case.
#pragma once

#include "platform/kernel/File.h"
#include "platform/kernel/LastError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The end of an enumeration; not an errno value, so it cannot be taken for one.
inline constexpr DWORD ERROR_NO_MORE_FILES = ERROR_NO_MORE_ITEMS;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    std::u16string cFileName;
};

// INVALID_HANDLE_VALUE on failure: the folder's errno (ENOENT, ENOTDIR,
// EACCES...) or ERROR_FILE_NOT_FOUND when nothing matches.
HANDLE FindFirstFileW(std::u16string_view pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// An existing host path (UTF-8) for `path`: the path itself when it exists,
// else the one whose components match it without regard to case (when
// several do, the byte-wise smallest name wins). None, with
// ERROR_FILE_NOT_FOUND, when no such path exists.
std::optional<std::string> ResolvePathIgnoringCase(const std::string& path);

// Which file or folder a path names (links followed, components resolved
// without regard to case): equal identities are the same object.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> GetFileIdentity(std::u16string_view path);

// '*' any run, '?' one unit; letters compared with plat::FoldCase.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);

} // namespace plat
