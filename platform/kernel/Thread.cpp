#include "platform/kernel/Thread.h"

#include "platform/kernel/LastError.h"

#include <chrono>
#include <condition_variable>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

// Nice values for the levels 0..6; level 7 is SCHED_IDLE.
constexpr int kNiceForLevel[7] = {-20, -10, -5, 0, 5, 10, 19};

pid_t KernelThreadId() {
    return pid_t(::syscall(SYS_gettid));
}

std::mutex observerMutex;
ThreadPriorityObserver& Observer() {
    static ThreadPriorityObserver* observer = new ThreadPriorityObserver;
    return *observer;
}

bool ApplyPriority(pid_t tid, int level) {
    sched_param param{};
    if (level == THREAD_PRIORITY_IDLE) {
        return ::sched_setscheduler(tid, SCHED_IDLE, &param) == 0;
    }
    bool ok = ::sched_getscheduler(tid) == SCHED_OTHER || ::sched_setscheduler(tid, SCHED_OTHER, &param) == 0;
    return ::setpriority(PRIO_PROCESS, id_t(tid), kNiceForLevel[level]) == 0 && ok;
}

void Report(DWORD tid, int level, bool applied) {
    std::lock_guard lock(observerMutex);
    if (Observer()) {
        Observer()(tid, level, applied);
    }
}

class ThreadObject final : public detail::WaitableObject, public std::enable_shared_from_this<ThreadObject> {
public:
    ThreadObject() : WaitableObject(kThread) {}

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(mutex);
        auto ended = [this] { return finished; };
        if (milliseconds == 0) {
            // A test, as the search makes once per record: no system call.
            if (!finished) {
                return WAIT_TIMEOUT;
            }
        } else if (milliseconds == INFINITE) {
            changed.wait(lock, ended);
        } else if (!changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ended)) {
            return WAIT_TIMEOUT;
        }
        return WAIT_OBJECT_0;
    }

    // The last reference goes either with the handle, after the thread has
    // let go of its own (it has ended and is only unwinding: the join is
    // quick), or with the thread itself when the handle was closed first.
    ~ThreadObject() override {
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();
            } else {
                thread.join();
            }
        }
    }

    static void Run(std::shared_ptr<ThreadObject> self, LPTHREAD_START_ROUTINE start, void* parameter);

    std::mutex mutex;
    std::condition_variable changed;
    pid_t tid = 0;
    bool started = false;
    bool resumed = false;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    std::thread thread;
};

thread_local ThreadObject* currentThread = nullptr;
// Threads this layer did not create (the user-interface thread among them).
thread_local int foreignPriority = THREAD_PRIORITY_NORMAL;

void ThreadObject::Run(std::shared_ptr<ThreadObject> self, LPTHREAD_START_ROUTINE start, void* parameter) {
    {
        std::unique_lock lock(self->mutex);
        self->tid = KernelThreadId();
        self->started = true;
        self->changed.notify_all();
        self->changed.wait(lock, [&] { return self->resumed; });
    }
    currentThread = self.get();
    DWORD code = start(parameter);
    currentThread = nullptr;
    {
        std::lock_guard lock(self->mutex);
        self->exitCode = code;
        self->finished = true;
    }
    self->changed.notify_all();
}

std::shared_ptr<ThreadObject> Resolve(HANDLE handle) {
    if (handle.value == detail::kCurrentThreadPseudoHandle) {
        if (!currentThread) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return currentThread->shared_from_this();
    }
    return detail::KernelObjectOf<ThreadObject>(handle, ThreadObject::kThread);
}

} // namespace

HANDLE CreateThread(const void*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
    if (!start || (flags & ~CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HANDLE();
    }
    auto object = std::make_shared<ThreadObject>();
    // Children start at normal, whatever the creator's level.
    try {
        object->thread = std::thread(&ThreadObject::Run, object, start, parameter);
    } catch (const std::system_error& e) {
        SetLastError(DWORD(e.code().value()));
        return HANDLE();
    }
    pid_t tid;
    {
        std::unique_lock lock(object->mutex);
        object->changed.wait(lock, [&] { return object->started; });
        tid = object->tid;
    }
    HANDLE handle = detail::KernelObjects().Add(object);
    if (!handle) {
        // Nobody could ever resume or wait for it: let it run to its end.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        {
            std::lock_guard lock(object->mutex);
            object->resumed = true;
        }
        object->changed.notify_all();
        object->thread.detach();
        return HANDLE();
    }
    if (threadId) {
        *threadId = DWORD(tid);
    }
    if ((flags & CREATE_SUSPENDED) == 0) {
        ResumeThread(handle);
    }
    return handle;
}

DWORD ResumeThread(HANDLE handle) {
    auto object = Resolve(handle);
    if (!object) {
        return 0xFFFFFFFF;
    }
    DWORD previous;
    {
        std::lock_guard lock(object->mutex);
        previous = object->resumed ? 0 : 1;
        object->resumed = true;
    }
    object->changed.notify_all();
    return previous;
}

BOOL SetThreadPriority(HANDLE handle, int priority) {
    if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pid_t tid;
    bool applied = false;
    if (handle.value == detail::kCurrentThreadPseudoHandle && !currentThread) {
        foreignPriority = priority;
        tid = KernelThreadId();
        applied = ApplyPriority(tid, priority);
    } else {
        auto object = Resolve(handle);
        if (!object) {
            return FALSE;
        }
        // Under the lock so that an ended thread's id, which the system may
        // give to a new thread, is never touched.
        std::lock_guard lock(object->mutex);
        object->priority = priority;
        tid = object->tid;
        if (!object->finished) {
            applied = ApplyPriority(tid, priority);
        }
    }
    Report(DWORD(tid), priority, applied);
    return TRUE;
}

int GetThreadPriority(HANDLE handle) {
    if (handle.value == detail::kCurrentThreadPseudoHandle && !currentThread) {
        return foreignPriority;
    }
    auto object = Resolve(handle);
    if (!object) {
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    std::lock_guard lock(object->mutex);
    return object->priority;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
    auto object = Resolve(handle);
    if (!object || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard lock(object->mutex);
    *exitCode = object->exitCode;
    return TRUE;
}

HANDLE GetCurrentThread() {
    return HANDLE(detail::kCurrentThreadPseudoHandle);
}

DWORD GetCurrentThreadId() {
    return DWORD(KernelThreadId());
}

void SetThreadPriorityObserver(ThreadPriorityObserver observer) {
    std::lock_guard lock(observerMutex);
    Observer() = std::move(observer);
}

} // namespace plat
