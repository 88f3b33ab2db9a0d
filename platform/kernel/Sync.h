// Kernel objects and locks: the handle table shared by threads and events,
// waiting on a handle, events, recursive critical sections and Sleep.
// Waits support a time-out of 0 (a test), INFINITE and any finite time.
// Events are process-local and unnamed; there is no multi-object wait.
#pragma once

#include "platform/Types.h"

#include <memory>
#include <mutex>
#include <optional>

namespace plat {

using HANDLE = Handle<struct KernelTag>;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

inline constexpr DWORD ERROR_INVALID_HANDLE = 9;     // EBADF
inline constexpr DWORD ERROR_NOT_SUPPORTED = 95;     // EOPNOTSUPP
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 12; // ENOMEM

// Signalled state of threads (when ended) and events.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// `name` must be null: named events are refused (ERROR_NOT_SUPPORTED).
HANDLE CreateEventW(const void* security, BOOL manualReset, BOOL initialState, const char16_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Recursive: the owning thread may enter again and must leave as often.
struct CRITICAL_SECTION {
    std::optional<std::recursive_mutex> mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Holds a critical section for a scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION& s) : section(s) { EnterCriticalSection(&section); }
    ~CriticalSectionLock() { LeaveCriticalSection(&section); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION& section;
};

void Sleep(DWORD milliseconds);

namespace detail {

// GetCurrentThread's value; no table slot ever has it.
inline constexpr std::uint32_t kCurrentThreadPseudoHandle = 0xFFFFFFFE;

// What a handle refers to. Wait returns WAIT_OBJECT_0 or WAIT_TIMEOUT.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    virtual DWORD Wait(DWORD milliseconds) = 0;
    // Called once when the handle is closed, before the table lets go.
    virtual void OnClose() {}
};

HANDLE RegisterObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);

template<class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

} // namespace detail

} // namespace plat
