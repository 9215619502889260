#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

TEST(LastError, isKeptPerThread) {
    SetLastError(5);
    DWORD seenByOther = 1;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(0u, seenByOther);
    EXPECT_EQ(5u, GetLastError());
}

TEST(GlobalMemory, zeroInitialisedBlockIsUsableAndFreed) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 64);
    ASSERT_NE(nullptr, block);
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    ASSERT_EQ(block, bytes);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0, bytes[i]);
    EXPECT_EQ(64u, GlobalSize(block));
    EXPECT_EQ(nullptr, GlobalFree(block));
}

TEST(GlobalMemory, freeingAForeignBlockFailsWithInvalidHandle) {
    int local = 0;
    SetLastError(0);
    EXPECT_EQ(&local, GlobalFree(&local));
    EXPECT_EQ(6u, GetLastError());
    EXPECT_EQ(0u, GlobalSize(&local));
}
