// The handle table every kind of handle lives in: generations, kinds, limits,
// iteration and concurrent use.
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>
#include <windows.h>

#include "kernel/HandleTable.h"

namespace {

using qvlt::HandleKind;
using qvlt::HandleTable;

// Holds just an id, so a test can tell which object a handle value led to.
struct Thing {
    int id = 0;
};

std::shared_ptr<Thing> MakeThing(int id) {
    auto thing = std::make_shared<Thing>();
    thing->id = id;
    return thing;
}

using Things = HandleTable<Thing, HandleKind::Gdi>;

TEST(HandleTable, aRemovedValueIsStaleEvenWhenItsSlotIsReused) {
    // The argument is the last error this table sets when a lookup or removal fails.
    Things table(ERROR_INVALID_HANDLE);
    const uintptr_t first = table.Insert(MakeThing(1));
    ASSERT_NE(0u, first);
    // Remove hands back the object it took out, so the caller can still use it.
    ASSERT_EQ(1, table.Remove(first)->id);
    const uintptr_t second = table.Insert(MakeThing(2));
    ASSERT_NE(0u, second);
    // The generation is part of the value, so reusing the slot gives a new number and the old one
    // cannot reach the second object.
    EXPECT_NE(first, second);
    SetLastError(0);
    EXPECT_EQ(nullptr, table.Find(first));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    SetLastError(0);
    EXPECT_EQ(nullptr, table.Remove(first));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    EXPECT_EQ(2, table.Find(second)->id);
}

TEST(HandleTable, valuesFitInThirtyOneBitsAsMultiplesOfFour) {
    // The 13 is the number of generation bits. With the two low bits zero and the kind starting at
    // bit 27, 27 - 2 - 13 = 12 bits are left for the slot.
    HandleTable<Thing, HandleKind::DeferWindowPos, 13> table(ERROR_INVALID_HANDLE);
    for (int i = 0; i < 100; ++i) {
        const uintptr_t value = table.Insert(MakeThing(i));
        EXPECT_EQ(0u, value & 3);
        EXPECT_LT(value, uintptr_t(1) << 31);
        // Keeping values below 2^31 leaves bits 27 to 30 for the kind, which must therefore be
        // under 16.
        EXPECT_EQ(uintptr_t(HandleKind::DeferWindowPos), value >> 27);
    }
}

TEST(HandleTable, valuesOfAnotherKindOrMadeUpAreNotFound) {
    Things gdi(ERROR_INVALID_HANDLE);
    HandleTable<Thing, HandleKind::Window> windows(ERROR_INVALID_WINDOW_HANDLE);
    const uintptr_t brush = gdi.Insert(MakeThing(1));
    const uintptr_t window = windows.Insert(MakeThing(2));
    // Same slot and generation in both tables: only the kind tells them apart.
    EXPECT_EQ(brush & 0x07FFFFFF, window & 0x07FFFFFF);
    // Near misses around a live value: zero, values that are not multiples of four (brush + 1 and
    // brush | 3), values with neighbouring or higher bits changed, and two unrelated numbers. None
    // may reach the brush, which is still found at the end.
    const uintptr_t madeUp[] = {0,         brush + 1,  brush + 4,    brush ^ (uintptr_t(1) << 18),
                                brush | 3, 0x12345678, ~uintptr_t(0)};
    SetLastError(0);
    EXPECT_EQ(nullptr, windows.Find(brush));
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    EXPECT_EQ(nullptr, gdi.Find(window));
    for (uintptr_t value : madeUp) {
        SetLastError(0);
        EXPECT_EQ(nullptr, gdi.Find(value)) << std::hex << value;
        EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError()) << std::hex << value;
    }
    EXPECT_EQ(1, gdi.Find(brush)->id);
}

TEST(HandleTable, peekAndAQuietTableLeaveTheLastErrorAlone) {
    Things loud(ERROR_INVALID_HANDLE);
    HandleTable<Thing, HandleKind::RegistryKey> quiet(0);
    // A marker that must survive all three misses. Peek never reports, and the 0 given to quiet
    // means leave the last error alone, not set it to 0.
    SetLastError(1234);
    EXPECT_EQ(nullptr, loud.Peek(0x12345678));
    EXPECT_EQ(nullptr, quiet.Find(0x12345678));
    EXPECT_EQ(nullptr, quiet.Remove(0x12345678));
    EXPECT_EQ(1234u, GetLastError());
}

