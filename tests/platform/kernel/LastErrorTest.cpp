/*
 * Exercises the last-error value kept for each thread, the global memory calls and the translation
 * of errno values into Win32 codes. The tests share no data of their own, but the last error
 * outlives a call, so a test that checks it sets it first or makes the call that must set it. The
 * errno part is driven by a table: one body runs once for each pair listed at the end.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

TEST(LastError, isKeptPerThread) {
    SetLastError(5);
    // Starts at 1, so the 0 expected below can only come from the other thread's read.
    DWORD seenByOther = 1;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(0u, seenByOther);
    EXPECT_EQ(5u, GetLastError());
}

TEST(GlobalMemory, zeroInitialisedBlockIsUsableAndFreed) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 64);
    ASSERT_NE(nullptr, block);
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    // For a GMEM_FIXED block the handle is the address itself, so locking must give back the same
    // value.
    ASSERT_EQ(block, bytes);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(0, bytes[i]);
    EXPECT_EQ(64u, GlobalSize(block));
    // GlobalFree answers null on success and the handle itself on failure, as the foreign block in
    // the next test shows.
    EXPECT_EQ(nullptr, GlobalFree(block));
}

TEST(GlobalMemory, freeingAForeignBlockFailsWithInvalidHandle) {
    int local = 0;
    SetLastError(0);
    EXPECT_EQ(&local, GlobalFree(&local));
    EXPECT_EQ(6u, GetLastError());
    EXPECT_EQ(0u, GlobalSize(&local));
}

struct ErrnoCase {
    int err;
    DWORD win32;
};

class ErrnoMapping : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMapping, givesTheWin32CodeTheReaderStreamTranslates) {
    EXPECT_EQ(GetParam().win32, QvltErrnoToWin32(GetParam().err));
    QvltSetLastErrorFromErrno(GetParam().err);
    EXPECT_EQ(GetParam().win32, GetLastError());
}

// Several errno values may share a Win32 code, as ENOSPC and EDQUOT share 112, but each errno may
// be listed once only: it forms the test's name, and gtest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(
    Errnos, ErrnoMapping,
    ::testing::Values(ErrnoCase{ENOENT, 2}, ErrnoCase{ENOTDIR, 3}, ErrnoCase{EMFILE, 4},
                      ErrnoCase{ENFILE, 4}, ErrnoCase{EACCES, 5}, ErrnoCase{EPERM, 5},
                      ErrnoCase{EISDIR, 5}, ErrnoCase{EBADF, 6}, ErrnoCase{ENOMEM, 8},
                      ErrnoCase{ENOBUFS, 14}, ErrnoCase{ENODEV, 15}, ErrnoCase{EBUSY, 16},
                      ErrnoCase{EXDEV, 17}, ErrnoCase{EROFS, 19}, ErrnoCase{ENOMEDIUM, 21},
                      ErrnoCase{EOVERFLOW, 25}, ErrnoCase{EMEDIUMTYPE, 26}, ErrnoCase{ETXTBSY, 32},
                      ErrnoCase{ENOLCK, 33}, ErrnoCase{ENODATA, 38}, ErrnoCase{EFBIG, 39},
                      ErrnoCase{EHOSTUNREACH, 67}, ErrnoCase{EEXIST, 80}, ErrnoCase{ENOSPC, 112},
                      ErrnoCase{EDQUOT, 112}, ErrnoCase{ESPIPE, 132}, ErrnoCase{ENOTEMPTY, 145},
                      ErrnoCase{ELOOP, 161}, ErrnoCase{ENAMETOOLONG, 206}, ErrnoCase{EINVAL, 87},
                      ErrnoCase{0, 0}, ErrnoCase{EPROTO, 31}),
    [](const auto& info) { return "errno" + std::to_string(info.param.err); });
