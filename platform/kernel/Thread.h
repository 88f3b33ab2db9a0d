// Threads with the device's shape: created running or suspended, resumed,
// given a priority on the device's scale, waited for through their handle
// (signalled once the thread function has returned) and closed.
//
// Priorities 0 (time-critical) ... 3 (normal) ... 7 (idle). On Linux, 7 is
// SCHED_IDLE and the others are nice values; raising needs privileges, so it
// is best effort. GetThreadPriority returns the value last set either way, so
// that code which raises and later restores gets back exactly what it read.
// Suspending a running thread is not offered.
#pragma once

#include "platform/kernel/Sync.h"

#include <functional>

namespace plat {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 4;
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 1;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
inline constexpr int THREAD_PRIORITY_NORMAL = 3;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
inline constexpr int THREAD_PRIORITY_LOWEST = 5;
inline constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
inline constexpr int THREAD_PRIORITY_IDLE = 7;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// stackSize 0 = the default. Flags: 0 or CREATE_SUSPENDED.
HANDLE CreateThread(const void* security, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD flags, DWORD* threadId);

// Returns the previous suspend count (1 for a suspended thread, 0 for a
// running one), 0xFFFFFFFF for a bad handle.
DWORD ResumeThread(HANDLE thread);

BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// The thread function's return value, or STILL_ACTIVE while it runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// A pseudo handle meaning "the calling thread", for the priority calls;
// it is not in the table and is never closed.
HANDLE GetCurrentThread();
DWORD GetCurrentThreadId();

// Sees every priority change (thread id, new priority, whether the system
// accepted it) on the thread that made it; for tests. Empty = none.
using ThreadPriorityObserver = std::function<void(DWORD threadId, int priority, bool applied)>;
void SetThreadPriorityObserver(ThreadPriorityObserver observer);

} // namespace plat
