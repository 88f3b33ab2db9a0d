#include "platform/desktop/Trash.h"

#include "platform/kernel/File.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"

#include <cerrno>
#include <dlfcn.h>
#include <gio/gio.h>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace plat {

namespace {

// GIO is loaded when a file first goes to the trash: it and the libraries
// it brings are most of what a start of the programs would otherwise map.
struct GioCalls {
    decltype(&::g_vfs_get_local) vfsGetLocal = nullptr;
    decltype(&::g_vfs_get_file_for_path) vfsGetFileForPath = nullptr;
    decltype(&::g_file_trash) fileTrash = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_error_matches) errorMatches = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::g_io_error_quark) ioErrorQuark = nullptr;
    decltype(&::g_get_user_data_dir) userDataDir = nullptr;
};

// Null when the library or one of its calls is missing; kept for the life
// of the process, as GIO keeps types and threads of its own.
const GioCalls* Gio() {
    static const GioCalls* const loaded = []() -> const GioCalls* {
        void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static GioCalls calls;
        const auto load = [library](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
            return call != nullptr;
        };
        const bool complete = load(calls.vfsGetLocal, "g_vfs_get_local") &&
                              load(calls.vfsGetFileForPath, "g_vfs_get_file_for_path") &&
                              load(calls.fileTrash, "g_file_trash") && load(calls.objectUnref, "g_object_unref") &&
                              load(calls.errorMatches, "g_error_matches") && load(calls.errorFree, "g_error_free") &&
                              load(calls.ioErrorQuark, "g_io_error_quark") &&
                              load(calls.userDataDir, "g_get_user_data_dir");
        return complete ? &calls : nullptr;
    }();
    return loaded;
}

DWORD ErrnoOf(const GioCalls& gio, const GError* error) {
    if (!error || error->domain != gio.ioErrorQuark())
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
    const GioCalls* gio = Gio();
    if (!gio) {
        SetLastError(DWORD(ENOPKG));
        return FALSE;
    }
    // The local file system's own implementation: no desktop daemon is asked.
    GFile* file = gio->vfsGetFileForPath(gio->vfsGetLocal(), target.c_str());
    GError* error = nullptr;
    const gboolean trashed = gio->fileTrash(file, nullptr, &error);
    gio->objectUnref(file);
    if (trashed)
        return TRUE;
    const bool noTrash = gio->errorMatches(error, gio->ioErrorQuark(), G_IO_ERROR_NOT_SUPPORTED);
    const DWORD code = ErrnoOf(*gio, error);
    gio->errorFree(error);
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
    const GioCalls* gio = Gio();
    return gio ? std::filesystem::path(gio->userDataDir()) / "Trash" : std::filesystem::path();
}

} // namespace plat
