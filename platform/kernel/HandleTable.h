// Handles map to objects through tables of slots with generation counts, so a
// closed, stale, made-up or foreign handle is found to be invalid instead of
// being followed. Every kind of handle of the stand-in lives in one of these
// tables.
#pragma once

#include "kernel/winbase.h"
#include "kernel/wintypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qvlt {

// The tag of each kind of handle: values of different kinds never collide, so
// a handle of one kind passed to a call of another is recognised. 9 to 15 are
// free.
enum class HandleKind : uint32_t {
    Kernel = 1,         // HANDLE: files, threads, events, file searches
    Module = 2,         // HMODULE
    Resource = 3,       // HRSRC
    RegistryKey = 4,    // HKEY
    Gdi = 5,            // HDC, HBITMAP, HBRUSH, HPEN, HFONT
    Window = 6,         // HWND
    Accelerator = 7,    // HACCEL
    DeferWindowPos = 8, // HDWP
};

// A thread-safe table of T behind handle values. The values stay below 2^31
// and are multiples of four, like Windows kernel handles, so code that keeps a
// handle in 32 bits (or in a LONG) loses nothing:
//
//   0 | kind (4 bits) | generation (GenerationBits) | slot + 1 (25 - GenerationBits) | 00
//
// A slot's generation changes on every Remove, so a stale value stays invalid
// until its slot has been reused 2^GenerationBits - 1 times; more generation
// bits leave fewer slots.
template <class T, HandleKind Kind, unsigned GenerationBits = 9> class HandleTable {
    static_assert(uint32_t(Kind) >= 1 && uint32_t(Kind) <= 15, "four bits of kind");
    static_assert(GenerationBits >= 4 && GenerationBits <= 13, "4095 slots or more");

public:
    // staleError: the last error Find and Remove set for an invalid value; 0
    // for kinds whose calls return their status instead (registry keys).
    explicit HandleTable(DWORD staleError) : m_staleError(staleError) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The new handle value of `object`; 0 when the table is full.
    uintptr_t Insert(std::shared_ptr<T> object) {
        if (!object) return 0;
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

    // The object of a value; null, with the stale error, for an invalid one.
    std::shared_ptr<T> Find(uintptr_t value) const {
        std::shared_ptr<T> object = Peek(value);
        if (!object) ReportStale();
        return object;
    }

    // As Find, leaving the last error alone: for probes and for values the
    // layer keeps itself.
    std::shared_ptr<T> Peek(uintptr_t value) const {
        std::lock_guard<std::mutex> guard(m_lock);
        const Slot* slot = SlotOf(value);
        return slot ? slot->object : nullptr;
    }

    // Removes the entry and hands its object back; null, with the stale error,
    // for an invalid value.
    std::shared_ptr<T> Remove(uintptr_t value) {
        std::shared_ptr<T> object;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            Slot* slot = const_cast<Slot*>(SlotOf(value));
            if (slot) {
                object = std::move(slot->object);
                slot->object.reset();
                slot->generation = (slot->generation + 1) & kGenerationMask;
                if (slot->generation == 0) slot->generation = 1;
                m_free.push_back(static_cast<size_t>(slot - m_slots.data()));
            }
        }
        if (!object) ReportStale();
        return object;
    }

    // Calls visit(value, object) for the entries present when it starts. It
    // runs without the table's lock, so `visit` may use the table.
    template <class F> void ForEach(F&& visit) const {
        std::vector<std::pair<uintptr_t, std::shared_ptr<T>>> entries;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (size_t i = 0; i < m_slots.size(); ++i)
                if (m_slots[i].object)
                    entries.emplace_back(Encode(i, m_slots[i].generation), m_slots[i].object);
        }
        for (auto& [value, object] : entries)
            visit(value, object);
    }

private:
    static constexpr unsigned kSlotBits = 25 - GenerationBits;
    static constexpr size_t kMaxSlots = (size_t(1) << kSlotBits) - 1;
    static constexpr uint32_t kGenerationMask = (uint32_t(1) << GenerationBits) - 1;

    struct Slot {
        std::shared_ptr<T> object;
        uint32_t generation = 1;
    };

    static uintptr_t Encode(size_t index, uint32_t generation) {
        return (uintptr_t(Kind) << 27) | (uintptr_t(generation) << (kSlotBits + 2)) |
               (uintptr_t(index + 1) << 2);
    }

    const Slot* SlotOf(uintptr_t value) const {
        if ((value >> 27) != uintptr_t(Kind) || (value & 3) != 0) return nullptr;
        const size_t index1 = (value >> 2) & kMaxSlots;
        const uint32_t generation = uint32_t(value >> (kSlotBits + 2)) & kGenerationMask;
        if (index1 == 0 || index1 > m_slots.size()) return nullptr;
        const Slot& slot = m_slots[index1 - 1];
        if (slot.generation != generation || !slot.object) return nullptr;
        return &slot;
    }

    void ReportStale() const {
        if (m_staleError) SetLastError(m_staleError);
    }

    DWORD m_staleError;
    mutable std::mutex m_lock;
    std::vector<Slot> m_slots;
    std::vector<size_t> m_free;
};

// Base of everything a kernel HANDLE can name (files, threads, events, file
// searches).
struct KernelObject {
    virtual ~KernelObject() = default;
};

using KernelHandleTable = HandleTable<KernelObject, HandleKind::Kernel>;

// The table of kernel HANDLEs.
KernelHandleTable& KernelHandles();

HANDLE InsertKernelObject(std::shared_ptr<KernelObject> object);

// The object of a handle if it is a T; otherwise null with ERROR_INVALID_HANDLE.
template <class T> std::shared_ptr<T> KernelObjectOf(HANDLE handle) {
    auto object =
        std::dynamic_pointer_cast<T>(KernelHandles().Peek(reinterpret_cast<uintptr_t>(handle)));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace qvlt
