/*
 * Checks the row layouts, status codes and pixel ownership of CRgbBuffer. A buffer either
 * allocates its pixels or wraps memory of the caller's, with m_bWrapped telling the two apart, and
 * the tests follow it through Allocate, Wrap, Release, Detach and destruction. Status 0 is
 * success; the refusals here give 1000 for a size that is not positive, 1001 for an unknown layout
 * or a buffer in the wrong state, and 1002 for exhausted memory.
 */
#include "module/toolkit/RgbBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

struct StrideCase {
    int layout;
    int width;
    int stride;
};

class ARgbBufferLayout : public testing::TestWithParam<StrideCase> {};

TEST_P(ARgbBufferLayout, allocatesRowsOfTheLayoutsStride) {
    const StrideCase& c = GetParam();
    CRgbBuffer buffer;
    ASSERT_EQ(0, buffer.Allocate(c.width, 2, c.layout));
    EXPECT_EQ(c.stride, buffer.m_iStride);
    EXPECT_EQ(c.width, buffer.m_iWidth);
    EXPECT_EQ(2, buffer.m_iHeight);
    EXPECT_EQ(c.layout, buffer.m_iLayout);
    EXPECT_EQ(0, buffer.m_bWrapped);
    ASSERT_NE(nullptr, buffer.m_pPixels);
    // The whole block is writable (ASan catches a short allocation).
    std::memset(buffer.m_pPixels, 0x5a, size_t(c.stride) * 2);
}

// The strides fit 3 bytes a pixel unpadded for layout 0, 3 bytes padded to 4 for layout 1 (5
// pixels: 15 to 16), and 4 bytes padded to 8 for layout 2 (3 pixels: 12 to 16).
INSTANTIATE_TEST_SUITE_P(Strides, ARgbBufferLayout,
                         testing::Values(StrideCase{0, 5, 15}, StrideCase{1, 5, 16},
                                         StrideCase{2, 3, 16}, StrideCase{1, 4, 12},
                                         StrideCase{2, 2, 8}, StrideCase{0, 1, 3}));

struct BadArgs {
    int width;
    int height;
    int layout;
    int status;
};

class ARgbBufferRefusal : public testing::TestWithParam<BadArgs> {};

// A refused call must leave the buffer empty and not marked as wrapped.
TEST_P(ARgbBufferRefusal, refusesAllocateAndWrapAlike) {
    const BadArgs& c = GetParam();
    uint8_t memory[64];
    CRgbBuffer allocated;
    EXPECT_EQ(c.status, allocated.Allocate(c.width, c.height, c.layout));
    EXPECT_EQ(nullptr, allocated.m_pPixels);
    CRgbBuffer wrapped;
    EXPECT_EQ(c.status, wrapped.Wrap(memory, c.width, c.height, c.layout));
    EXPECT_EQ(nullptr, wrapped.m_pPixels);
    EXPECT_EQ(0, wrapped.m_bWrapped);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ARgbBufferRefusal,
                         testing::Values(BadArgs{0, 1, 0, 1000}, BadArgs{1, 0, 0, 1000},
                                         BadArgs{-3, 4, 1, 1000}, BadArgs{4, -1, 2, 1000},
                                         BadArgs{4, 4, 3, 1001}, BadArgs{4, 4, -1, 1001}));

TEST(ARgbBuffer, reportsExhaustedMemoryForARowTooLongToAddress) {
    CRgbBuffer buffer;
    // The arguments pass the size and layout checks, but 4 bytes for each of INT_MAX pixels do not
    // fit in 32 bits.
    EXPECT_EQ(1002, buffer.Allocate(INT_MAX, 1, 2));
    EXPECT_EQ(nullptr, buffer.m_pPixels);
}

TEST(ARgbBuffer, refusesToAllocateOverWrappedMemoryAndKeepsIt) {
    uint8_t memory[32] = {};
    CRgbBuffer buffer;
    ASSERT_EQ(0, buffer.Wrap(memory, 2, 2, 1));
    EXPECT_EQ(8, buffer.m_iStride);
    EXPECT_EQ(1, buffer.m_bWrapped);
    // Size and layout are valid here, so the refusal comes from the wrapped memory alone.
    EXPECT_EQ(1001, buffer.Allocate(4, 4, 0));
    EXPECT_EQ(memory, buffer.m_pPixels);
    EXPECT_EQ(2, buffer.m_iWidth);
    EXPECT_EQ(8, buffer.m_iStride);
    EXPECT_EQ(1, buffer.m_bWrapped);
}

TEST(ARgbBuffer, refusesToWrapWhileHoldingPixels) {
    uint8_t memory[32];
    CRgbBuffer buffer;
    ASSERT_EQ(0, buffer.Allocate(2, 2, 0));
    uint8_t* own = buffer.m_pPixels;
    EXPECT_EQ(1001, buffer.Wrap(memory, 2, 2, 0));
    EXPECT_EQ(own, buffer.m_pPixels);
    EXPECT_EQ(0, buffer.m_bWrapped);
}

TEST(ARgbBuffer, leavesWrappedMemoryToItsOwnerOnReleaseAndDestruction) {
    // Heap memory, so that a wrongful free shows as a double free under ASan.
    auto* memory = new uint8_t[48];
    {
        CRgbBuffer buffer;
        ASSERT_EQ(0, buffer.Wrap(memory, 4, 4, 0));
        buffer.Release();
        EXPECT_EQ(nullptr, buffer.m_pPixels);
        // Wraps once more after the release, so that the destructor also meets foreign memory.
        ASSERT_EQ(0, buffer.Wrap(memory, 4, 4, 0));
    }
    memory[47] = 1;
    delete[] memory;
}

TEST(ARgbBuffer, reallocatesOverItsOwnPixels) {
    CRgbBuffer buffer;
    ASSERT_EQ(0, buffer.Allocate(2, 2, 0));
    // A buffer that owns its pixels may allocate again without a Release; 7 pixels of layout 2
    // take 28 bytes, padded to 32.
    ASSERT_EQ(0, buffer.Allocate(7, 3, 2));
    EXPECT_EQ(32, buffer.m_iStride);
    EXPECT_EQ(7, buffer.m_iWidth);
    EXPECT_EQ(3, buffer.m_iHeight);
}

TEST(ARgbBuffer, handsItsPixelsOnWithDetach) {
    CRgbBuffer buffer;
    ASSERT_EQ(0, buffer.Allocate(3, 3, 1));
    // Saved first because Detach clears the pointer; from then on the caller owns the block and
    // must free it with std::free.
    uint8_t* handed = buffer.m_pPixels;
    buffer.Detach();
    EXPECT_EQ(nullptr, buffer.m_pPixels);
    EXPECT_EQ(0, buffer.m_iLayout);
    EXPECT_EQ(0, buffer.m_bWrapped);
    std::free(handed);
}

} // namespace
