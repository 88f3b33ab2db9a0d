#include "platform/ui/chrome/SingleInstance.h"

#include "platform/kernel/KernelObjects.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"

#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <future>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

using detail::KernelObject;

constexpr KernelObject::Kind kMutexKind = KernelObject::Kind(0x50);
// Room for a path of PATH_MAX bytes, each written as %XX.
constexpr std::size_t kMaxRequest = 16384;
constexpr std::size_t kMaxPath = 4096;
constexpr int kAnswerWaitMs = 2000;
constexpr UINT kActivateRequest = WM_APP + 0x7E0;
constexpr std::u16string_view kListenerClass = u"HLInstanceListener";

class MutexObject final : public KernelObject {
public:
    explicit MutexObject(int fd) : KernelObject(kMutexKind), fd(fd) {}
    ~MutexObject() override {
        if (fd >= 0)
            ::close(fd); // releases the flock if this descriptor held it
    }
    const int fd;
};

bool ValidName(std::u16string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char16_t c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

std::filesystem::path FileFor(std::u16string_view name, const char* suffix) {
    return paths::RuntimeFolder() / ("quillora-" + Utf16ToUtf8(name) + suffix);
}

bool SocketAddress(std::u16string_view name, sockaddr_un* addr) {
    const std::string path = FileFor(name, ".sock").string();
    if (path.size() >= sizeof(addr->sun_path))
        return false;
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    path.copy(addr->sun_path, path.size());
    return true;
}

// A request from another copy, answered on the user-interface thread.
struct ActivateRequest {
    std::u16string windowClass;
    std::u16string windowTitle;
    std::optional<std::u16string> path;
    std::promise<bool> answer;
};

std::deque<std::u16string>& HandedOver() {
    static std::deque<std::u16string> paths;
    return paths;
}

// Bytes that would end a field (tab, line break), '%' and other controls
// travel as %XX.
std::string EncodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::optional<std::string> DecodePath(std::string_view text) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int hi = i + 2 < text.size() ? digit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? digit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    if (out.empty() || out.size() > kMaxPath || out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

LRESULT ListenerProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kActivateRequest)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    std::unique_ptr<std::shared_ptr<ActivateRequest>> holder(
        reinterpret_cast<std::shared_ptr<ActivateRequest>*>(lParam));
    ActivateRequest& r = **holder;
    const Hwnd found = FindWindowW(r.windowClass.c_str(), r.windowTitle.c_str());
    bool ok = false;
    if (found)
        ok = SetForegroundWindow(Hwnd(found.value | 1)) != FALSE;
    if (found && r.path) {
        HandedOver().push_back(*r.path);
        // Wakes the main loop, whose idle time takes the path.
        PostMessageW(hwnd, WM_NULL, 0, 0);
        ok = true;
    }
    r.answer.set_value(ok);
    return 0;
}

class Listener {
public:
    static Listener& Get() {
        static Listener listener;
        return listener;
    }
    // At exit the window system may already be gone: only the thread and files are ended.
    ~Listener() { Stop(false); }

    bool Start(std::u16string_view name) {
        Stop();
        WNDCLASSW wc;
        if (!GetClassInfoW(Hinstance(), kListenerClass, &wc)) {
            wc = WNDCLASSW{};
            wc.lpfnWndProc = &ListenerProc;
            wc.lpszClassName = kListenerClass.data();
            RegisterClassW(&wc);
        }
        window = CreateWindowExW(0, kListenerClass, u"", WS_POPUP, 0, 0, 0, 0, Hwnd(), Hmenu(), Hinstance(),
                                 nullptr);
        sockaddr_un addr;
        if (!window || !SocketAddress(name, &addr))
            return Fail();
        socketPath = addr.sun_path;
        // Only the holder of the lock file gets here, so a file left by a
        // copy that died is stale.
        ::unlink(socketPath.c_str());
        listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return Fail();
        ::chmod(socketPath.c_str(), 0600);
        if (::listen(listenFd, 4) != 0)
            return Fail();
        stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (stopFd < 0)
            return Fail();
        thread = std::thread([target = window, lfd = listenFd, sfd = stopFd] { Serve(target, lfd, sfd); });
        return true;
    }

