// A table of kernel objects behind generation-checked handles. A closed
// handle's slot gets a new generation when it is reused, so a stale handle
// is refused instead of reaching someone else's object. Thread-safe; the
// objects are shared so a caller may use one after releasing the lock.
#pragma once

#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

template<class Tag, class T>
class HandleTable {
public:
    using HandleType = Handle<Tag>;

    HandleType Add(std::shared_ptr<T> object) {
        std::lock_guard guard(lock);
        std::uint32_t index;
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else {
            if (slots.size() >= kMaxSlots)
                return HandleType();
            index = std::uint32_t(slots.size());
            slots.emplace_back();
        }
        Slot& slot = slots[index];
        slot.object = std::move(object);
        return HandleType((slot.generation << kIndexBits) | (index + 1));
    }

    std::shared_ptr<T> Get(HandleType h) const {
        std::lock_guard guard(lock);
        const Slot* slot = Find(h);
        return slot ? slot->object : nullptr;
    }

    // Removes the object and returns it (null for a stale or unknown handle).
    std::shared_ptr<T> Remove(HandleType h) {
        std::lock_guard guard(lock);
        Slot* slot = const_cast<Slot*>(Find(h));
        if (!slot)
            return nullptr;
        std::shared_ptr<T> object = std::move(slot->object);
        slot->object.reset();
        slot->generation = (slot->generation % kMaxGeneration) + 1;
        freeSlots.push_back(std::uint32_t(slot - slots.data()));
        return object;
    }

private:
    // Value layout: generation in the top 12 bits, index + 1 in the low 20.
    // Neither 0 nor 0xFFFFFFFF (the invalid handle) can be produced.
    static constexpr unsigned kIndexBits = 20;
    static constexpr std::uint32_t kMaxSlots = (1u << kIndexBits) - 2;
    static constexpr std::uint32_t kMaxGeneration = 0xFFF;

    struct Slot {
        std::uint32_t generation = 1;
        std::shared_ptr<T> object;
    };

    const Slot* Find(HandleType h) const {
        const std::uint32_t low = h.value & ((1u << kIndexBits) - 1);
        if (low == 0 || low > slots.size())
            return nullptr;
        const Slot& slot = slots[low - 1];
        if (!slot.object || slot.generation != (h.value >> kIndexBits))
            return nullptr;
        return &slot;
    }

    mutable std::mutex lock;
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
};

} // namespace plat
