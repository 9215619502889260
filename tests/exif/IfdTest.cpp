/*
 * Exercises a TIFF directory in both directions: loading entries and values from bytes, and
 * building, writing and copying directories. Most read tests assemble bytes with TiffBuilder, load
 * them through LoadedIfd and then query by tag. The write tests add entries, call Write to give
 * the directory and its larger values a place, link the directory from the header and load the
 * result through a second reader. Tests on IfdOrder run once for each byte order. Failures are
 * compared by exact code, so a refusal for the wrong reason also fails.
 */
#include "module/exif/Ifd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "module/exif/TagTemplate.h"
#include "tests/exif/TiffTestUtil.h"

namespace {

using namespace exif_test;

class IfdOrder : public testing::TestWithParam<TiffOrder> {};

// One directory at offset 8 of the built structure, loaded.
struct LoadedIfd : Loaded {
    // The base class, and with it io, is constructed before this member, so the pointer already
    // refers to a live object.
    CIfd ifd{&io};
    TiffStatus status;

    explicit LoadedIfd(const Bytes& bytes) : Loaded(bytes) {
        // The header comes first because it supplies the byte order and the directory offset.
        // status keeps the first failure, and after a bad header the directory is not loaded at
        // all; tests must check it before they use ifd.
        status = io.ReadHeader();
        if (status == 0) status = ifd.Load(io.GetFirstIfdOffset());
    }
};

TEST_P(IfdOrder, ReadsEveryKindOfValueTheSameInBothOrders) {
    TiffBuilder tiff(GetParam());
    // The lengths cover both places a TIFF value can live. Up to four bytes sit in the entry
    // itself, such as one SHORT or the two signed ones; the three SHORTs take six bytes and are
    // reached through an offset. Inline values shorter than four bytes start at the field's first
    // byte in either order, so swapping the whole field as one number would misplace them.
    tiff.Ifd0()
        .Short(0x0112, {6})
        .Short(0x0102, {8, 10, 12})
        .SShort(0x0200, {-2, 3})
        .Long(0x0100, {70000})
        .SLong(0x0201, {-5, 6})
        .Rational(0x011A, {{72, 1}})
        .SRational(0x9204, {{-1, 3}})
        .Byte(0x0000, {1, 2, 3, 4, 5})
        .Ascii(0x010F, "Maker")
        .Ascii(0x0300, "abc");
    LoadedIfd data(tiff.Build());
    ASSERT_EQ(0, data.status);
    CIfd& ifd = data.ifd;

    WORD w[3] = {};
    // The size passed is the room in the buffer, not the length of the value: one SHORT is read
    // into space for three.
    ASSERT_EQ(0, ifd.ReadValue(0x0112, w, sizeof w));
    EXPECT_EQ(6, w[0]);
    ASSERT_EQ(0, ifd.ReadValue(0x0102, w, sizeof w));
    EXPECT_EQ((std::vector<WORD>{8, 10, 12}), std::vector<WORD>(w, w + 3));
    SHORT s[2] = {};
    ASSERT_EQ(0, ifd.ReadValue(0x0200, s, sizeof s));
    EXPECT_EQ(-2, s[0]);
    EXPECT_EQ(3, s[1]);
    DWORD dw = 0;
    ASSERT_EQ(0, ifd.ReadValue(0x0100, &dw, sizeof dw));
    // 70000 doesn't fit 16 bits; a read cut to a WORD would give 4464.
    EXPECT_EQ(70000u, dw);
    LONG l[2] = {};
    ASSERT_EQ(0, ifd.ReadValue(0x0201, l, sizeof l));
    EXPECT_EQ(-5, l[0]);
    EXPECT_EQ(6, l[1]);
    DWORD rational[2] = {};
    ASSERT_EQ(0, ifd.ReadValue(0x011A, rational, sizeof rational));
    EXPECT_EQ(72u, rational[0]);
    EXPECT_EQ(1u, rational[1]);
    LONG srational[2] = {};
    ASSERT_EQ(0, ifd.ReadValue(0x9204, srational, sizeof srational));
    EXPECT_EQ(-1, srational[0]);
    EXPECT_EQ(3, srational[1]);
    // Five bytes are one more than the value field holds, so this BYTE array is read through its
    // offset.
    BYTE bytes[5] = {};
    ASSERT_EQ(0, ifd.ReadValue(0x0000, bytes, sizeof bytes));
    EXPECT_EQ(5, bytes[4]);
    char text[6] = {};
    ASSERT_EQ(0, ifd.ReadValue(0x010F, text, sizeof text));
    EXPECT_STREQ("Maker", text);
    // Four ASCII bytes come from the value field itself.
    char inlineText[4] = {};
    ASSERT_EQ(0, ifd.ReadValue(0x0300, inlineText, sizeof inlineText));
    EXPECT_STREQ("abc", inlineText);
}

TEST_P(IfdOrder, DropsAnEntryOfUnknownTypeAndKeepsItsNeighbours) {
    TiffBuilder tiff(GetParam());
    tiff.Ifd0()
        .Short(0x0100, {640})
        .RawField(0x0101, 13, 1, 0xDEADBEEF)
        .Rational(0x011A, {{300, 1}});
    LoadedIfd data(tiff.Build());
    ASSERT_EQ(0, data.status);
    // The unknown type is no error for the load as a whole: status is 0 and only that entry is
    // missing. The RATIONAL after it shows that reading went on at the right place.
    EXPECT_EQ(2, data.ifd.GetEntryCount());
    EXPECT_EQ(nullptr, data.ifd.Find(0x0101));
    WORD w = 0;
    ASSERT_EQ(0, data.ifd.ReadValue(0x0100, &w, sizeof w));
    EXPECT_EQ(640, w);
    DWORD r[2] = {};
    ASSERT_EQ(0, data.ifd.ReadValue(0x011A, r, sizeof r));
    EXPECT_EQ(300u, r[0]);
}

TEST_P(IfdOrder, FindsEntriesStoredOutOfOrder) {
    TiffBuilder tiff(GetParam());
    tiff.Ifd0().Short(0x0112, {3}).Ascii(0x010F, "M").Short(0x0100, {1});
    LoadedIfd data(tiff.Build());
    ASSERT_EQ(0, data.status);
    ASSERT_NE(nullptr, data.ifd.Find(0x0112));
    ASSERT_NE(nullptr, data.ifd.Find(0x010F));
    ASSERT_NE(nullptr, data.ifd.Find(0x0100));
    EXPECT_EQ(TIFF_ASCII, data.ifd.GetType(0x010F));
    // The count of a text includes its NUL, so "M" counts 2.
    EXPECT_EQ(2u, data.ifd.GetCount(0x010F));
    // An absent tag reports type 0 and count 0. Neither can belong to an entry made by AddEntry,
    // which refuses both.
    EXPECT_EQ(0, data.ifd.GetType(0x0101));
    EXPECT_EQ(0u, data.ifd.GetCount(0x0101));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, IfdOrder, testing::Values(TiffOrder::Little, TiffOrder::Big),
                         OrderName);

TEST(Ifd, SortsByTagAndKeepsEqualTagsInTheirOrder) {
    // The fixed seed gives the same tags on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        // Every third tag falls in 0xFFF0 to 0xFFFF and the rest in 0 to 15. The 26 low ones share
        // 16 values, so duplicates are certain in each round. The high ones would sort before the
        // low ones if tags were compared as signed 16-bit numbers.
        std::vector<uint16_t> tags;
        for (int i = 0; i < 40; ++i)
            tags.push_back(static_cast<uint16_t>(random() % 16 + (i % 3 == 0 ? 0xFFF0 : 0)));
        TiffBuilder tiff;
        // The value records the position in the file, to check stability.
        for (size_t i = 0; i < tags.size(); ++i)
            tiff.Ifd0().Long(tags[i], {static_cast<uint32_t>(i)});
        LoadedIfd data(tiff.Build());
        ASSERT_EQ(0, data.status);
        ASSERT_EQ(40, data.ifd.GetEntryCount());
        // One LONG fits the value field, so value.dword is the position itself and no ReadValue is
        // needed.
        const IfdEntry* e = data.ifd.GetEntries();
        for (int i = 1; i < 40; ++i) {
            ASSERT_LE(e[i - 1].tag, e[i].tag) << "round " << round;
            if (e[i - 1].tag == e[i].tag) {
                ASSERT_LT(e[i - 1].value.dword, e[i].value.dword) << "equal tags keep their order";
            }
        }
    }
}

