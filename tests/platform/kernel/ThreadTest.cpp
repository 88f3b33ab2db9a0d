#include "platform/kernel/Thread.h"

#include "platform/kernel/LastError.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sched.h>
#include <vector>

using namespace plat;

namespace {

struct Probe {
    std::atomic<bool> ran{false};
    std::atomic<DWORD> seenId{0};
    std::atomic<int> seenPolicy{-1};
    HANDLE gate;
};

DWORD RecordAndWait(void* p) {
    auto* probe = static_cast<Probe*>(p);
    probe->ran = true;
    probe->seenId = GetCurrentThreadId();
    probe->seenPolicy = sched_getscheduler(0);
    if (probe->gate) {
        WaitForSingleObject(probe->gate, INFINITE);
    }
    return 42;
}

} // namespace

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResumeAndSignalsItsEnd) {
    Probe probe;
    probe.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, RecordAndWait, &probe, CREATE_SUSPENDED, &id);
    ASSERT_TRUE(thread);
    EXPECT_NE(id, 0u);

    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    EXPECT_FALSE(probe.ran);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT); // held by the gate

    SetEvent(probe.gate);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(probe.ran);
    EXPECT_EQ(probe.seenId.load(), id);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);

    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(CloseHandle(probe.gate));
}

TEST(ThreadTest, IdlePriorityIsSchedIdleAndTheLastSetValueIsReported) {
    std::vector<std::pair<int, bool>> seen;
    SetThreadPriorityObserver([&](DWORD, int level, bool applied) { seen.emplace_back(level, applied); });

    Probe probe;
    HANDLE thread = CreateThread(nullptr, 0, RecordAndWait, &probe, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(thread);
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
    ASSERT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_IDLE));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_IDLE);
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    EXPECT_EQ(probe.seenPolicy.load(), SCHED_IDLE);
    CloseHandle(thread);

    // Raising usually lacks the privilege; the value read back must still be
    // the one set, so that a raise followed by a restore is exact.
    HANDLE self = GetCurrentThread();
    int before = GetThreadPriority(self);
    ASSERT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_ABOVE_NORMAL);
    ASSERT_TRUE(SetThreadPriority(self, before));
    EXPECT_EQ(GetThreadPriority(self), before);

    EXPECT_FALSE(SetThreadPriority(self, 8));
    EXPECT_FALSE(SetThreadPriority(self, -1));
    SetThreadPriorityObserver(nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(THREAD_PRIORITY_IDLE, true));
    EXPECT_EQ(seen[1].first, THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(seen[2].first, before);
}

TEST(ThreadTest, ManualAndAutoResetEvents) {
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD first, second; // two zero-time waits
    };
    const Case cases[] = {
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
        HANDLE event = CreateEventW(nullptr, c.manual, c.initial, nullptr);
        ASSERT_TRUE(event);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.first);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.second);
        SetEvent(event);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        ResetEvent(event);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        CloseHandle(event);
    }
}

TEST(ThreadTest, SettingAnEventWakesAThreadWaitingWithoutTimeOut) {
    Probe probe;
    probe.gate = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, RecordAndWait, &probe, 0, nullptr);
    ASSERT_TRUE(thread);
    while (!probe.ran) {
        Sleep(0);
    }
    SetEvent(probe.gate);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // The auto-reset event was consumed by the waiter.
    EXPECT_EQ(WaitForSingleObject(probe.gate, 0), WAIT_TIMEOUT);
    CloseHandle(thread);
    CloseHandle(probe.gate);
}

TEST(ThreadTest, ClosedHandlesAreRefusedEvenWhenTheirSlotIsReused) {
    HANDLE first = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(first));
    HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);

    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(first));
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT); // untouched by the stale SetEvent
    EXPECT_EQ(ResumeThread(second), 0xFFFFFFFFu);            // an event is not a thread
    EXPECT_EQ(GetThreadPriority(second), THREAD_PRIORITY_ERROR_RETURN);
    CloseHandle(second);

    EXPECT_FALSE(CreateEventW(nullptr, TRUE, FALSE, u"named"));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
}

TEST(ThreadTest, AThreadWhoseHandleIsClosedRunsToItsEnd) {
    static Probe probe; // outlives the test: nothing here can wait for the thread
    probe.gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, RecordAndWait, &probe, 0, nullptr);
    ASSERT_TRUE(thread);
    ASSERT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    SetEvent(probe.gate);
    while (!probe.ran) {
        Sleep(1);
    }
    CloseHandle(probe.gate); // the thread may still hold the event: it stays alive until it lets go
}

TEST(ThreadTest, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);

    auto tryFromOtherThread = [&] {
        struct Args {
            CRITICAL_SECTION* section;
            BOOL got;
        } args{&section, FALSE};
        HANDLE t = CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD {
                auto* a = static_cast<Args*>(p);
                a->got = TryEnterCriticalSection(a->section);
                if (a->got) {
                    LeaveCriticalSection(a->section);
                }
                return 0;
            },
            &args, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        return args.got;
    };
    EXPECT_FALSE(tryFromOtherThread());
    LeaveCriticalSection(&section);
    EXPECT_FALSE(tryFromOtherThread()); // still held once
    LeaveCriticalSection(&section);
    EXPECT_TRUE(tryFromOtherThread());

    // Under contention no increment is lost.
    struct Shared {
        CRITICAL_SECTION* section;
        long counter = 0;
    } shared{&section};
    auto work = [](void* p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        for (int i = 0; i < 20000; ++i) {
            CriticalSectionLock lock(*s->section);
            ++s->counter;
        }
        return 0;
    };
    HANDLE a = CreateThread(nullptr, 0, work, &shared, 0, nullptr);
    HANDLE b = CreateThread(nullptr, 0, work, &shared, 0, nullptr);
    WaitForSingleObject(a, INFINITE);
    WaitForSingleObject(b, INFINITE);
    CloseHandle(a);
    CloseHandle(b);
    EXPECT_EQ(shared.counter, 40000);
    DeleteCriticalSection(&section);
}
