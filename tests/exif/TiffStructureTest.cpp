/*
 * Checks CTiffStructure, which holds up to seven directories of a TIFF file in named slots.
 * Loading starts from the header and the primary directory, then follows the next pointer to the
 * thumbnail and the pointer tags to the Exif, GPS and interoperability directories; a failed load
 * leaves the slots empty. Writing takes two passes: the first places the directories, the values
 * follow, and WriteAll writes the directories again with their final fields. The inputs range from
 * a full structure to ones with a single defect.
 */
#include "module/exif/TiffStructure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "module/exif/KnownTags.h"
#include "tests/exif/TiffTestUtil.h"

namespace {

using namespace exif_test;

// A camera-like structure: every one of the seven directories present.
TiffBuilder FullStructure(TiffOrder order) {
    TiffBuilder tiff(order);
    // Label names a directory so that Build can report its offset in the layout. The thumbnail is
    // linked by the next pointer of ifd0, the others by the pointer tags that Sub adds.
    TiffDir& ifd0 = tiff.Ifd0();
    ifd0.Ascii(0x010F, "Maker").Short(0x0112, {6}).Label("ifd0");
    TiffDir& exif = ifd0.Sub(TAG_EXIF_IFD).Label("exif");
    exif.Rational(0x829A, {{1, 250}}).Undefined(0x9000, {'0', '2', '2', '0'});
    exif.Sub(TAG_INTEROP_IFD).Label("interop").Ascii(0x0001, "R98");
    ifd0.Sub(TAG_GPS_IFD).Label("gps").Byte(0x0000, {2, 2, 0, 0});
    TiffDir& thumb = ifd0.Next().Label("thumbnail");
    thumb.Short(0x0103, {6}).JpegThumbnail({0xFF, 0xD8, 0xFF, 0xD9});
    thumb.Sub(TAG_EXIF_IFD).Label("thumbExif").Short(0xA001, {1});
    thumb.Sub(TAG_GPS_IFD).Label("thumbGps").Ascii(0x0001, "N");
    return tiff;
}

class TiffStructureOrder : public testing::TestWithParam<TiffOrder> {};

TEST_P(TiffStructureOrder, LoadsAllSevenDirectories) {
    qvlt::test::TiffLayout layout;
    Loaded data(FullStructure(GetParam()).Build(&layout));
    CTiffStructure tiff;
    ASSERT_EQ(0, tiff.Load(&data.io));
    struct Slot {
        TiffIfdSlot slot;
        const char* label;
        // A tag the builder put in that directory. 0x0001 occurs in two of them, so the test
        // compares the offset as well.
        WORD tag;
    };
    const Slot slots[] = {
        {TIFF_IFD_PRIMARY, "ifd0", 0x010F},
        {TIFF_IFD_THUMBNAIL, "thumbnail", 0x0103},
        {TIFF_IFD_EXIF, "exif", 0x829A},
        {TIFF_IFD_GPS, "gps", 0x0000},
        {TIFF_IFD_THUMBNAIL_EXIF, "thumbExif", 0xA001},
        {TIFF_IFD_THUMBNAIL_GPS, "thumbGps", 0x0001},
        {TIFF_IFD_INTEROP, "interop", 0x0001},
    };
    for (const Slot& s : slots) {
        CIfd* ifd = tiff.GetIfd(s.slot);
        ASSERT_NE(nullptr, ifd) << s.label;
        EXPECT_EQ(layout.dirs[s.label], ifd->GetOffset()) << s.label;
        EXPECT_NE(nullptr, ifd->Find(s.tag)) << s.label;
    }
    // One rational fills 8 bytes: 1 in the first word and 250 in the second.
    DWORD exposure[2] = {};
    ASSERT_EQ(0, tiff.GetIfd(TIFF_IFD_EXIF)->ReadValue(0x829A, exposure, sizeof exposure));
    EXPECT_EQ(250u, exposure[1]);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, TiffStructureOrder,
                         testing::Values(TiffOrder::Little, TiffOrder::Big), OrderName);

struct LoadCase {
    const char* name;
    std::function<Bytes()> make;
    int expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class TiffStructureLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(TiffStructureLoad, FailsWithTheCodeOfTheFirstDefectAndKeepsNothing) {
    Loaded data(GetParam().make());
    CTiffStructure tiff;
    EXPECT_EQ(GetParam().expected, tiff.Load(&data.io));
    // A defect in a directory reached late must also clear the ones loaded before it.
    for (int slot = 0; slot < TIFF_IFD_SLOTS; ++slot)
        EXPECT_EQ(nullptr, tiff.GetIfd(static_cast<TiffIfdSlot>(slot))) << slot;
}

// Starts from a complete, loadable structure, so the change is its one defect.
Bytes Mutated(const std::function<void(TiffBuilder&)>& change) {
    TiffBuilder tiff = FullStructure(TiffOrder::Little);
    change(tiff);
    return tiff.Build();
}

// A structure whose primary directory has exactly the entries given.
Bytes WithPrimary(const std::function<void(TiffDir&)>& fill) {
    TiffBuilder tiff;
    fill(tiff.Ifd0());
    return tiff.Build();
}

// The Exif directory is required, so a primary directory without a usable pointer to it fails with
// 1100. The same code reports a bad directory behind a pointer tag. The thumbnail is reached by
// the next pointer instead, and its errors keep other codes: 1000 for an offset outside the data
// and 1200 for an entry count that is too large.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffStructureLoad,
    testing::Values(
        LoadCase{"BadHeader", [] { return TiffBuilder().Magic(43).Build(); }, 1200},
        LoadCase{"NoExifPointer",
                 [] { return WithPrimary([](TiffDir& d) { d.Short(0x0112, {1}); }); }, 1100},
        LoadCase{"ExifPointerIsShort",
                 [] { return WithPrimary([](TiffDir& d) { d.Short(TAG_EXIF_IFD, {26}); }); }, 1100},
        LoadCase{"ExifPointerPastTheEnd",
                 [] {
                     // RawField stores type, count and value as given. Offset 5000 lies far beyond
                     // a file with a single entry.
                     return WithPrimary(
                         [](TiffDir& d) { d.RawField(TAG_EXIF_IFD, TIFF_LONG, 1, 5000); });
                 },
                 1100},
        LoadCase{
            "ExifDirectoryTooLarge",
            [] { return WithPrimary([](TiffDir& d) { d.Sub(TAG_EXIF_IFD).ClaimCount(2049); }); },
            1100},
        LoadCase{"InteropPastTheEnd",
                 [] {
                     return WithPrimary([](TiffDir& d) {
                         d.Sub(TAG_EXIF_IFD).RawField(TAG_INTEROP_IFD, TIFF_LONG, 1, 0x10000);
                     });
                 },
                 1100},
        LoadCase{"ThumbnailPastTheEnd",
                 [] {
                     // The Exif directory has to be there, because its absence alone would give
                     // 1100 and not the 1000 expected for the thumbnail.
                     return WithPrimary([](TiffDir& d) {
                         d.Sub(TAG_EXIF_IFD);
                         d.NextOffset(0x7FFFFFF0);
                     });
                 },
                 1000},
        LoadCase{"ThumbnailTooLarge",
                 [] { return Mutated([](TiffBuilder& t) { t.Ifd0().Next().ClaimCount(3000); }); },
                 1200},
        LoadCase{"GpsPastTheEnd",
                 [] {
                     // Without the Exif directory this case would get its 1100 from the missing
                     // pointer and say nothing about GPS.
                     return WithPrimary([](TiffDir& d) {
                         d.Sub(TAG_EXIF_IFD);
                         d.RawField(TAG_GPS_IFD, TIFF_LONG, 1, 0xFFFFFFFF);
                     });
                 },
                 1100},
        LoadCase{"ThumbnailExifPastTheEnd",
                 [] {
                     // Next creates a thumbnail directory that loads, so the bad offset is met one
                     // level further down.
                     return WithPrimary([](TiffDir& d) {
                         d.Sub(TAG_EXIF_IFD);
                         d.Next().RawField(TAG_EXIF_IFD, TIFF_LONG, 1, 99999);
                     });
                 },
                 1100},
        LoadCase{"ThumbnailGpsPastTheEnd",
                 [] {
                     return WithPrimary([](TiffDir& d) {
                         d.Sub(TAG_EXIF_IFD);
                         d.Next().RawField(TAG_GPS_IFD, TIFF_LONG, 1, 99999);
                     });
                 },
                 1100}),
    [](const auto& info) { return std::string(info.param.name); });

// Optional pointers must be a single LONG. A SHORT, or two LONGs as in the thumbnail here, counts
// as no pointer: the load succeeds and the slot stays null. The required Exif pointer is stricter,
// since a SHORT there fails the load with 1100.
TEST(TiffStructure, IgnoresPointerTagsOfAnotherTypeOrCount) {
    Bytes bytes = WithPrimary([](TiffDir& d) {
        d.Sub(TAG_EXIF_IFD).Short(TAG_INTEROP_IFD, {8});
        d.Short(TAG_GPS_IFD, {8});
        d.Next().Long(TAG_EXIF_IFD, {8, 8});
    });
    Loaded data(bytes);
    CTiffStructure tiff;
    ASSERT_EQ(0, tiff.Load(&data.io));
    EXPECT_NE(nullptr, tiff.GetIfd(TIFF_IFD_EXIF));
    EXPECT_NE(nullptr, tiff.GetIfd(TIFF_IFD_THUMBNAIL));
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_INTEROP));
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_GPS));
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_THUMBNAIL_EXIF));
}

