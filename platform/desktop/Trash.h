// Deleting a file the way the desktop does: it goes to the user's trash (the
// freedesktop trash, through GIO), where it can be restored. A file on the
// home folder's file system goes to the home trash, one elsewhere (a storage
// card) to its medium's own trash folder; where the file system has no trash
// the file is removed. Directories are refused, as DeleteFileW refuses them.
//
// What it does not do: it never asks the user, and it neither lists nor
// empties the trash.
#pragma once

#include "platform/Types.h"

#include <filesystem>
#include <string_view>

namespace plat {

// TRUE when the file is in the trash (or removed, where there is none).
// FALSE with the last error an errno value: 2 for a missing file, 13 (or 1
// for an immutable one) for a folder the user may not change, 21 for a
// directory, 65 (ENOPKG) when GIO cannot be loaded...
BOOL MoveFileToTrashW(std::u16string_view path);

// The home trash as GIO finds it ($XDG_DATA_HOME/Trash). GIO reads the
// environment once per process: later changes of HOME or XDG_DATA_HOME do
// not move it. Empty when GIO cannot be loaded.
std::filesystem::path HomeTrashFolder();

} // namespace plat