// The generation bits decide how many reuses of a slot a stale value survives.
TEST(HandleTable, aStaleValueComesBackOnlyAfterTheGenerationWraps) {
    HandleTable<Thing, HandleKind::Accelerator, 4> table(ERROR_INVALID_HANDLE);
    const uintptr_t first = table.Insert(MakeThing(0));
    uintptr_t value = first;
    std::set<uintptr_t> seen{first};
    // Just one entry is live at a time, so its slot is used again on each round. The first value
    // and 14 reuses make 15 different values, and the insert after the loop is the one that wraps.
    for (int reuse = 1; reuse < 15; ++reuse) {
        table.Remove(value);
        value = table.Insert(MakeThing(reuse));
        EXPECT_TRUE(seen.insert(value).second) << "reuse " << reuse;
        EXPECT_EQ(nullptr, table.Peek(first));
    }
    table.Remove(value);
    EXPECT_EQ(first, table.Insert(MakeThing(15))); // 2^4 - 1 generations, then the first again
}

TEST(HandleTable, aFullTableRefusesTheNextEntryUntilOneIsRemoved) {
    HandleTable<Thing, HandleKind::DeferWindowPos, 13> table(ERROR_INVALID_HANDLE);
    std::vector<uintptr_t> values;
    // Twelve slot bits give 2^12 = 4096 numbers, and the table holds one fewer, 4095.
    for (int i = 0; i < 4095; ++i)
        values.push_back(table.Insert(MakeThing(i)));
    // 0 is never a valid handle value, so it can stand for a refused insert.
    EXPECT_EQ(0u, table.Insert(MakeThing(-1)));
    EXPECT_EQ(0u, table.Insert(nullptr));
    table.Remove(values[100]);
    EXPECT_NE(0u, table.Insert(MakeThing(-1)));
    // The last entry, with id 4094, must be unaffected by the refusals and by the reuse of another
    // slot.
    EXPECT_EQ(4094, table.Find(values.back())->id);
}

TEST(HandleTable, forEachVisitsLiveEntriesAndMayChangeTheTable) {
    Things table(ERROR_INVALID_HANDLE);
    const uintptr_t a = table.Insert(MakeThing(1));
    const uintptr_t b = table.Insert(MakeThing(2));
    const uintptr_t c = table.Insert(MakeThing(3));
    // Leaves a gap in the middle, which the visit has to skip: a and c are expected, in that
    // order.
    table.Remove(b);
    std::vector<std::pair<uintptr_t, int>> seen;
    table.ForEach([&](uintptr_t value, const std::shared_ptr<Thing>& thing) {
        seen.emplace_back(value, thing->id);
        table.Remove(value); // no deadlock: the visit runs outside the table's lock
    });
    const std::vector<std::pair<uintptr_t, int>> expected = {{a, 1}, {c, 3}};
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(nullptr, table.Peek(a));
    EXPECT_EQ(nullptr, table.Peek(c));
}

TEST(HandleTable, threadsInsertingFindingAndRemovingSeeOnlyTheirOwnObjects) {
    Things table(ERROR_INVALID_HANDLE);
    // Threads count mismatches here and the test checks the total once, after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                // i stays below 5000, so the ranges of the threads cannot overlap: thread 2 at
                // step 7 uses 200007. A foreign object is therefore recognised by its id.
                const int id = t * 100000 + i;
                const uintptr_t value = table.Insert(MakeThing(id));
                auto found = table.Find(value);
                if (!found || found->id != id) ++wrong;
                auto removed = table.Remove(value);
                // Another thread may already have taken the freed slot, so the Peek also checks
                // that the new generation keeps the old value stale.
                if (!removed || removed->id != id || table.Peek(value)) ++wrong;
            }
        });
    // The threads refer to table and wrong on this stack frame, so they must finish before the
    // total is read and the locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(0, wrong.load());
}

} // namespace