TEST(Ifd, AcceptsAtMost2048Entries) {
    for (int n : {2048, 2049}) {
        TiffBuilder tiff;
        for (int i = 0; i < n; ++i)
            tiff.Ifd0().Short(static_cast<uint16_t>(i), {1});
        Bytes bytes = tiff.Build();
        Loaded data(bytes);
        ASSERT_EQ(0, data.io.ReadHeader());
        CIfd ifd(&data.io);
        // The builder's directory starts at offset 8, right after the header. One entry over the
        // limit refuses the whole directory instead of cutting it to 2048.
        EXPECT_EQ(n == 2048 ? 0 : 1200, ifd.Load(8)) << n;
        EXPECT_EQ(n == 2048 ? 2048 : 0, ifd.GetEntryCount());
    }
}

TEST(Ifd, AFailedLoadLeavesNothingAndASecondLoadIsRefused) {
    TiffBuilder tiff;
    tiff.Ifd0().Short(0x0100, {1}).Short(0x0101, {2}).Label("dir");
    qvlt::test::TiffLayout layout;
    Bytes bytes = tiff.Build(&layout);
    Loaded whole(bytes);
    // The order is set by hand and the header is not read, because the directory's offset is
    // already known.
    ASSERT_EQ(0, whole.io.SetByteOrder(TIFF_ORDER_LITTLE));
    CIfd ifd(&whole.io);
    ASSERT_EQ(0, ifd.Load(8));
    // A directory loads once; a further Load is refused even for the same offset.
    EXPECT_EQ(1001, ifd.Load(8));

    // Cut inside the second entry: the read fails and the first entry is dropped too.
    bytes.resize(8 + 2 + 12 + 6);
    // 28 bytes are left: 8 of header, 2 of entry count, 12 of the first entry and 6 of the second.
    Loaded cut(bytes);
    ASSERT_EQ(0, cut.io.SetByteOrder(TIFF_ORDER_LITTLE));
    CIfd broken(&cut.io);
    EXPECT_EQ(1000, broken.Load(8));
    EXPECT_EQ(0, broken.GetEntryCount());
    EXPECT_EQ(nullptr, broken.Find(0x0100));
    // The offset lies far past the data, so this load fails as well. The code is what matters:
    // 1001 would mean that the failed load still counted as done.
    EXPECT_EQ(1000, broken.Load(0xFFFFFFF0u)) << "and it may be loaded again";
}

