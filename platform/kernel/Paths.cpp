#include "platform/kernel/Paths.h"

#include "platform/kernel/RegFile.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::paths {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxUserDirsFile = 1 << 20;

std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v)
        return std::nullopt;
    return std::string(v);
}

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> AbsoluteEnv(const char* name) {
    auto v = Env(name);
    if (!v || v->empty() || (*v)[0] != '/')
        return std::nullopt;
    return fs::path(*v);
}

std::string UserName() {
    if (auto u = Env("USER"); u && !u->empty())
        return *u;
    if (const passwd* pw = getpwuid(getuid()))
        return pw->pw_name;
    return std::to_string(getuid());
}

// Reads XDG_DOCUMENTS_DIR="$HOME/Documents" from user-dirs.dirs.
std::optional<fs::path> DocumentsFromUserDirs(const fs::path& configHome, const fs::path& home) {
    // The user's file: whatever stands in its place must not hang the start.
    std::string text;
    if (ReadWholeFile(configHome / "user-dirs.dirs", kMaxUserDirsFile, text) != 0)
        return std::nullopt;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            return home / fs::path(value.substr(5)).relative_path();
        if (!value.empty() && value[0] == '/')
            return fs::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

fs::path ConfigHome() {
    if (auto p = AbsoluteEnv("XDG_CONFIG_HOME"))
        return *p;
    return HomeFolder() / ".config";
}

} // namespace

fs::path HomeFolder() {
    if (auto h = AbsoluteEnv("HOME"))
        return *h;
    if (const passwd* pw = getpwuid(getuid()))
        return pw->pw_dir;
    return "/";
}

fs::path DeviceRoot() {
    fs::path base = AbsoluteEnv("XDG_DATA_HOME").value_or(HomeFolder() / ".local/share");
    return base / "quillora" / "";
}

std::optional<fs::path> ProgramFilesFolder() {
    if (auto v = Env("QUILLORA_PROGRAM_FILES")) {
        if (v->empty())
            return std::nullopt;
        return fs::path(*v);
    }
    const fs::path exe = ExecutableFolder();
    if (exe.empty())
        return std::nullopt;
    return (exe / QUILLORA_DATA_FROM_BIN / "quillora").lexically_normal();
}

std::vector<fs::path> SharedDataFolders() {
    std::string list = Env("XDG_DATA_DIRS").value_or("");
    if (list.empty())
        list = "/usr/local/share:/usr/share";
    std::vector<fs::path> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty() || entry[0] != '/')
            continue;
        const fs::path folder = (fs::path(entry) / "quillora").lexically_normal();
        if (std::find(out.begin(), out.end(), folder) == out.end())
            out.push_back(folder);
    }
    return out;
}

std::optional<fs::path> DocumentsFolder() {
    if (auto v = Env("QUILLORA_DOCUMENTS")) {
        if (v->empty())
            return std::nullopt;
        return fs::path(*v);
    }
    const fs::path home = HomeFolder();
    if (auto d = DocumentsFromUserDirs(ConfigHome(), home))
        return d;
    return home / "Documents";
}

std::vector<fs::path> MediaFolders() {
    std::string list;
    if (auto v = Env("QUILLORA_MEDIA_DIRS"))
        list = *v;
    else
        list = "/media/" + UserName() + ":/run/media/" + UserName();
    std::vector<fs::path> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            out.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

fs::path UserRegistryFile() {
    return ConfigHome() / "quillora" / "registry.reg";
}

fs::path MachineRegistryFile() {
    std::string dirs = Env("XDG_CONFIG_DIRS").value_or("");
    std::string first = dirs.substr(0, dirs.find(':'));
    if (first.empty() || first[0] != '/')
        first = "/etc/xdg";
    return fs::path(first) / "quillora" / "registry.reg";
}

fs::path RuntimeFolder() {
    // A runtime folder that is named but missing (a stale session's) is as
    // good as none: the single-instance lock must still have somewhere to live.
    if (auto p = AbsoluteEnv("XDG_RUNTIME_DIR")) {
        struct stat st {};
        if (::stat(p->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return *p;
    }
    // No runtime folder (headless machines): a private one of our own.
    fs::path p = fs::temp_directory_path() / ("quillora-runtime-" + std::to_string(getuid()));
    ::mkdir(p.c_str(), 0700);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0) {
        // Someone else's or a too-open folder: fall back to one inside the home.
        p = HomeFolder() / ".cache" / "quillora-runtime";
        std::error_code ec;
        fs::create_directories(p, ec);
        ::chmod(p.c_str(), 0700);
    }
    return p;
}

fs::path ExecutablePath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path ExecutableFolder() {
    return ExecutablePath().parent_path();
}

} // namespace plat::paths
