#include "platform/kernel/Sync.h"

#include "platform/kernel/LastError.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace plat {

namespace {

class Event final : public detail::WaitableObject {
public:
    Event(bool manual, bool initial) : WaitableObject(kEvent), manualReset(manual), signalled(initial) {}

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(mutex);
        auto ready = [this] { return signalled; };
        if (milliseconds == 0) {
            // A test, as the search makes once per record: no system call.
            if (!signalled) {
                return WAIT_TIMEOUT;
            }
        } else if (milliseconds == INFINITE) {
            changed.wait(lock, ready);
        } else if (!changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
            return WAIT_TIMEOUT;
        }
        if (!manualReset) {
            signalled = false;
        }
        return WAIT_OBJECT_0;
    }

    void Set() {
        {
            std::lock_guard lock(mutex);
            signalled = true;
        }
        if (manualReset) {
            changed.notify_all();
        } else {
            changed.notify_one();
        }
    }

    void Reset() {
        std::lock_guard lock(mutex);
        signalled = false;
    }

private:
    const bool manualReset;
    bool signalled;
    std::mutex mutex;
    std::condition_variable changed;
};

} // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    if (handle.value == detail::kCurrentThreadPseudoHandle) {
        // A thread waiting for its own end would never wake.
        if (milliseconds == INFINITE) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        Sleep(milliseconds);
        return WAIT_TIMEOUT;
    }
    auto object = detail::KernelObjects().Get(handle);
    if (!object ||
        (object->kind != detail::WaitableObject::kThread && object->kind != detail::WaitableObject::kEvent)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return std::static_pointer_cast<detail::WaitableObject>(object)->Wait(milliseconds);
}

HANDLE CreateEventW(const void*, BOOL manualReset, BOOL initialState, const char16_t* name) {
    if (name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return HANDLE();
    }
    HANDLE handle =
        detail::KernelObjects().Add(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return handle;
}

BOOL SetEvent(HANDLE handle) {
    auto event = detail::KernelObjectOf<Event>(handle, Event::kEvent);
    if (!event) {
        return FALSE;
    }
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = detail::KernelObjectOf<Event>(handle, Event::kEvent);
    if (!event) {
        return FALSE;
    }
    event->Reset();
    return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    section->mutex.emplace();
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    assert(section->mutex && "critical section used before InitializeCriticalSection");
    section->mutex->lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    assert(section->mutex && "critical section used before InitializeCriticalSection");
    return section->mutex->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    section->mutex->unlock();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    section->mutex.reset();
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

} // namespace plat
