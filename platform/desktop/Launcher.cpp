#include "platform/desktop/Launcher.h"

#include "platform/kernel/Unicode.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat {

namespace {

std::mutex launchLock;
LaunchFunction currentLaunch;

// The loader's variables would inject our own preloads or library paths into
// whatever the desktop starts.
bool KeepVariable(const char* entry) {
    return std::string_view(entry).substr(0, 3) != "LD_";
}

char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != prefix[i])
            return false;
    return true;
}

// Controls (C0, DEL, C1), the line and paragraph separators and the
// bidirectional embeddings, overrides and isolates: characters that hide or
// reorder what the confirmation showed.
bool Refused(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Where the fields of an e-mail address begin: its first '?' or '&', also
// written as %3F or %26.
std::size_t EndOfMailbox(std::u16string_view rest) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'?' || rest[i] == u'&')
            return i;
        if (rest[i] == u'%' && i + 2 < rest.size()) {
            const char16_t a = rest[i + 1], b = Lower(rest[i + 2]);
            if ((a == u'3' && b == u'f') || (a == u'2' && b == u'6'))
                return i;
        }
    }
    return rest.size();
}

} // namespace

int SpawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty())
        return EINVAL;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; e && *e; ++e)
        if (KeepVariable(*e))
            env.push_back(*e);
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#ifdef POSIX_SPAWN_SETSID
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
#endif
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        return result;
    // The opener may block or never end; only a reaper of its own waits.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

LaunchFunction SetLaunchFunction(LaunchFunction launch) {
    std::lock_guard<std::mutex> guard(launchLock);
    LaunchFunction previous = std::move(currentLaunch);
    currentLaunch = std::move(launch);
    return previous;
}

std::string CheckAddress(std::u16string_view address) {
    static constexpr std::u16string_view kSchemes[] = {u"http://", u"https://", u"mailto:", u"tel:"};
    std::u16string_view scheme;
    for (std::u16string_view s : kSchemes)
        if (StartsWithNoCase(address, s)) {
            scheme = s;
            break;
        }
    if (scheme.empty())
        return {};
    std::u16string_view rest = address.substr(scheme.size());
    for (char16_t c : rest)
        if (Refused(c))
            return {};
    if (scheme == u"mailto:")
        rest = rest.substr(0, EndOfMailbox(rest));
    if (!rest.empty() && rest.front() == u'-')
        return {};
    std::u16string checked(address.substr(0, scheme.size()));
    checked += rest;
    return Utf16ToUtf8(checked);
}

int OpenAddress(std::u16string_view address) {
    const std::string checked = CheckAddress(address);
    if (checked.empty())
        return int(ERROR_LAUNCH_REFUSED);
    LaunchFunction launch;
    {
        std::lock_guard<std::mutex> guard(launchLock);
        launch = currentLaunch;
    }
    const std::vector<std::string> argv = {"xdg-open", checked};
    return launch ? launch(argv) : SpawnDetached(argv);
}

} // namespace plat
