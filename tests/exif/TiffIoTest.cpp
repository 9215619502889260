/*
 * Checks CTiffIo, which reads and writes TIFF headers and numbers on a byte stream in the file's
 * own byte order. The order is its central state: it starts unknown, a successful ReadHeader,
 * WriteHeader or SetByteOrder sets it, and reading numbers fails until then. The tests cover which
 * headers are accepted, when the order is kept or left unknown, the byte layout of converted
 * arrays, and the even, zeroed space that Reserve appends.
 */
#include "module/exif/TiffIo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/exif/TiffTestUtil.h"

namespace {

using namespace exif_test;

// A little-endian header pointing at offset 8, then a directory of `entries`
// entries (12 zero bytes each) and its next pointer: 8 + 2 + 12n + 4 bytes.
Bytes HeaderWithDirectory(WORD entries) {
    TiffBuilder tiff;
    for (WORD i = 0; i < entries; ++i)
        tiff.Ifd0().Short(static_cast<uint16_t>(0x100 + i), {1});
    return tiff.Build();
}

struct HeaderCase {
    const char* name;
    // A function rather than ready bytes, so the builder runs inside the test that uses them.
    std::function<Bytes()> make;
    int expected;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

class TiffIoHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(TiffIoHeader, ChecksTheHeaderAndTheFirstDirectoryExtent) {
    Loaded data(GetParam().make());
    EXPECT_EQ(GetParam().expected, data.io.ReadHeader());
    if (GetParam().expected != 0) {
        EXPECT_EQ(0, data.io.GetFileOrder()) << "a refused header leaves the order unknown";
    }
}

// Seven bytes are one short of a header, and a first offset of 7 would overlap it. With three
// entries the directory takes 2 + 36 + 4 bytes after the header, 50 in total, and may end exactly
// where the data ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffIoHeader,
    testing::Values(HeaderCase{"Valid", [] { return HeaderWithDirectory(1); }, 0},
                    HeaderCase{"SevenBytes", [] { return Bytes{'I', 'I', 42, 0, 8, 0, 0}; }, 1200},
                    HeaderCase{"MixedOrderMark",
                               [] { return TiffBuilder().OrderMark('I', 'M').Build(); }, 1200},
                    HeaderCase{"Magic43", [] { return TiffBuilder().Magic(43).Build(); }, 1200},
                    HeaderCase{"FirstOffsetInsideHeader",
                               [] { return TiffBuilder().FirstOffset(7).Build(); }, 1200},
                    HeaderCase{"NoRoomForEntryCount",
                               [] {
                                   // The entry count would take bytes 9 and 10, but after the cut
                                   // to 10 bytes the last index is 9.
                                   Bytes b = TiffBuilder().FirstOffset(9).Build();
                                   b.resize(10);
                                   return b;
                               },
                               1200},
                    // Offset 8 in 16 bytes with one entry: 8 + 12 + 6 > 16.
                    HeaderCase{"FirstDirectoryPastTheEnd",
                               [] {
                                   Bytes b = HeaderWithDirectory(1);
                                   b.resize(16);
                                   return b;
                               },
                               1200},
                    HeaderCase{"FirstDirectoryExactlyFits", [] { return HeaderWithDirectory(3); },
                               0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TiffIo, LearnsTheByteOrderOnce) {
    Loaded data(TiffBuilder(TiffOrder::Big).Build());
    WORD w = 0;
    EXPECT_EQ(1001, data.io.ReadU16(1, &w)) << "order unknown before the header";
    ASSERT_EQ(0, data.io.ReadHeader());
    EXPECT_EQ(TIFF_ORDER_BIG, data.io.GetFileOrder());
    EXPECT_EQ(8u, data.io.GetFirstIfdOffset());
    // Once the order is known, both header calls return 1001, so a CTiffIo handles a single
    // header.
    EXPECT_EQ(1001, data.io.ReadHeader());
    EXPECT_EQ(1001, data.io.WriteHeader(TIFF_ORDER_LITTLE));
}

TEST(TiffIo, WriteHeaderRefusesAnUnknownMarkAndForgetsTheOrder) {
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Allocate(16));
    CTiffIo io(&stream);
    // 0x494A is neither order mark. Because the refusal leaves the order at 0, the same object can
    // still write a proper header further down.
    EXPECT_EQ(1000, io.WriteHeader(0x4949 + 1));
    EXPECT_EQ(0, io.GetFileOrder());
    CMemoryStream tiny;
    // Four bytes cannot hold the 8-byte header, so here the write itself fails, with 1002 instead
    // of 1000.
    ASSERT_EQ(0, tiny.Allocate(4));
    CTiffIo tinyIo(&tiny);
    EXPECT_EQ(1002, tinyIo.WriteHeader(TIFF_ORDER_BIG));
    EXPECT_EQ(0, tinyIo.GetFileOrder()) << "a failed write leaves the order unknown";
    ASSERT_EQ(0, io.WriteHeader(TIFF_ORDER_BIG));
    // The mark, 42 in big-endian order, and a first directory offset of 0 that stays until
    // UpdateFirstIfdOffset replaces it.
    const BYTE expected[8] = {'M', 'M', 0, 42, 0, 0, 0, 0};
    ASSERT_EQ(8, stream.GetSize());
    EXPECT_EQ(0, std::memcmp(expected, stream.GetData(), 8));
}

class TiffIoOrder : public testing::TestWithParam<TiffOrder> {};

TEST_P(TiffIoOrder, WritesAndReadsManyValuesInTheFileOrder) {
    // More values than one staging chunk, so the swapped path writes in pieces.
    std::vector<WORD> words(300);
    std::vector<DWORD> dwords(150);
    // The cast wraps large values: i = 255 gives 65536, which is stored as 0.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<WORD>(i * 257 + 1);
    for (size_t i = 0; i < dwords.size(); ++i)
        dwords[i] = static_cast<DWORD>(i * 0x01020304u + 5);
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Allocate(8 + 600 + 600));
    CTiffIo io(&stream);
    ASSERT_EQ(0, io.WriteHeader(OrderMark(GetParam())));
    ASSERT_EQ(0, io.WriteU16(300, words.data()));
    ASSERT_EQ(0, io.WriteU32(150, dwords.data()));
    const BYTE* p = stream.GetData() + 8;
    bool big = GetParam() == TiffOrder::Big;
    // words[1] is 258, or 0x0102, so the byte at offset 2 is 1 in a big-endian file and 2 in a
    // little-endian one. dwords[0] is 5 and follows the 600 bytes of words, giving 0 or 5 at
    // p[600].
    EXPECT_EQ(big ? words[1] >> 8 : words[1] & 0xFF, p[2]);
    EXPECT_EQ(big ? dwords[0] >> 24 : dwords[0] & 0xFF, p[600]);

