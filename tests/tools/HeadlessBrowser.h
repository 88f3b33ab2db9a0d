// A headless Chromium driven over the DevTools protocol on a pipe
// (--remote-debugging-pipe: commands in on descriptor 3, answers and events
// out on 4, each message JSON ended by a zero byte). One browser serves a
// whole test: pages are loaded one after another in the same tab, and what
// the console and the network log report on the way is collected.
//
// It starts its own browser in a process group of its own, with a fresh
// profile, and ends exactly that group. Every wait has a deadline.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class HeadlessBrowser {
public:
    HeadlessBrowser() = default;
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // "chromium" on PATH, or none.
    static std::optional<std::filesystem::path> Find();

    // Starts the browser with `profile` (an empty folder) and attaches to its
    // tab; false with `failure` set when it cannot.
    bool Start(const std::filesystem::path& executable, const std::filesystem::path& profile,
               std::string& failure);

    // Loads the address and waits for its load event. False when the
    // navigation failed or timed out; problems() then says why.
    bool Load(const std::string& url);
    // The value of an expression evaluated in the page (promises awaited).
    std::optional<nlohmann::json> Evaluate(const std::string& expression);

    // Console errors, uncaught exceptions, failed loads and protocol
    // failures seen so far, each with the page it happened on.
    const std::vector<std::string>& problems() const { return reported; }

private:
    // Sends a command (to the tab unless toBrowser) and waits for its answer.
    std::optional<nlohmann::json> Call(const std::string& method, nlohmann::json params,
                                       bool toBrowser = false);
    // Reads one message; none at the deadline or when the browser is gone.
    std::optional<nlohmann::json> Read(std::chrono::steady_clock::time_point deadline);
    void Note(const nlohmann::json& event);
    void Stop();

    pid_t pid = -1;
    int commands = -1; // our end of descriptor 3
    int answers = -1;  // our end of descriptor 4
    std::string buffer;
    std::string session;
    std::string page;
    std::string current; // the address being shown, for the problems
    int nextId = 1;
    bool loaded = false;
    std::vector<std::string> reported;
};

} // namespace testing_support