TEST(TiffStructure, LoadsAStructureEmbeddedAfterOtherBytes) {
    Bytes tiffBytes = FullStructure(TiffOrder::Big).Build();
    Bytes file = {0xFF, 0xD8};
    Bytes app1 = qvlt::test::BuildExifApp1(tiffBytes);
    file.insert(file.end(), app1.begin(), app1.end());
    Loaded data(file);
    // Skips the two bytes put in front and the 10 that open an APP1 segment: marker 2, length 2
    // and the Exif identifier 6. The TIFF header starts at 12.
    ASSERT_EQ(0, data.stream.Seek(2 + 10));
    // Created after the seek, because the window takes the current position as its offset 0. TIFF
    // offsets count from the TIFF header, so loading from the whole file would read the wrong
    // places.
    CWindowStream window(&data.stream);
    CTiffIo io(&window);
    CTiffStructure tiff;
    ASSERT_EQ(0, tiff.Load(&io));
    // Five letters and the terminating zero.
    char text[6] = {};
    ASSERT_EQ(0, tiff.GetIfd(TIFF_IFD_PRIMARY)->ReadValue(0x010F, text, sizeof text));
    EXPECT_STREQ("Maker", text);
    EXPECT_NE(nullptr, tiff.GetIfd(TIFF_IFD_THUMBNAIL_GPS));
}

