// A read, write or seek the stream refuses anywhere while a structure is
// loaded or written fails that load or write: FailingStream fails its n-th
// call, for every n the good run makes.
#include "module/exif/TiffStructure.h"

#include <gtest/gtest.h>

#include <string>

#include "module/exif/KnownTags.h"
#include "tests/exif/TiffTestUtil.h"
#include "tests/support/FailingStream.h"

namespace {

using namespace exif_test;
using qvlt::test::FailingStream;

// Sub and Next return the new child directory, so calls chained to them fill the child and not its
// parent. The thumbnail hangs on the next pointer of ifd0, the others on pointer tags.
Bytes SevenDirectories(TiffOrder order) {
    TiffBuilder tiff(order);
    TiffDir& ifd0 = tiff.Ifd0();
    ifd0.Ascii(0x010F, "A maker name longer than four").Short(0x0112, {6});
    TiffDir& exif = ifd0.Sub(TAG_EXIF_IFD);
    exif.Rational(0x829A, {{1, 250}}).Undefined(0x9000, {'0', '2', '2', '0'});
    exif.Sub(TAG_INTEROP_IFD).Ascii(0x0001, "R98");
    ifd0.Sub(TAG_GPS_IFD).Byte(0x0000, {2, 2, 0, 0});
    TiffDir& thumb = ifd0.Next();
    thumb.Short(0x0103, {6}).JpegThumbnail({0xFF, 0xD8, 0xFF, 0xD9});
    thumb.Sub(TAG_EXIF_IFD).Short(0xA001, {1});
    thumb.Sub(TAG_GPS_IFD).Ascii(0x0001, "N");
    return tiff.Build();
}

class TiffStreamFaults : public testing::TestWithParam<TiffOrder> {};

TEST_P(TiffStreamFaults, ALoadFailsWhenAnyOfItsCallsFailedAndKeepsNothing) {
    const Bytes bytes = SevenDirectories(GetParam());
    int calls = 0;
    {
        // Number 0 matches no call, so this run succeeds and counts the calls a full load makes.
        FailingStream good(bytes, 0);
        CTiffIo io(&good);
        CTiffStructure tiff;
        ASSERT_EQ(0, tiff.Load(&io));
        calls = good.Calls();
    }
    // Guards the loop below, which would prove little with a count near zero.
    ASSERT_GT(calls, 10);
    for (int n = 1; n <= calls; ++n) {
        // Fresh objects for each n, so a failure comes from that one call and not from state left
        // by the previous round.
        FailingStream stream(bytes, n);
        CTiffIo io(&stream);
        CTiffStructure tiff;
        EXPECT_NE(0, tiff.Load(&io)) << "call " << n << " failed unnoticed";
        // Late calls fail after the primary directory has been read, and even then it must not be
        // exposed.
        EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_PRIMARY)) << "call " << n;
        EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_EXIF)) << "call " << n;
    }
}

// The two passes of a new structure: the directories placed, their values,
// then every directory again. The first failing step reports it.
TiffStatus WriteStructure(CByteStream& stream, TiffOrder order) {
    CTiffIo io(&stream);
    CTiffStructure out;
    TiffStatus s = out.CreateEmpty(&io);
    CIfd& primary = *out.GetIfd(TIFF_IFD_PRIMARY);
    CIfd& exif = *out.GetIfd(TIFF_IFD_EXIF);
    if (s == 0) s = io.WriteHeader(OrderMark(order));
    // 29 characters and the terminating zero.
    if (s == 0) s = primary.AddEntry(0x010F, TIFF_ASCII, 30);
    if (s == 0) s = primary.AddEntry(TAG_EXIF_IFD, TIFF_LONG, 1);
    if (s == 0) s = exif.AddEntry(0x829A, TIFF_RATIONAL, 1);
    if (s == 0) s = primary.Write();
    if (s == 0) s = exif.Write();
    // Write has just placed the directory, so its offset is known from here on. After an earlier
    // failure the value has no meaning, but then no later step uses it.
    const DWORD exifOffset = exif.GetOffset();
    const DWORD exposure[2] = {1, 60};
    if (s == 0) s = primary.WriteValue(TAG_EXIF_IFD, &exifOffset);
    if (s == 0) s = primary.WriteValue(0x010F, "A maker name longer than four");
    // This tag needs no AddEntry, because CreateEmpty already gives the Exif directory a version
    // entry.
    if (s == 0) s = exif.WriteValue(TAG_EXIF_VERSION, "0230");
    if (s == 0) s = exif.WriteValue(0x829A, exposure);
    if (s == 0) s = io.UpdateFirstIfdOffset(primary.GetOffset());
    if (s == 0) s = out.WriteAll();
    return s;
}

TEST_P(TiffStreamFaults, AWriteFailsWhenAnyOfItsCallsFailed) {
    int calls = 0;
    Bytes written;
    {
        FailingStream good({}, 0, 4096);
        ASSERT_EQ(0, WriteStructure(good, GetParam()));
        calls = good.Calls();
        // Copied out here because the stream is destroyed at the end of this block.
        written.assign(good.Inner().GetData(), good.Inner().GetData() + good.Inner().GetSize());
    }
    ASSERT_GT(calls, 10);
    // Loading the bytes back shows that the run without faults writes a readable structure, so the
    // failures below come from the injected faults.
    Loaded back(written);
    CTiffStructure in;
    ASSERT_EQ(0, in.Load(&back.io));
    for (int n = 1; n <= calls; ++n) {
        FailingStream stream({}, n, 4096);
        EXPECT_NE(0, WriteStructure(stream, GetParam())) << "call " << n << " failed unnoticed";
    }
}

INSTANTIATE_TEST_SUITE_P(BothOrders, TiffStreamFaults,
                         testing::Values(TiffOrder::Little, TiffOrder::Big), OrderName);

} // namespace
