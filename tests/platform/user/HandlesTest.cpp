// Handles of every kind: a destroyed, made-up or foreign handle fails the
// calls of its kind with that kind's last error, never reaching another
// object.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

#include "backend/headless.h"

namespace {

// Runs the same checks over a table of handle kinds, where a row holds functions that make, end
// and use one handle, plus the last error expected when the handle is bad. The fixture creates a
// window, a memory DC and a bitmap once for the whole suite, because a brush, an accelerator table
// or a deferred-position handle can only be used on a live target. The tests then feed the rows
// handles that were destroyed, that belong to another row, or that are invented numbers. Last
// error is cleared before a call whose error is checked, so the value read back comes from that
// call.
constexpr WORD kCommand = 7;
HWND g_window = nullptr; // target of accelerators and deferred positions
HDC g_dc = nullptr;      // target of brushes
HBITMAP g_bitmap = nullptr;

// One kind of handle: how one is made and ended, and a call of the kind that
// succeeds on a live handle.
struct Kind {
    const char* name;
    void* (*make)();
    // Also called on a handle that is already destroyed; it must then return false and set
    // `error`, just as `use` does.
    bool (*destroy)(void*);
    bool (*use)(void*);
    DWORD error; // of a stale or foreign handle
};

HWND AsWindow(void* h) {
    return static_cast<HWND>(h);
}

// The lambdas capture nothing, so they convert to the plain function pointers of Kind; that is why
// their targets are globals rather than fixture members.
const Kind kKinds[] = {
    {"Event", [] { return static_cast<void*>(CreateEventW(nullptr, TRUE, FALSE, nullptr)); },
     [](void* h) { return CloseHandle(h) != FALSE; }, [](void* h) { return SetEvent(h) != FALSE; },
     ERROR_INVALID_HANDLE},
    {"Brush", [] { return static_cast<void*>(CreateSolidBrush(RGB(1, 2, 3))); },
     [](void* h) { return DeleteObject(h) != FALSE; },
     [](void* h) {
         RECT r{0, 0, 1, 1};
         return FillRect(g_dc, &r, static_cast<HBRUSH>(h)) != 0;
     },
     ERROR_INVALID_HANDLE},
    {"MemoryDc", [] { return static_cast<void*>(CreateCompatibleDC(nullptr)); },
     [](void* h) { return DeleteDC(static_cast<HDC>(h)) != FALSE; },
     [](void* h) { return SetTextColor(static_cast<HDC>(h), RGB(4, 5, 6)) != CLR_INVALID; },
     ERROR_INVALID_HANDLE},
    {"Window",
     [] {
         return static_cast<void*>(CreateWindowExW(0, u"HandleSpy", u"", WS_POPUP, 0, 0, 10, 10,
                                                   nullptr, nullptr, nullptr, nullptr));
     },
     [](void* h) { return DestroyWindow(AsWindow(h)) != FALSE; },
     [](void* h) {
         RECT r;
         return GetClientRect(AsWindow(h), &r) != FALSE;
     },
     ERROR_INVALID_WINDOW_HANDLE},
    {"Accelerator",
     [] {
         ACCEL f1{FVIRTKEY, VK_F1, kCommand};
         return static_cast<void*>(CreateAcceleratorTableW(&f1, 1));
     },
     [](void* h) { return DestroyAcceleratorTable(static_cast<HACCEL>(h)) != FALSE; },
     [](void* h) {
         // The table entry has no modifier flags, so this matches only while Shift, Ctrl and Alt
         // are up.
         MSG msg{g_window, WM_KEYDOWN, VK_F1, 0, 0, {0, 0}};
         return TranslateAcceleratorW(g_window, static_cast<HACCEL>(h), &msg) == 1;
     },
     ERROR_INVALID_ACCEL_HANDLE},
    {"DeferredPositions", [] { return static_cast<void*>(BeginDeferWindowPos(1)); },
     [](void* h) { return EndDeferWindowPos(h) != FALSE; },
     [](void* h) {
         // With these flags the entry changes nothing, so g_window stays where it is when destroy
         // applies the batch.
         const UINT still = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
         HDWP next = DeferWindowPos(h, g_window, nullptr, 0, 0, 0, 0, still);
         // The tests go on using and ending `h`, so a call that succeeds but hands back a
         // different handle counts as a failure too.
         return next && next == h;
     },
     ERROR_INVALID_DWP_HANDLE},
};

class Handles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"HandleSpy";
        RegisterClassExW(&wc);
        g_window = CreateWindowExW(0, u"HandleSpy", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
        g_dc = CreateCompatibleDC(nullptr);
        g_bitmap = CreateCompatibleBitmap(g_dc, 4, 4);
        SelectObject(g_dc, g_bitmap);
    }
    static void TearDownTestSuite() {
        // The DC goes before the bitmap, since a bitmap still selected into a DC cannot be
        // deleted.
        DeleteDC(g_dc);
        DeleteObject(g_bitmap);
        DestroyWindow(g_window);
        qvlt::headless::PumpUntilIdle();
        // Comes last because a class cannot be unregistered while a window of it exists.
        UnregisterClassW(u"HandleSpy", nullptr);
    }
};