TEST(TiffStructure, ALoadReplacesTheDirectoriesOfAnEarlierOne) {
    Loaded full(FullStructure(TiffOrder::Little).Build());
    CTiffStructure tiff;
    ASSERT_EQ(0, tiff.Load(&full.io));
    Loaded small(WithPrimary([](TiffDir& d) { d.Sub(TAG_EXIF_IFD); }));
    // The second file has no thumbnail, so a slot left over from the first load would show up
    // here.
    ASSERT_EQ(0, tiff.Load(&small.io));
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_THUMBNAIL));
    // The structure now refers to the second CTiffIo, which must therefore stay alive while it is
    // used.
    EXPECT_EQ(&small.io, tiff.GetIo());
    tiff.Clear();
    EXPECT_EQ(nullptr, tiff.GetIfd(TIFF_IFD_PRIMARY));
}

// CreateEmpty, the first write pass, the values, WriteAll, then a load.
TEST_P(TiffStructureOrder, WritesANewStructureInTwoPasses) {
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Allocate(4096));
    CTiffIo io(&stream);
    CTiffStructure out;
    ASSERT_EQ(0, out.CreateEmpty(&io));
    // Unlike a load, CreateEmpty fills every slot, whether or not the directory will be written.
    for (int slot = 0; slot < TIFF_IFD_SLOTS; ++slot)
        ASSERT_NE(nullptr, out.GetIfd(static_cast<TiffIfdSlot>(slot)));
    CIfd& exif = *out.GetIfd(TIFF_IFD_EXIF);
    // The version entry is there from the start, with room for four bytes.
    EXPECT_EQ(TIFF_UNDEFINED, exif.GetType(TAG_EXIF_VERSION));
    EXPECT_EQ(4u, exif.GetCount(TAG_EXIF_VERSION));

    // The header goes first: it sets the byte order that later writes need and takes the first 8
    // bytes of the stream.
    ASSERT_EQ(0, io.WriteHeader(OrderMark(GetParam())));
    CIfd& primary = *out.GetIfd(TIFF_IFD_PRIMARY);
    ASSERT_EQ(0, primary.AddEntry(0x010F, TIFF_ASCII, 6));
    ASSERT_EQ(0, primary.AddEntry(TAG_EXIF_IFD, TIFF_LONG, 1));
    ASSERT_EQ(0, exif.AddEntry(0x829A, TIFF_RATIONAL, 1));
    // First pass: place the directories and their value areas.
    ASSERT_EQ(0, primary.Write());
    ASSERT_EQ(0, exif.Write());
    // The offset is known once Write has placed the directory, so the pointer value cannot be
    // stored any earlier.
    const DWORD exifOffset = exif.GetOffset();
    ASSERT_EQ(0, primary.WriteValue(TAG_EXIF_IFD, &exifOffset));
    ASSERT_EQ(0, primary.WriteValue(0x010F, "Maker"));
    ASSERT_EQ(0, exif.WriteValue(TAG_EXIF_VERSION, "0230"));
    const DWORD exposure[2] = {1, 60};
    ASSERT_EQ(0, exif.WriteValue(0x829A, exposure));
    // Until this call the header holds a first offset of 0, which is no valid place for a
    // directory.
    ASSERT_EQ(0, io.UpdateFirstIfdOffset(primary.GetOffset()));
    // Second pass: the directories again, with the final value fields.
    ASSERT_EQ(0, out.WriteAll());

    Loaded back(Bytes(stream.GetData(), stream.GetData() + stream.GetSize()));
    CTiffStructure in;
    ASSERT_EQ(0, in.Load(&back.io));
    // The thumbnail slot existed in out, but the first pass did not call Write on it, and WriteAll
    // passes over it.
    EXPECT_EQ(nullptr, in.GetIfd(TIFF_IFD_THUMBNAIL)) << "unplaced directories are not written";
    // Four characters without a terminating zero, hence memcmp and not a string comparison.
    char version[4] = {};
    ASSERT_EQ(0, in.GetIfd(TIFF_IFD_EXIF)->ReadValue(TAG_EXIF_VERSION, version, 4));
    EXPECT_EQ(0, std::memcmp(version, "0230", 4));
    DWORD got[2] = {};
    ASSERT_EQ(0, in.GetIfd(TIFF_IFD_EXIF)->ReadValue(0x829A, got, sizeof got));
    EXPECT_EQ(60u, got[1]);
}

} // namespace
