/*
 * Runs template rows against a small directory held in memory and checks both the status and the
 * words left in the caller's buffer. The tests of GetValue, GetValueLimited and the two FindAndGet
 * calls share one directory that is built on first use, so they must only read from it. The
 * remaining tests walk the known tag tables themselves: first their shape, then the defaults they
 * give for a directory without entries, and last the long transfer curve.
 */
#include "module/exif/TagTemplate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "module/exif/Ifd.h"
#include "module/exif/KnownTags.h"
#include "tests/exif/TiffTestUtil.h"

namespace {

using namespace exif_test;

// The base class builds the stream and the CTiffIo before ifd, so &io already refers to a
// constructed object. ReadHeader has to run before Load, because it learns the byte order and the
// offset that Load is given.
struct Directory : Loaded {
    CIfd ifd{&io};
    explicit Directory(const TiffBuilder& tiff) : Loaded(tiff.Build()) {
        EXPECT_EQ(0, io.ReadHeader());
        EXPECT_EQ(0, ifd.Load(io.GetFirstIfdOffset()));
    }
};

// The static pointer is set on the first call and not deleted, so the directory stays usable
// whatever order the tests run in.
Directory& Sample() {
    static Directory* dir = [] {
        TiffBuilder tiff;
        tiff.Ifd0()
            .Short(0x0100, {640})
            .Long(0x0101, {480})
            .Short(0x0102, {8, 8})
            .Rational(0x011A, {{300, 1}})
            .Ascii(0x010F, "Maker");
        return new Directory(tiff);
    }();
    return *dir;
}

// One rational, numerator 7 and denominator 9, for rows whose tag the sample directory lacks.
const DWORD kDefaultPair[] = {7, 9};

struct GetCase {
    const char* name;
    TagTemplate row;
    int expected;
    // A SHORT read through a row of type 0 arrives widened to a full word. Failing cases leave
    // this empty.
    std::vector<DWORD> values; // as 32-bit words of the buffer
};

void PrintTo(const GetCase& c, std::ostream* os) {
    *os << c.name;
}

class TagTemplateGetValue : public testing::TestWithParam<GetCase> {};

TEST_P(TagTemplateGetValue, ChecksThePresentEntryOrTakesTheDefault) {
    const GetCase& c = GetParam();
    DWORD buffer[8] = {};
    EXPECT_EQ(c.expected, TagTemplate::GetValue(c.row, buffer, Sample().ifd));
    EXPECT_EQ(c.expected, TagTemplate::GetValue(c.row, nullptr, Sample().ifd))
        << "checking alone gives the same answer";
    if (c.expected == 0) {
        EXPECT_EQ(c.values, std::vector<DWORD>(buffer, buffer + c.values.size()));
    }
}

// Row type 0 accepts SHORT or LONG and refuses the rational at 0x011A with 1205. RATIONAL and
// SRATIONAL have the same size, yet mixing them up is also 1205. Count errors give 1206: "Maker"
// is longer than the row's count of 1, and GetValue insists on equality even with TAG_ANY_COUNT,
// since it is told no capacity to check against.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagTemplateGetValue,
    testing::Values(
        GetCase{"ShortOrLongRowWidensAShort", {0x0100, 0, 1, nullptr}, 0, {640}},
        GetCase{"ShortOrLongRowReadsALong", {0x0101, 0, 1, nullptr}, 0, {480}},
        GetCase{"RationalPair", {0x011A, TIFF_RATIONAL, 1, nullptr}, 0, {300, 1}},
        GetCase{"TypeDiffers", {0x011A, TIFF_SRATIONAL, 1, nullptr}, 1205, {}},
        GetCase{"ShortOrLongRowRefusesRational", {0x011A, 0, 1, nullptr}, 1205, {}},
        GetCase{"CountDiffers", {0x0102, TIFF_SHORT, 3, nullptr}, 1206, {}},
        GetCase{"AnyCountBitStillNeedsEqualCount",
                {0x010F, TIFF_ASCII | TAG_ANY_COUNT, 1, nullptr},
                1206,
                {}},
        GetCase{"AbsentTakesTheDefault", {0x0200, TIFF_RATIONAL, 1, kDefaultPair}, 0, {7, 9}},
        GetCase{"AbsentWithoutDefault", {0x0200, TIFF_SHORT, 1, nullptr}, 1203, {}},
        GetCase{"RowTypeAboveTwelve", {0x0100, 13, 1, nullptr}, 1000, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The capacity counts values, not bytes. Tag 0x0102 holds two SHORTs, so a limit of 4 passes and a
// limit of 1 gives 1206 although the row allows any count.
TEST(TagTemplate, GetValueLimitedAcceptsAnyCountUpToTheCapacity) {
    const TagTemplate row = {0x0102, TIFF_SHORT | TAG_ANY_COUNT, 1, nullptr};
    WORD w[4] = {};
    EXPECT_EQ(0, TagTemplate::GetValueLimited(row, w, 4, Sample().ifd));
    EXPECT_EQ(8, w[1]);
    EXPECT_EQ(1206, TagTemplate::GetValueLimited(row, w, 1, Sample().ifd));
    const TagTemplate withDefault = {0x0200, TIFF_RATIONAL, 1, kDefaultPair};
    DWORD d[2] = {};
    // The limit covers defaults too: one rational is 1 value in two DWORDs, so 0 is refused and 1
    // fits d exactly.
    EXPECT_EQ(1206, TagTemplate::GetValueLimited(withDefault, d, 0, Sample().ifd));
    EXPECT_EQ(0, TagTemplate::GetValueLimited(withDefault, d, 1, Sample().ifd));
}

TEST(TagTemplate, FindAndGetValueNeedsARowForTheTag) {
    DWORD value = 0;
    EXPECT_EQ(1000, TagTemplate::FindAndGetValue(kPrimaryTagTable, 0x9999, &value, Sample().ifd));
    EXPECT_EQ(0, TagTemplate::FindAndGetValue(kPrimaryTagTable, 0x0101, &value, Sample().ifd));
    EXPECT_EQ(480u, value);
    WORD w[2] = {};
    // The directory does hold 0x0100, but the GPS table has no row for it, and that alone gives
    // 1000.
    EXPECT_EQ(1000, TagTemplate::FindAndGetValueLimited(kGpsTagTable, 0x0100, w, 2, Sample().ifd));
}

// Rows as tables of one kind must be: a valid type, no tag twice, a count.
TEST(KnownTagTables, EveryRowIsWellFormed) {
    const TagTemplate* tables[] = {kPrimaryTagTable, kExifTagTable, kInteropTagTable, kGpsTagTable,
                                   kMakerNoteTagTable};
    for (const TagTemplate* table : tables) {
        std::set<WORD> seen;
        // A row with count 0 ends the table, so a real row with that count would hide those after
        // it.
        for (const TagTemplate* row = table; row->count != 0; ++row) {
            EXPECT_LE(row->GetType(), TIFF_DOUBLE) << std::hex << row->tag;
            EXPECT_EQ(0, row->typeWord & ~(TAG_TYPE_MASK | TAG_ANY_COUNT));
            EXPECT_TRUE(seen.insert(row->tag).second) << "tag twice: " << std::hex << row->tag;
            EXPECT_EQ(row, TagTemplate::Lookup(table, row->tag));
        }
    }
}

// The defaults a directory without these tags reads as (TIFF 6.0 and Exif 2.2).
TEST(KnownTagTables, AnEmptyDirectoryReadsTheStandardDefaults) {
    // The braces matter: with parentheses this line would declare a function.
    Directory empty{TiffBuilder()};
    struct Case {
        WORD tag;
        std::vector<DWORD> words; // 32-bit view of the buffer
    };
    // Packs 16-bit values into words as they lie in memory. {8, 8, 8} gains a zero and becomes two
    // words; the padding matches because the read buffer starts zeroed.
    auto shorts = [](std::initializer_list<WORD> v) {
        std::vector<WORD> w(v);
        if (w.size() % 2) w.push_back(0);
        std::vector<DWORD> out(w.size() / 2);
        std::memcpy(out.data(), w.data(), w.size() * 2);
        return out;
    };
    const Case cases[] = {
        {0x0102, shorts({8, 8, 8})},
        {0x0103, shorts({1})},
        {0x0112, shorts({1})},
        {0x0115, shorts({3})},
        {0x0116, {0xFFFFFFFFu}},
        {0x011C, shorts({1})},
        {0x0128, shorts({2})},
        {0x013E, {2831, 10000, 2970, 10000}},
        {0x013F, {625, 1000, 340, 1000, 280, 1000, 595, 1000, 155, 1000, 70, 1000}},
        {0x0211, {299, 1000, 587, 1000, 114, 1000}},
        {0x0212, shorts({2, 2})},
        {0x0213, shorts({1})},
        {0x0214, {0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1}},
    };
    for (const Case& c : cases) {
        DWORD buffer[12] = {};
        ASSERT_EQ(0, TagTemplate::FindAndGetValue(kPrimaryTagTable, c.tag, buffer, empty.ifd))
            << std::hex << c.tag;
        std::vector<DWORD> got(buffer, buffer + c.words.size());
        EXPECT_EQ(c.words, got) << std::hex << c.tag;
    }
    // These tags have rows but no default, hence 1203; a tag without a row would give 1000.
    for (WORD tag : {0x0100, 0x0101, 0x0106, 0x011A, 0x011B, 0x8769}) {
        DWORD buffer[2];
        EXPECT_EQ(1203, TagTemplate::FindAndGetValue(kPrimaryTagTable, tag, buffer, empty.ifd))
            << std::hex << tag;
    }
}

TEST(KnownTagTables, TheTransferFunctionDefaultIsAGammaCurvePerChannel) {
    const TagTemplate* row = TagTemplate::Lookup(kPrimaryTagTable, TAG_TRANSFER_FUNCTION);
    ASSERT_NE(nullptr, row);
    // 768 is three channels of 256 entries, stored one after the other, so entry i recurs at 256 +
    // i and 512 + i.
    ASSERT_EQ(768u, row->count);
    ASSERT_TRUE(row->AllowsAnyCount());
    const WORD* curve = static_cast<const WORD*>(row->pDefault);
    EXPECT_EQ(0, curve[0]);
    EXPECT_EQ(65535, curve[255]);
    EXPECT_LT(curve[127], curve[128]);
    for (int i = 1; i < 256; ++i) {
        // Neighbours may be equal: near black, (1/255)^2.2 * 65535 is about 0.33, which can round
        // to the same value as entry 0.
        ASSERT_LE(curve[i - 1], curve[i]) << i;
        ASSERT_EQ(curve[i], curve[256 + i]);
        ASSERT_EQ(curve[i], curve[512 + i]);
    }
    // Mid-grey of a 2.2 gamma: (128/255)^2.2 = 0.21953...
    EXPECT_NEAR(0.2195 * 65535, curve[128], 10);
}

} // namespace
