#include "tests/tools/HeadlessBrowser.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartTime = std::chrono::seconds(30);
constexpr auto kCallTime = std::chrono::seconds(20);

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

} // namespace

std::optional<std::filesystem::path> HeadlessBrowser::Find() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "chromium";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return std::nullopt;
}

HeadlessBrowser::~HeadlessBrowser() {
    Stop();
}

bool HeadlessBrowser::Start(const std::filesystem::path& executable, const std::filesystem::path& profile,
                            std::string& failure) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return false;
    }
    std::vector<std::string> args = {executable.string(),
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.string(),
                                     "--remote-debugging-pipe"};
    // The sandbox refuses to start as root; nothing else ever goes without it.
    if (geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("about:blank");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 3);
    posix_spawn_file_actions_adddup2(&actions, out[1], 4);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    commands = in[1];
    answers = out[0];
    if (spawned != 0) {
        pid = -1;
        failure = "cannot start " + executable.string();
        return false;
    }

    const auto deadline = Clock::now() + kStartTime;
    std::optional<nlohmann::json> targets = Call("Target.getTargets", nlohmann::json::object(), true);
    while (targets && Clock::now() < deadline) {
        for (const auto& target : (*targets)["targetInfos"])
            if (target.value("type", "") == "page")
                page = target.value("targetId", "");
        if (!page.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        targets = Call("Target.getTargets", nlohmann::json::object(), true);
    }
    if (page.empty()) {
        failure = "the browser shows no tab";
        return false;
    }
    const auto attached = Call("Target.attachToTarget", {{"targetId", page}, {"flatten", true}}, true);
    if (!attached || !attached->contains("sessionId")) {
        failure = "cannot attach to the tab";
        return false;
    }
    session = (*attached)["sessionId"];
    for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable"})
        if (!Call(domain, nlohmann::json::object())) {
            failure = std::string("cannot call ") + domain;
            return false;
        }
    return true;
}

void HeadlessBrowser::Stop() {
    if (pid > 0) {
        if (commands >= 0)
            WriteAll(commands, nlohmann::json({{"id", nextId++}, {"method", "Browser.close"}}).dump() +
                                   std::string(1, '\0'));
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Helpers of the browser that outlived it belong to its group.
        kill(-pid, SIGKILL);
        pid = -1;
    }
    if (commands >= 0)
        close(commands);
    if (answers >= 0)
        close(answers);
    commands = answers = -1;
}

std::optional<nlohmann::json> HeadlessBrowser::Read(Clock::time_point deadline) {
    while (true) {
        const std::size_t end = buffer.find('\0');
        if (end != std::string::npos) {
            const std::string message = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            auto parsed = nlohmann::json::parse(message, nullptr, false);
            if (parsed.is_discarded())
                continue;
            return parsed;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd ready{answers, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        char chunk[65536];
        const ssize_t n = read(answers, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, std::size_t(n));
    }
}

void HeadlessBrowser::Note(const nlohmann::json& event) {
    const std::string method = event.value("method", "");
    const nlohmann::json& params = event.contains("params") ? event["params"] : nlohmann::json::object();
    const std::string where = current + ": ";
    if (method == "Page.loadEventFired") {
        loaded = true;
    } else if (method == "Runtime.exceptionThrown") {
        reported.push_back(where + "exception: " + params["exceptionDetails"].dump());
    } else if (method == "Runtime.consoleAPICalled") {
        const std::string type = params.value("type", "");
        if (type == "error" || type == "assert" || type == "warning")
            reported.push_back(where + "console " + type + ": " + params["args"].dump());
    } else if (method == "Log.entryAdded") {
        const nlohmann::json& entry = params["entry"];
        if (entry.value("level", "") == "error" || entry.value("level", "") == "warning")
            reported.push_back(where + "log: " + entry.value("text", "") + " " + entry.value("url", ""));
    }
}

std::optional<nlohmann::json> HeadlessBrowser::Call(const std::string& method, nlohmann::json params,
                                                    bool toBrowser) {
    if (commands < 0)
        return std::nullopt;
    const int id = nextId++;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!toBrowser)
        message["sessionId"] = session;
    // A browser that died must fail the call, not end the test.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const bool sent = WriteAll(commands, message.dump() + std::string(1, '\0'));
    sigaction(SIGPIPE, &previous, nullptr);
    if (!sent) {
        reported.push_back(method + ": the browser is gone");
        return std::nullopt;
    }
    const auto deadline = Clock::now() + kCallTime;
    while (auto answer = Read(deadline)) {
        if (answer->value("id", -1) != id) {
            Note(*answer);
            continue;
        }
        if (answer->contains("error")) {
            reported.push_back(method + ": " + (*answer)["error"].dump());
            return std::nullopt;
        }
        return answer->value("result", nlohmann::json::object());
    }
    reported.push_back(method + ": no answer");
    return std::nullopt;
}

bool HeadlessBrowser::Load(const std::string& url) {
    loaded = false;
    current = url;
    const auto navigated = Call("Page.navigate", {{"url", url}});
    if (!navigated)
        return false;
    if (navigated->contains("errorText")) {
        reported.push_back(url + ": " + (*navigated)["errorText"].get<std::string>());
        return false;
    }
    const auto deadline = Clock::now() + kCallTime;
    while (!loaded) {
        auto event = Read(deadline);
        if (!event) {
            reported.push_back(url + ": no load event");
            return false;
        }
        Note(*event);
    }
    return true;
}

std::optional<nlohmann::json> HeadlessBrowser::Evaluate(const std::string& expression) {
    const auto result = Call("Runtime.evaluate",
                             {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    if (!result)
        return std::nullopt;
    if (result->contains("exceptionDetails")) {
        reported.push_back("evaluate: " + (*result)["exceptionDetails"].dump());
        return std::nullopt;
    }
    return (*result)["result"].value("value", nlohmann::json());
}

} // namespace testing_support