    CTiffIo reader(&stream);
    // SetByteOrder gives the reader its order without parsing the header, whose first offset is
    // still 0.
    ASSERT_EQ(0, reader.SetByteOrder(OrderMark(GetParam())));
    ASSERT_EQ(0, reader.Seek(8));
    std::vector<WORD> words2(300);
    std::vector<DWORD> dwords2(150);
    ASSERT_EQ(0, reader.ReadU16(300, words2.data()));
    ASSERT_EQ(0, reader.ReadU32(150, dwords2.data()));
    EXPECT_EQ(words, words2);
    EXPECT_EQ(dwords, dwords2);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, TiffIoOrder,
                         testing::Values(TiffOrder::Little, TiffOrder::Big), OrderName);

TEST(TiffIo, ReserveHandsOutEvenOffsetsOfZeroedSpace) {
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Allocate(70000));
    CTiffIo io(&stream);
    ASSERT_EQ(0, io.WriteHeader());
    BYTE odd = 0xAB;
    ASSERT_EQ(0, io.WriteBytes(1, &odd)); // end at 9
    DWORD offset = 0;
    // The end at 9 is rounded up to 10, and three bytes move it to 13. The next reservation
    // therefore starts at 14, after one padding byte.
    ASSERT_EQ(0, io.Reserve(3, &offset));
    EXPECT_EQ(10u, offset);
    EXPECT_EQ(13, stream.GetSize());
    // Larger than the local zero block: filled through the heap block in pieces.
    std::memset(stream.GetData() + 13, 0xCC, 70000 - 13);
    // The free space now holds 0xCC, so zeros found below must have been written by Reserve.
    ASSERT_EQ(0, io.Reserve(40000, &offset));
    EXPECT_EQ(14u, offset);
    EXPECT_EQ(14 + 40000, stream.GetSize());
    EXPECT_EQ(0, stream.GetData()[13]) << "the padding byte is zero";
    for (DWORD i = offset; i < offset + 40000; ++i)
        ASSERT_EQ(0, stream.GetData()[i]) << "at " << i;
    // The end is at 40014, and another 40000 bytes would pass the 70000 allocated.
    EXPECT_EQ(1002, io.Reserve(40000, &offset)) << "past the memory stream's capacity";
}

} // namespace