    void Stop(bool destroyWindow = true) {
        if (stopFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(stopFd, &one, sizeof one);
        }
        if (thread.joinable())
            thread.join();
        for (int* fd : {&listenFd, &stopFd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        if (!socketPath.empty())
            ::unlink(socketPath.c_str());
        socketPath.clear();
        if (destroyWindow && window && IsWindow(window))
            DestroyWindow(window);
        window = Hwnd();
    }

private:
    bool Fail() {
        const DWORD error = errno ? DWORD(errno) : DWORD(ERROR_INVALID_PARAMETER);
        Stop();
        SetLastError(error);
        return false;
    }

    static void Serve(Hwnd target, int listenFd, int stopFd) {
        for (;;) {
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents)
                return;
            const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            Answer(target, c);
            ::close(c);
        }
    }

    static void Answer(Hwnd target, int c) {
        ucred peer{};
        socklen_t len = sizeof peer;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid())
            return;
        std::string request;
        char buffer[256];
        while (request.find('\n') == std::string::npos && request.size() < kMaxRequest) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, kAnswerWaitMs) <= 0)
                return;
            const ssize_t n = ::read(c, buffer, sizeof buffer);
            if (n <= 0)
                return;
            request.append(buffer, std::size_t(n));
        }
        const std::size_t end = request.find('\n');
        if (end == std::string::npos)
            return;
        request.resize(end);
        // "ACTIVATE TAB <class> TAB <title>" or "OPEN TAB <class> TAB <title> TAB <path>"
        constexpr std::string_view activate = "ACTIVATE\t", open = "OPEN\t";
        const bool opening = request.compare(0, open.size(), open) == 0;
        if (!opening && request.compare(0, activate.size(), activate) != 0)
            return;
        std::string rest = request.substr(opening ? open.size() : activate.size());
        const std::size_t tab = rest.find('\t');
        if (tab == std::string::npos)
            return;
        auto r = std::make_shared<ActivateRequest>();
        if (opening) {
            const std::size_t last = rest.find('\t', tab + 1);
            const auto path = last == std::string::npos ? std::nullopt : DecodePath(rest.substr(last + 1));
            if (!path)
                return;
            r->path = Utf8ToUtf16Lenient(*path);
            rest.resize(last);
        }
        r->windowClass = Utf8ToUtf16Lenient(rest.substr(0, tab));
        r->windowTitle = Utf8ToUtf16Lenient(rest.substr(tab + 1));
        std::future<bool> answer = r->answer.get_future();
        auto* holder = new std::shared_ptr<ActivateRequest>(r);
        if (!PostMessageW(target, kActivateRequest, 0, LPARAM(holder))) {
            delete holder;
            return;
        }
        const bool ok =
            answer.wait_for(std::chrono::milliseconds(kAnswerWaitMs)) == std::future_status::ready &&
            answer.get();
        const char reply[2] = {ok ? '1' : '0', '\n'};
        [[maybe_unused]] ssize_t n = ::write(c, reply, sizeof reply);
    }

    Hwnd window;
    int listenFd = -1;
    int stopFd = -1;
    std::string socketPath;
    std::thread thread;
};

} // namespace

HANDLE CreateMutexW(const void*, BOOL, const char16_t* name) {
    if (!name) {
        const HANDLE h = detail::KernelObjects().Add(std::make_shared<MutexObject>(-1));
        if (h)
            SetLastError(ERROR_SUCCESS);
        return h;
    }
    if (!ValidName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HANDLE();
    }
    const std::filesystem::path path = FileFor(name, ".lock");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetLastError(DWORD(errno));
        return HANDLE();
    }
    bool exists = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            const DWORD error = DWORD(errno);
            ::close(fd);
            SetLastError(error);
            return HANDLE();
        }
        exists = true;
    }
    const HANDLE h = detail::KernelObjects().Add(std::make_shared<MutexObject>(fd));
    if (!h) {
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HANDLE();
    }
    SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

bool CSingleInstance::Listen(std::u16string_view mutexName) {
    if (!ValidName(mutexName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return Listener::Get().Start(mutexName);
}

void CSingleInstance::StopListening() {
    Listener::Get().Stop();
}

std::optional<std::u16string> CSingleInstance::TakeHandedOverPath() {
    auto& paths = HandedOver();
    if (paths.empty())
        return std::nullopt;
    std::u16string path = std::move(paths.front());
    paths.pop_front();
    return path;
}

bool CSingleInstance::AskToActivate(std::u16string_view mutexName, std::u16string_view windowClass,
                                    std::u16string_view windowTitle, std::u16string_view openPath) {
    sockaddr_un addr;
    if (!ValidName(mutexName) || !SocketAddress(mutexName, &addr))
        return false;
    const std::string cls = Utf16ToUtf8(windowClass), title = Utf16ToUtf8(windowTitle);
    if (cls.find_first_of("\t\n") != std::string::npos || title.find_first_of("\t\n") != std::string::npos)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request = openPath.empty() ? "ACTIVATE\t" + cls + "\t" + title + "\n"
                                                     : "OPEN\t" + cls + "\t" + title + "\t" +
                                                           EncodePath(Utf16ToUtf8(openPath)) + "\n";
        if (request.size() <= kMaxRequest &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            pollfd p{fd, POLLIN, 0};
            char reply = 0;
            if (::poll(&p, 1, kAnswerWaitMs + 500) > 0 && ::read(fd, &reply, 1) == 1)
                ok = reply == '1';
        }
    }
    ::close(fd);
    return ok;
}

CSingleInstance::Result CSingleInstance::Check(const Options& options) {
    Result result;
    auto pause = [&](DWORD ms) {
        if (options.sleep)
            options.sleep(ms);
        else
            Sleep(ms);
    };
    auto ask = [&] {
        return AskToActivate(options.mutexName, options.windowClass, options.windowTitle, options.openPath);
    };
    int attempts = options.attempts;
    while (attempts > 0) {
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, options.mutexName.c_str());
        if (!mutex)
            return result; // Failed
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            result.outcome = Outcome::OnlyCopy;
            result.mutex = mutex;
            return result;
        }
        CloseHandle(mutex);
        if (ask()) {
            result.outcome = Outcome::OtherCopyActivated;
            return result;
        }
        pause(500);
        if (ask()) {
            result.outcome = Outcome::OtherCopyActivated;
            return result;
        }
        --attempts;
    }
    return result; // Failed: the other copy never showed a window
}

} // namespace plat
