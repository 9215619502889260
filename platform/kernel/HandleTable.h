// Handles map to objects through tables of slots with generation counts, so a
// closed, stale or made-up handle is found to be invalid instead of being
// followed.
#pragma once

#include "kernel/winbase.h"
#include "kernel/wintypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qvlt {

// Base of everything a kernel HANDLE can name (files, threads, events, file
// searches).
struct KernelObject {
    virtual ~KernelObject() = default;
};

// One table per handle kind; the tag keeps the kinds' values apart.
template <class T> class HandleTable {
public:
    // tag: 1 to 7, one per kind of handle.
    explicit HandleTable(unsigned tag) : m_tag(tag) {}

    uintptr_t Insert(std::shared_ptr<T> object) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t index;
        if (!m_free.empty()) {
            index = m_free.back();
            m_free.pop_back();
        } else {
            index = m_slots.size();
            if (index >= kMaxSlots) return 0;
            m_slots.push_back(Slot{});
        }
        Slot& slot = m_slots[index];
        slot.object = std::move(object);
        return Encode(index, slot.generation);
    }

    std::shared_ptr<T> Find(uintptr_t value) const {
        std::lock_guard<std::mutex> guard(m_lock);
        const Slot* slot = SlotOf(value);
        return slot ? slot->object : nullptr;
    }

    // Removes the entry and hands its object back (null for a stale value).
    std::shared_ptr<T> Remove(uintptr_t value) {
        std::lock_guard<std::mutex> guard(m_lock);
        Slot* slot = const_cast<Slot*>(SlotOf(value));
        if (!slot) return nullptr;
        std::shared_ptr<T> object = std::move(slot->object);
        slot->object.reset();
        slot->generation = (slot->generation + 1) & kGenerationMask;
        if (slot->generation == 0) slot->generation = 1;
        m_free.push_back(static_cast<size_t>(slot - m_slots.data()));
        return object;
    }

    template <class F> void ForEach(F&& visit) const {
        std::lock_guard<std::mutex> guard(m_lock);
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i].object) visit(Encode(i, m_slots[i].generation), m_slots[i].object);
    }

private:
    // Values stay below 2^31 and are multiples of four, like Windows kernel
    // handles, so code that keeps a handle in 32 bits loses nothing:
    // tag (3 bits) | generation (10 bits) | index + 1 (16 bits) | 00.
    static constexpr size_t kMaxSlots = 0xFFFF;
    static constexpr uint32_t kGenerationMask = 0x3FF;
    struct Slot {
        std::shared_ptr<T> object;
        uint32_t generation = 1;
    };

    uintptr_t Encode(size_t index, uint32_t generation) const {
        return (uintptr_t(m_tag) << 28) | (uintptr_t(generation) << 18) | ((index + 1) << 2);
    }

    const Slot* SlotOf(uintptr_t value) const {
        if ((value >> 28) != m_tag || (value & 3) != 0) return nullptr;
        const size_t index1 = (value >> 2) & 0xFFFF;
        const uint32_t generation = (value >> 18) & kGenerationMask;
        if (index1 == 0 || index1 > m_slots.size()) return nullptr;
        const Slot& slot = m_slots[index1 - 1];
        if (slot.generation != generation || !slot.object) return nullptr;
        return &slot;
    }

    unsigned m_tag;
    mutable std::mutex m_lock;
    std::vector<Slot> m_slots;
    std::vector<size_t> m_free;
};

// The table of kernel HANDLEs.
HandleTable<KernelObject>& KernelHandles();

HANDLE InsertKernelObject(std::shared_ptr<KernelObject> object);

// The object of a handle if it is a T; otherwise null with ERROR_INVALID_HANDLE.
template <class T> std::shared_ptr<T> KernelObjectOf(HANDLE handle) {
    auto object =
        std::dynamic_pointer_cast<T>(KernelHandles().Find(reinterpret_cast<uintptr_t>(handle)));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace qvlt
