/*
 * Checks the error codes, positions and sizes of a memory stream and of a window that renumbers
 * another stream from its current position. Each test builds its own stream, fills or allocates
 * it, then seeks before reading or writing, because both calls work at the current position.
 * Success is 0, an out-of-range read or window seek gives 1000, and a write past the capacity
 * gives 1002.
 */
#include "module/exif/ByteStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(MemoryStream, ReadsWithinItsSizeAndRefusesToPassTheEnd) {
    CMemoryStream stream;
    const BYTE data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(0, stream.Assign(6, data));
    EXPECT_EQ(6, stream.Tell());
    ASSERT_EQ(0, stream.Seek(2));
    BYTE out[4] = {};
    EXPECT_EQ(0, stream.Read(4, out));
    EXPECT_EQ(0, std::memcmp(out, data + 2, 4));
    EXPECT_EQ(6, stream.Tell());
    // Position 5 plus 2 bytes makes 7, one more than the size of 6.
    ASSERT_EQ(0, stream.Seek(5));
    EXPECT_EQ(1000, stream.Read(2, out));
    EXPECT_EQ(5, stream.Tell()) << "a failed read does not move";
}

TEST(MemoryStream, AcceptsASeekPastTheEndButNoReadThere) {
    CMemoryStream stream;
    const BYTE data[4] = {};
    ASSERT_EQ(0, stream.Assign(4, data));
    EXPECT_EQ(0, stream.Seek(0xFFFFFFF0u));
    BYTE out[32];
    // position + count wraps in 32 bits; the check must not.
    EXPECT_EQ(1000, stream.Read(0x20, out));
}

TEST(MemoryStream, WritesUpToItsCapacityAndGrowsItsSize) {
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Allocate(8));
    EXPECT_EQ(0, stream.GetSize());
    const BYTE data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    ASSERT_EQ(0, stream.Seek(2));
    EXPECT_EQ(0, stream.Write(4, data));
    EXPECT_EQ(6, stream.GetSize());
    // The position is 6 after the first write, so 3 more bytes would end at 9, past the capacity
    // of 8. The size must stay at 6.
    EXPECT_EQ(1002, stream.Write(3, data));
    EXPECT_EQ(6, stream.GetSize());
    ASSERT_EQ(0, stream.SeekToEnd());
    EXPECT_EQ(6, stream.Tell());
    ASSERT_EQ(0, stream.Allocate(4));
    EXPECT_EQ(0, stream.GetSize()) << "Allocate discards the content";
}

TEST(WindowStream, CountsPositionsFromItsBase) {
    CMemoryStream inner;
    std::vector<BYTE> data(20);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i);
    ASSERT_EQ(0, inner.Assign(20, data.data()));
    ASSERT_EQ(0, inner.Seek(6));
    // The window takes the inner position, 6, as its base, so its size is 20 - 6 = 14 and its
    // position 4 is inner position 10.
    CWindowStream window(&inner);
    EXPECT_EQ(6u, window.GetBase());
    EXPECT_EQ(0, window.Tell());
    EXPECT_EQ(14, window.GetSize());
    ASSERT_EQ(0, window.Seek(4));
    EXPECT_EQ(10, inner.Tell());
    BYTE b = 0;
    ASSERT_EQ(0, window.Read(1, &b));
    EXPECT_EQ(10, b);
    EXPECT_EQ(5, window.Tell());
    ASSERT_EQ(0, window.SeekToEnd());
    EXPECT_EQ(14, window.Tell());
    EXPECT_EQ(1000, window.Seek(0xFFFFFFFFu)) << "beyond what the inner stream can address";
}

} // namespace
