#include "platform/desktop/Launcher.h"

#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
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

// The argument and environment vectors of a spawn; they point into argv and
// environ, which must outlive them.
struct SpawnVectors {
    std::vector<char*> args;
    std::vector<char*> env;
};

SpawnVectors Vectors(const std::vector<std::string>& argv) {
    SpawnVectors v;
    for (const std::string& a : argv)
        v.args.push_back(const_cast<char*>(a.c_str()));
    v.args.push_back(nullptr);
    for (char** e = environ; e && *e; ++e)
        if (KeepVariable(*e))
            v.env.push_back(*e);
    v.env.push_back(nullptr);
    return v;
}

// Waits for the child until the deadline; false when it had to be killed.
bool Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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
    SpawnVectors v = Vectors(argv);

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
    const int result = posix_spawnp(&pid, v.args[0], &actions, &attributes, v.args.data(), v.env.data());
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

int RunForOutput(const std::vector<std::string>& argv, std::chrono::milliseconds limit, std::string& output,
                 std::size_t maxBytes) {
    output.clear();
    if (argv.empty() || argv[0].empty())
        return -1;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    SpawnVectors v = Vectors(argv);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that whatever it starts can be killed with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, v.args[0], &actions, &attributes, v.args.data(), v.env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeEnds[1]);
    if (started != 0) {
        close(pipeEnds[0]);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    enum class Read { Data, Nothing, End };
    auto take = [&](int waitMs) {
        pollfd p{pipeEnds[0], POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0)
            return Read::Nothing;
        char buffer[4096];
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n < 0)
            return errno == EINTR || errno == EAGAIN ? Read::Nothing : Read::End;
        if (n == 0)
            return Read::End;
        output.append(buffer, std::min(std::size_t(n), maxBytes - std::min(maxBytes, output.size())));
        return Read::Data;
    };
    // Until its output ends or it exits (something it started may keep the
    // pipe open), then whatever is left in the pipe.
    int status = 0;
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (take(20) == Read::End)
            break;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            while (take(0) == Read::Data) {
            }
            break;
        }
    }
    close(pipeEnds[0]);
    if (!exited && !Reap(pid, deadline, status))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LaunchFunction SetLaunchFunction(LaunchFunction launch) {
    std::lock_guard<std::mutex> guard(launchLock);
    LaunchFunction previous = std::move(currentLaunch);
    currentLaunch = std::move(launch);
    return previous;
}

int Launch(const std::vector<std::string>& argv) {
    LaunchFunction launch;
    {
        std::lock_guard<std::mutex> guard(launchLock);
        launch = currentLaunch;
    }
    return launch ? launch(argv) : SpawnDetached(argv);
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
    return Launch({"xdg-open", checked});
}

} // namespace plat
