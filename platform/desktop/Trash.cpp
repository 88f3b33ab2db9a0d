#include "platform/desktop/Trash.h"

#include "platform/kernel/File.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"

#include <cerrno>
#include <gio/gio.h>
#include <string>
#include <unistd.h>

namespace plat {

namespace {

DWORD ErrnoOf(const GError* error) {
    if (!error || error->domain != G_IO_ERROR)
        return DWORD(EIO);
    switch (error->code) {
    case G_IO_ERROR_NOT_FOUND:
        return DWORD(ENOENT);
    case G_IO_ERROR_EXISTS:
        return DWORD(EEXIST);
    case G_IO_ERROR_IS_DIRECTORY:
        return DWORD(EISDIR);
    case G_IO_ERROR_NOT_DIRECTORY:
        return DWORD(ENOTDIR);
    case G_IO_ERROR_PERMISSION_DENIED:
        return DWORD(EACCES);
    case G_IO_ERROR_READ_ONLY:
        return DWORD(EROFS);
    case G_IO_ERROR_NO_SPACE:
        return DWORD(ENOSPC);
    case G_IO_ERROR_BUSY:
        return DWORD(EBUSY);
    case G_IO_ERROR_FILENAME_TOO_LONG:
        return DWORD(ENAMETOOLONG);
    case G_IO_ERROR_TOO_MANY_LINKS:
        return DWORD(ELOOP);
    case G_IO_ERROR_INVALID_FILENAME:
        return DWORD(EINVAL);
    default:
        return DWORD(EIO);
    }
}

} // namespace

BOOL MoveFileToTrashW(std::u16string_view path) {
    const auto found = FileToRemove(path);
    if (!found)
        return FALSE;
    const std::string& target = *found;
    // Moving or removing a file changes its folder. Asked first, the answer
    // also holds for users whom permissions do not bind (an immutable
    // folder), and GIO is spared a failure it does not clean up after.
    const std::string folder = std::filesystem::path(target).parent_path().string();
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    // The local file system's own implementation: no desktop daemon is asked.
    GFile* file = g_vfs_get_file_for_path(g_vfs_get_local(), target.c_str());
    GError* error = nullptr;
    const gboolean trashed = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (trashed)
        return TRUE;
    const bool noTrash = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
    const DWORD code = ErrnoOf(error);
    g_error_free(error);
    if (!noTrash) {
        SetLastError(code);
        return FALSE;
    }
    if (::unlink(target.c_str()) != 0) {
        SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

std::filesystem::path HomeTrashFolder() {
    return std::filesystem::path(g_get_user_data_dir()) / "Trash";
}

} // namespace plat
