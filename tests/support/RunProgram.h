// Runs one of the built programs as a person would, with its own
// environment, and keeps what it wrote to each stream. Tests of command
// lines, installs and packages use it; a program that does not end within
// the time given is killed and counts as failed.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
    int exitCode = -1; // 128 + the signal when one ended it
    std::string out;
    std::string err;
    bool timedOut = false;
};

struct ProgramOptions {
    // Changes to this process's environment: a value sets, none removes.
    std::map<std::string, std::optional<std::string>> env;
    std::string input; // written to standard input, which is then closed
    std::chrono::milliseconds limit{20000};
};

ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// A program left running while the test goes on (its streams go to
// /dev/null); killed when the object goes, unless it ended before.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool Started() const { return pid > 0; }
    // Whether it still runs; its exit code once it ended (-1 while it runs).
    bool Running();
    int ExitCode() const { return exitCode; }
    // SIGTERM, then waits for it to end.
    void Stop();

private:
    int pid = -1;
    int exitCode = -1;
};

// A built program's path: the tests are built beside the programs.
std::string BuiltProgram(const std::string& name);

} // namespace testing_support
