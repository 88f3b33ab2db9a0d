// Waiting, events, recursive critical sections and Sleep. Threads and events
// live in the kernel object table beside files and mappings, so CloseHandle
// (platform/kernel/File.h) closes them too. Waits support a time-out of 0 (a
// test), INFINITE and any finite time. Events are process-local and unnamed;
// there is no multi-object wait.
#pragma once

#include "platform/Types.h"
#include "platform/kernel/File.h"
#include "platform/kernel/KernelObjects.h"

#include <memory>
#include <mutex>
#include <optional>

namespace plat {

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

inline constexpr DWORD ERROR_NOT_SUPPORTED = 95;     // EOPNOTSUPP
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 12; // ENOMEM

// Signalled state of threads (when ended) and events.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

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

// A thread or an event. Their kinds lie beyond those of the file objects.
class WaitableObject : public KernelObject {
public:
    static constexpr Kind kThread = Kind(0x40);
    static constexpr Kind kEvent = Kind(0x41);
    using KernelObject::KernelObject;
    // WAIT_OBJECT_0 or WAIT_TIMEOUT.
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

} // namespace detail

} // namespace plat
