// Test helpers: a temporary folder removed at the end of the test, an
// environment variable set for the test's duration, and a recorder that
// answers message boxes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/MessageBox.h"

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    // Writes bytes to a file below the folder (creating folders) and returns its path.
    std::filesystem::path Write(const std::string& relative, const std::vector<unsigned char>& bytes) const;
    std::filesystem::path Write(const std::string& relative, const std::string& text) const;

private:
    std::filesystem::path root;
};

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

struct RecordedBox {
    std::u16string text;
    std::u16string caption;
    plat::UINT flags = 0;
};

// Installs itself as the message-box presenter; answers every box with
// `answer` (or the default button when it is 0) and keeps what it saw.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = 0);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<RecordedBox> boxes;
    int answer;

private:
    plat::MessageBoxPresenter previous;
};

// Makes a FIFO at `fifo` and runs `call`, which must not wait on it. Should
// it block in an open of the FIFO, a writer comes after some seconds so that
// the test ends. True when the call returned without that writer.
bool ReturnsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& call);

// Cuts the file to `size` bytes from a child process, as another program
// would, and waits for it. False when that failed.
bool TruncateInAChild(const std::filesystem::path& file, std::uintmax_t size);

} // namespace testing_support