TEST(Ifd, ReadValueChecksPresenceTypeBufferAndData) {
    TiffBuilder tiff;
    tiff.Ifd0()
        .Rational(0x011A, {{1, 2}})
        .RawField(0x011B, TIFF_RATIONAL, 1, 0x7FFFFFF0)
        .Short(0x0102, {8, 8, 8})
        .Long(0x0117, {1, 2})
        .Rational(0x0214, {{1, 1}});
    LoadedIfd data(tiff.Build());
    ASSERT_EQ(0, data.status);
    DWORD buf[4] = {};
    EXPECT_EQ(1203, data.ifd.ReadValue(0x0110, buf, sizeof buf));
    // One RATIONAL needs 8 bytes, so a buffer of 7 is one short. Nothing is delivered in part.
    EXPECT_EQ(1000, data.ifd.ReadValue(0x011A, buf, 7)) << "buffer too small";
    EXPECT_EQ(1000, data.ifd.ReadValue(0x011B, buf, sizeof buf)) << "value past the end";
    // CheckValueExtent finds the same fault as ReadValue, but without a buffer to read into.
    EXPECT_EQ(1000, data.ifd.CheckValueExtent(0x011B));
    EXPECT_EQ(0, data.ifd.CheckValueExtent(0x011A));

    DWORD wide[3] = {};
    // ReadUInts widens each SHORT to a DWORD, so callers need not know which of the two types the
    // file used. Its last argument is a number of values, not bytes.
    ASSERT_EQ(0, data.ifd.ReadUInts(0x0102, wide, 3));
    EXPECT_EQ((std::vector<DWORD>{8, 8, 8}), std::vector<DWORD>(wide, wide + 3));
    ASSERT_EQ(0, data.ifd.ReadUInts(0x0117, wide, 3));
    EXPECT_EQ(2u, wide[1]);
    // Three values don't fit in room for two, which is reported with the same code as a ReadValue
    // buffer that is too small.
    EXPECT_EQ(1000, data.ifd.ReadUInts(0x0102, wide, 2));
    // A RATIONAL is neither SHORT nor LONG and gives 1205, while an absent tag gives 1203.
    EXPECT_EQ(1205, data.ifd.ReadUInts(0x0214, wide, 3));
    EXPECT_EQ(1203, data.ifd.ReadUInts(0x0101, wide, 3));
}

