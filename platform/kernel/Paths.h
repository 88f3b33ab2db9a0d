// Where the device's folders are on this machine. Every folder the program
// uses comes from the environment through here, so tests point them at
// temporary folders and never touch the real home.
//
//   device root "\"            $XDG_DATA_HOME/quillora/        (default ~/.local/share/quillora/)
//   program-files folder       <datadir>/quillora/ found from the executable's
//                              folder (bin/ -> ../share/quillora/), so a build
//                              tree and an install look alike
//   shared data folders        each of $XDG_DATA_DIRS + /quillora/
//                              (default /usr/local/share:/usr/share)
//   documents folder           XDG_DOCUMENTS_DIR of user-dirs.dirs (default ~/Documents)
//   storage cards              folders inside each of $QUILLORA_MEDIA_DIRS
//                              (default /media/$USER:/run/media/$USER)
//   current user's registry    $XDG_CONFIG_HOME/quillora/registry.reg (default ~/.config)
//   local machine's registry   first of $XDG_CONFIG_DIRS + /quillora/registry.reg (default /etc/xdg)
//   runtime folder             $XDG_RUNTIME_DIR, else a private folder of our own (mode 0700)
//
// QUILLORA_PROGRAM_FILES, when set, names the program-files folder directly
// (empty: none is known); QUILLORA_DOCUMENTS does the same for documents.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace plat::paths {

std::filesystem::path HomeFolder();
std::filesystem::path DeviceRoot();
std::optional<std::filesystem::path> ProgramFilesFolder();
// The program's folder under every $XDG_DATA_DIRS entry that is an absolute
// path, in order, without repeats.
std::vector<std::filesystem::path> SharedDataFolders();
std::optional<std::filesystem::path> DocumentsFolder();
std::vector<std::filesystem::path> MediaFolders();
std::filesystem::path UserRegistryFile();
std::filesystem::path MachineRegistryFile();
std::filesystem::path RuntimeFolder();

// The running executable's full path and its folder.
std::filesystem::path ExecutablePath();
std::filesystem::path ExecutableFolder();

} // namespace plat::paths
