#include "tests/support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only folders behind; give write access back first.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(root, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::vector<unsigned char>& bytes) const {
    const auto file = root / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& text) const {
    return Write(relative, std::vector<unsigned char>(text.begin(), text.end()));
}

ScopedEnv::ScopedEnv(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
    if (const char* old = std::getenv(name.c_str()))
        previous = old;
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (previous)
        setenv(name.c_str(), previous->c_str(), 1);
    else
        unsetenv(name.c_str());
}

MessageBoxRecorder::MessageBoxRecorder(int a) : answer(a) {
    previous = plat::SetMessageBoxPresenter([this](const plat::MessageBoxRequest& r) {
        boxes.push_back({std::u16string(r.text), std::u16string(r.caption), r.flags});
        return answer ? answer : plat::DefaultMessageBoxAnswer(r.flags);
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { plat::SetMessageBoxPresenter(std::move(previous)); }

bool ReturnsWithoutAWriter(const std::filesystem::path& fifo, const std::function<void()>& call) {
    std::filesystem::create_directories(fifo.parent_path());
    if (::mkfifo(fifo.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool wrote = false;
    std::thread writer([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; }))
            return;
        // A writer's open releases a reader waiting in its open; the file
        // then ends at once.
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                wrote = true;
                return;
            }
            cv.wait_for(lock, std::chrono::milliseconds(10));
        }
    });
    call();
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    writer.join();
    return !wrote;
}

bool TruncateInAChild(const std::filesystem::path& file, std::uintmax_t size) {
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
        ::_exit(::truncate(file.c_str(), off_t(size)) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace testing_support