struct AddCase {
    // Also becomes the suffix of the test's name, so it may hold only letters, digits and
    // underscores and must be unique among the rows.
    const char* name;
    WORD tag;
    WORD type;
    DWORD count;
    int expected;
};

// googletest finds this by argument lookup and prints the name instead of the bytes of the struct.
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

class IfdAddEntry : public testing::TestWithParam<AddCase> {};

TEST_P(IfdAddEntry, RefusesWhatADirectoryCannotHold) {
    CMemoryStream stream;
    CTiffIo io(&stream);
    CIfd ifd(&io);
    // Puts 0x0100 in place for the TagPresent row to collide with; the other rows use 0x0101, so
    // their result can't come from a duplicate.
    ASSERT_EQ(0, ifd.AddEntry(0x0100, TIFF_SHORT, 1));
    const AddCase& c = GetParam();
    EXPECT_EQ(c.expected, ifd.AddEntry(c.tag, c.type, c.count));
}

// Types 0 and 13 lie just outside the TIFF types 1 to 12, so they test both ends of the range.
INSTANTIATE_TEST_SUITE_P(Cases, IfdAddEntry,
                         testing::Values(AddCase{"NewTag", 0x0101, TIFF_LONG, 1, 0},
                                         AddCase{"TagPresent", 0x0100, TIFF_LONG, 1, 1204},
                                         AddCase{"TypeZero", 0x0101, 0, 1, 1205},
                                         AddCase{"TypeThirteen", 0x0101, 13, 1, 1205},
                                         AddCase{"CountZero", 0x0101, TIFF_SHORT, 0, 1206}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ifd, GrowsTo2048EntriesAndNoFurther) {
    CMemoryStream stream;
    CTiffIo io(&stream);
    CIfd ifd(&io);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(0, ifd.AddEntry(static_cast<WORD>(i), TIFF_BYTE, 1)) << i;
    // 0x9999 is not among the tags 0 to 2047, so the refusal comes from the limit and not from a
    // duplicate, which would give 1204.
    EXPECT_EQ(1002, ifd.AddEntry(0x9999, TIFF_BYTE, 1));
    EXPECT_NE(nullptr, ifd.Find(2047)) << "an unsorted, built directory is searched whole";
}

TEST(Ifd, ALoadedDirectoryTakesNoNewEntry) {
    // The loaded directory is empty, which shows that having been loaded is what closes it to
    // AddEntry, not the number of entries it holds.
    LoadedIfd data(TiffBuilder().Build());
    ASSERT_EQ(0, data.status);
    EXPECT_EQ(1001, data.ifd.AddEntry(0x0100, TIFF_SHORT, 1));
}

// Builds a directory in memory, writes it in two passes, loads it back.
TEST_P(IfdOrder, WritesABuiltDirectoryThatLoadsBack) {
    CMemoryStream stream;
    ASSERT_EQ(0, stream.Allocate(4096));
    CTiffIo io(&stream);
    ASSERT_EQ(0, io.WriteHeader(OrderMark(GetParam())));
    CIfd ifd(&io);
    // The tags are added out of order on purpose, so the sorted result checked below has to come
    // from writing.
    ASSERT_EQ(0, ifd.AddEntry(0x0112, TIFF_SHORT, 1));
    ASSERT_EQ(0, ifd.AddEntry(0x010F, TIFF_ASCII, 6));
    ASSERT_EQ(0, ifd.AddEntry(0x011A, TIFF_RATIONAL, 1));
    ASSERT_EQ(0, ifd.AddEntry(0x0100, TIFF_LONG, 1));
    ASSERT_EQ(0, ifd.AddEntry(0x0102, TIFF_SHORT, 3));
    const WORD orientation = 8;
    const DWORD width = 123456;
    // One SHORT and one LONG fit in their entries, so they can be set before the directory has a
    // place. The text, the RATIONAL and the three SHORTs need areas outside the entries and must
    // wait for the first Write.
    ASSERT_EQ(0, ifd.WriteValue(0x0112, &orientation));
    ASSERT_EQ(0, ifd.WriteValue(0x0100, &width));
    ASSERT_EQ(0, ifd.Write()); // places the directory and the value areas
    // TIFF wants a directory to begin on a word boundary.
    EXPECT_EQ(0u, ifd.GetOffset() % 2);
    // From here on the longer values have an area to go to. The six bytes declared for this tag
    // are "Maker" and its NUL.
    ASSERT_EQ(0, ifd.WriteValue(0x010F, "Maker"));
    const DWORD resolution[2] = {72, 1};
    ASSERT_EQ(0, ifd.WriteValue(0x011A, resolution));
    const WORD bits[3] = {8, 16, 8};
    ASSERT_EQ(0, ifd.WriteValue(0x0102, bits));
    ASSERT_EQ(0, ifd.Write());
    // Links the directory from the header. The reader below starts from the first directory offset
    // and would not find it without this step.
    ASSERT_EQ(0, io.UpdateFirstIfdOffset(ifd.GetOffset()));

    // The written bytes are read back through a new stream and reader, so nothing remembered by
    // the writing objects can hide a mistake in the output.
    Bytes bytes(stream.GetData(), stream.GetData() + stream.GetSize());
    LoadedIfd back(bytes);
    ASSERT_EQ(0, back.status);
    EXPECT_EQ(OrderMark(GetParam()), back.io.GetFileOrder());
    const IfdEntry* e = back.ifd.GetEntries();
    ASSERT_EQ(5, back.ifd.GetEntryCount());
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(e[i - 1].tag, e[i].tag) << "written sorted";
    WORD w[3] = {};
    ASSERT_EQ(0, back.ifd.ReadValue(0x0112, w, sizeof w));
    EXPECT_EQ(8, w[0]);
    ASSERT_EQ(0, back.ifd.ReadValue(0x0102, w, sizeof w));
    EXPECT_EQ(16, w[1]);
    DWORD dw[2] = {};
    ASSERT_EQ(0, back.ifd.ReadValue(0x0100, dw, sizeof dw));
    EXPECT_EQ(123456u, dw[0]);
    ASSERT_EQ(0, back.ifd.ReadValue(0x011A, dw, sizeof dw));
    EXPECT_EQ(72u, dw[0]);
    EXPECT_EQ(1u, dw[1]);
    char text[6] = {};
    ASSERT_EQ(0, back.ifd.ReadValue(0x010F, text, sizeof text));
    EXPECT_STREQ("Maker", text);
}

TEST_P(IfdOrder, CopiesADirectoryIntoANewStructure) {
    TiffBuilder tiff(GetParam());
    tiff.Ifd0()
        .Short(0x0100, {640})
        .Long(0x0101, {480})
        .Ascii(0x010F, "A long maker name")
        .Rational(0x011A, {{72, 1}})
        .Short(0x9999, {1});
    LoadedIfd source(tiff.Build());
    ASSERT_EQ(0, source.status);

    CMemoryStream stream;
    ASSERT_EQ(0, stream.Allocate(4096));
    CTiffIo io(&stream);
    // The copy is big-endian in both runs, so with a little-endian source the values must be
    // converted and not merely moved as raw bytes.
    ASSERT_EQ(0, io.WriteHeader(TIFF_ORDER_BIG));
    CIfd copy(&io);
    // Type 0 accepts SHORT or LONG, which the first two rows use for one of each. TAG_ANY_COUNT
    // lifts the check on the count, and the all-zero row ends the table.
    const TagTemplate table[] = {{0x0100, 0, 1, nullptr},
                                 {0x0101, 0, 1, nullptr},
                                 {0x010F, TIFF_ASCII | TAG_ANY_COUNT, 1, nullptr},
                                 {0x011A, TIFF_RATIONAL, 1, nullptr},
                                 {0, 0, 0, nullptr}};
    ASSERT_EQ(0, copy.CopyFrom(source.ifd, table));
    // CopyFrom has already given the directory its place, so the header can be linked before the
    // final Write.
    ASSERT_EQ(0, io.UpdateFirstIfdOffset(copy.GetOffset()));
    ASSERT_EQ(0, copy.Write());
    EXPECT_EQ(nullptr, copy.Find(0x9999)) << "only the table's tags";

    LoadedIfd back(Bytes(stream.GetData(), stream.GetData() + stream.GetSize()));
    ASSERT_EQ(0, back.status);
    EXPECT_EQ(4, back.ifd.GetEntryCount());
    DWORD wide = 0;
    ASSERT_EQ(0, back.ifd.ReadUInts(0x0100, &wide, 1));
    EXPECT_EQ(640u, wide);
    ASSERT_EQ(0, back.ifd.ReadUInts(0x0101, &wide, 1));
    EXPECT_EQ(480u, wide);
    // 17 characters and the NUL, too long for the value field, so the copy has to carry the data
    // behind the offset too.
    char text[18] = {};
    ASSERT_EQ(0, back.ifd.ReadValue(0x010F, text, sizeof text));
    EXPECT_STREQ("A long maker name", text);
}

TEST(Ifd, CopyEntriesChecksTypeAndCountAgainstTheTable) {
    TiffBuilder tiff;
    tiff.Ifd0().Rational(0x0100, {{1, 1}}).Short(0x0101, {1, 2}).Short(0x0102, {3});
    LoadedIfd source(tiff.Build());
    ASSERT_EQ(0, source.status);
    CMemoryStream stream;
    CTiffIo io(&stream);
    struct Case {
        TagTemplate row;
        int expected;
    };
    const Case cases[] = {
        {{0x0100, 0, 1, nullptr}, 1205},          // RATIONAL is neither SHORT nor LONG
        {{0x0101, TIFF_SHORT, 1, nullptr}, 1206}, // two values, one expected
        {{0x0101, TIFF_SHORT | TAG_ANY_COUNT, 1, nullptr}, 0},
        {{0x0102, TIFF_LONG, 1, nullptr}, 1205}, // SHORT where LONG is asked
        {{0x0102, 0, 1, nullptr}, 0},
        {{0x0103, TIFF_SHORT, 1, nullptr}, 0}, // absent from the source: skipped
    };
    for (const Case& c : cases) {
        // A new destination for each case, since a tag left over from an earlier one would be kept
        // and its row not really tested.
        CIfd dest(&io);
        const TagTemplate table[] = {c.row, {0, 0, 0, nullptr}};
        EXPECT_EQ(c.expected, dest.CopyEntries(source.ifd, table)) << std::hex << c.row.tag;
    }
    CIfd all(&io);
    // Differs from the source's single SHORT in both type and count, so it is clear below which of
    // the two entries survived.
    ASSERT_EQ(0, all.AddEntry(0x0102, TIFF_LONG, 7));
    // Without a table no type or count is checked and all source entries are taken: 0x0100 and
    // 0x0101 join the 0x0102 already there, which makes three.
    ASSERT_EQ(0, all.CopyEntries(source.ifd, nullptr));
    EXPECT_EQ(3, all.GetEntryCount());
    EXPECT_EQ(TIFF_LONG, all.GetType(0x0102)) << "a tag already present is kept";
}

} // namespace
