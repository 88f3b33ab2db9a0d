// The trash of tests. GIO reads HOME and XDG_DATA_HOME once per process, so
// a test cannot point them at its own folder; instead the first call here
// points both at a folder of the process (removed when it ends) and makes
// GIO read them, then gives XDG_DATA_HOME back. From then on every trashed
// file of the process lands in that folder's trash, whatever a test sets
// later, and never in the user's. Also a folder the test's user cannot
// change, for deletions that must fail.
#pragma once

#include "platform/desktop/Trash.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

inline const std::filesystem::path& UseTrashSandbox() {
    static TempDir sandbox;
    static const std::filesystem::path trash = [] {
        std::filesystem::create_directories(sandbox.path() / "home");
        setenv("HOME", (sandbox.path() / "home").c_str(), 1);
        ScopedEnv data("XDG_DATA_HOME", (sandbox.path() / "home" / ".local" / "share").string());
        return plat::HomeTrashFolder();
    }();
    return trash;
}

// The file the trash holds for `original` (its info file names the path),
// or none.
inline std::optional<std::filesystem::path> TrashedCopyOf(const std::filesystem::path& original) {
    std::error_code ec;
    const std::filesystem::path trash = UseTrashSandbox();
    for (const auto& info : std::filesystem::directory_iterator(trash / "info", ec)) {
        std::ifstream in(info.path());
        std::stringstream text;
        text << in.rdbuf();
        // Paths are written URI-escaped; the tests' paths need no escaping.
        if (text.str().find("\nPath=" + original.string() + "\n") == std::string::npos)
            continue;
        const auto copy = trash / "files" / info.path().stem();
        if (std::filesystem::exists(copy))
            return copy;
    }
    return std::nullopt;
}

// A folder whose entries this process cannot remove while the object lives:
// no write permission, and for a user whom permissions do not bind (root)
// the immutable flag where the file system has one. Usable() tells whether
// that worked.
class LockedFolder {
public:
    explicit LockedFolder(std::filesystem::path folder) : path(std::move(folder)) {
        chmod(path.c_str(), 0555);
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            close(fd);
        const std::string probe = (path / ".probe").string();
        const int created = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
        usable = created < 0;
        if (created >= 0) {
            close(created);
            unlink(probe.c_str());
        }
    }
    ~LockedFolder() {
        if (immutable) {
            const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                close(fd);
        }
        chmod(path.c_str(), 0755);
    }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool Usable() const { return usable; }

private:
    std::filesystem::path path;
    bool immutable = false;
    bool usable = false;
};

} // namespace testing_support
