#include "platform/kernel/Sync.h"

#include "platform/kernel/LastError.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace plat {

namespace {

// Handle values: slot index + 1 in the low 20 bits, the slot's generation
// above. The top values are left for pseudo handles.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kMaxSlots = kIndexMask - 16;

struct Slot {
    std::uint32_t generation = 1;
    std::shared_ptr<detail::KernelObject> object;
};

struct HandleTable {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<std::uint32_t> free;
};

// Never destroyed: detached threads may close handles while the process exits.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

bool Decode(HANDLE h, std::uint32_t& index, std::uint32_t& generation) {
    std::uint32_t low = h.value & kIndexMask;
    if (low == 0 || low > kMaxSlots) {
        return false;
    }
    index = low - 1;
    generation = h.value >> kIndexBits;
    return true;
}

class Event final : public detail::KernelObject {
public:
    Event(bool manual, bool initial) : manualReset(manual), signalled(initial) {}

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(mutex);
        auto ready = [this] { return signalled; };
        if (milliseconds == INFINITE) {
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

namespace detail {

HANDLE RegisterObject(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    std::uint32_t index;
    if (!table.free.empty()) {
        index = table.free.back();
        table.free.pop_back();
    } else if (table.slots.size() < kMaxSlots) {
        index = std::uint32_t(table.slots.size());
        table.slots.emplace_back();
    } else {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HANDLE();
    }
    Slot& slot = table.slots[index];
    slot.object = std::move(object);
    return HANDLE((slot.generation << kIndexBits) | (index + 1));
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
    std::uint32_t index, generation;
    if (Decode(handle, index, generation)) {
        HandleTable& table = Table();
        std::lock_guard lock(table.mutex);
        if (index < table.slots.size() && table.slots[index].generation == generation &&
            table.slots[index].object) {
            return table.slots[index].object;
        }
    }
    return nullptr;
}

} // namespace detail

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
    auto object = detail::LookupObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    if (handle.value == detail::kCurrentThreadPseudoHandle) {
        return TRUE;
    }
    std::shared_ptr<detail::KernelObject> object;
    std::uint32_t index, generation;
    if (Decode(handle, index, generation)) {
        HandleTable& table = Table();
        std::lock_guard lock(table.mutex);
        if (index < table.slots.size() && table.slots[index].generation == generation &&
            table.slots[index].object) {
            Slot& slot = table.slots[index];
            object = std::move(slot.object);
            // Generation 0 is never issued, so a wrapped counter still refuses old handles.
            slot.generation = (slot.generation + 1) & ((1u << (32 - kIndexBits)) - 1);
            if (slot.generation == 0) {
                slot.generation = 1;
            }
            table.free.push_back(index);
        }
    }
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->OnClose();
    return TRUE;
}

HANDLE CreateEventW(const void*, BOOL manualReset, BOOL initialState, const char16_t* name) {
    if (name) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return HANDLE();
    }
    return detail::RegisterObject(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE handle) {
    auto event = detail::Lookup<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
    auto event = detail::Lookup<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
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