TEST_F(Handles, aDestroyedHandleFailsWithItsKindsErrorAndIsNotGivenOutAgain) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        void* h = kind.make();
        ASSERT_NE(nullptr, h);
        EXPECT_TRUE(kind.use(h));
        ASSERT_TRUE(kind.destroy(h));
        SetLastError(0);
        EXPECT_FALSE(kind.use(h));
        EXPECT_EQ(kind.error, GetLastError());
        SetLastError(0);
        EXPECT_FALSE(kind.destroy(h));
        EXPECT_EQ(kind.error, GetLastError());
        void* again = kind.make(); // may take the same slot, never the same value
        EXPECT_NE(h, again);
        EXPECT_TRUE(kind.use(again));
        // Asked again now that a new object exists: if that object took over the slot, the old
        // value must still not lead to it.
        EXPECT_FALSE(kind.use(h));
        kind.destroy(again);
    }
}

TEST_F(Handles, aLiveHandleOfOneKindFailsTheCallsOfEveryOtherKind) {
    // Kept parallel to kKinds: live[i] was made by kKinds[i].
    std::vector<void*> live;
    for (const Kind& kind : kKinds)
        live.push_back(kind.make());
    // Six kinds give 30 mismatched pairs; the six matching ones are skipped here and checked after
    // the loop.
    for (size_t call = 0; call < std::size(kKinds); ++call)
        for (size_t given = 0; given < std::size(kKinds); ++given) {
            if (call == given) continue;
            SCOPED_TRACE(std::string(kKinds[given].name) + " given to " + kKinds[call].name);
            SetLastError(0);
            EXPECT_FALSE(kKinds[call].use(live[given]));
            EXPECT_EQ(kKinds[call].error, GetLastError());
        }
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        EXPECT_TRUE(kKinds[i].use(live[i])) << kKinds[i].name; // untouched by the wrong calls
        kKinds[i].destroy(live[i]);
    }
}

// Null is among the values, so a missing handle must give the same error as a wrong one.
TEST_F(Handles, madeUpHandlesFailEveryKindsCalls) {
    // Small values from 1 to 31 are system colour brushes, not made up.
    void* const madeUp[] = {nullptr, reinterpret_cast<void*>(uintptr_t(0x100)),
                            reinterpret_cast<void*>(uintptr_t(0x12345678)),
                            reinterpret_cast<void*>(uintptr_t(0x7FFFFFFC))};
    for (const Kind& kind : kKinds)
        for (void* h : madeUp) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(uintptr_t(h)));
            SetLastError(0);
            EXPECT_FALSE(kind.use(h));
            EXPECT_EQ(kind.error, GetLastError());
        }
}

} // namespace
