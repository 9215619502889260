/*
 * Builds small camera files in memory, loads them into tag stores and checks which tags survive,
 * which errors are thrown and what is concluded from the tags. A test sets up hooks that alter one
 * directory, CameraFile turns them into bytes, and LoadInto parses those bytes and hands the
 * structure to a store. The parameterised suites run one test body over tables of altered files.
 * Results are read after the parsed file is gone, so they depend on what the store itself holds.
 */
#include "module/exif/ExifTagStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "module/exif/KnownTags.h"
#include "module/exif/TiffStructure.h"
#include "tests/exif/TiffTestUtil.h"

namespace {

using namespace exif_test;
using qvlt::test::BuildIccProfile;
using qvlt::test::BuildMakerNote;
using qvlt::test::IccOptions;

using Fill = std::function<void(TiffDir&)>;

// Changes to the camera file below, one hook per directory. The hooks run
// after the standard entries, so an entry added again with the same tag is
// a second entry (loaded directories keep the first).
struct Tweaks {
    // The hooks default to empty lambdas because CameraFile calls them unconditionally, and
    // calling an unset std::function throws.
    Fill primary = [](TiffDir&) {};
    Fill exif = [](TiffDir&) {};
    Fill interop = [](TiffDir&) {};
    Fill gps = [](TiffDir&) {};
    Fill note = [](TiffDir&) {};
    // Replaces the built maker note when set; an empty value leaves it out.
    std::optional<Bytes> noteBytes;
    TiffOrder order = TiffOrder::Little;
};

// A camera file: IFD0, Exif with interoperability and a maker note, GPS.
Bytes CameraFile(const Tweaks& t = {}) {
    TiffBuilder tiff(t.order);
    TiffDir& ifd0 = tiff.Ifd0();
    TiffDir& exif = ifd0.Sub(TAG_EXIF_IFD);
    TiffDir& gps = ifd0.Sub(TAG_GPS_IFD);
    // The hook is called before the standard entries are added, here and for the other
    // directories. Its entry for a tag such as 0x010F therefore comes first and is the one a
    // loaded directory keeps, which is how a test replaces a standard value with a damaged one.
    t.primary(ifd0);
    ifd0.Ascii(0x010F, "Maker").Ascii(0x0110, "Model X").Short(0x0112, {6});
    t.exif(exif);
    exif.Rational(0x829A, {{1, 250}}).Ascii(0x9003, "2024:05:06 07:08:09");
    exif.Undefined(0x9000, {'0', '2', '2', '0'});
    TiffDir& interop = exif.Sub(TAG_INTEROP_IFD);
    t.interop(interop);
    interop.Ascii(0x0001, "R03");
    // The note is a directory of its own, turned into bytes and embedded as the value of one Exif
    // tag, not linked as a subdirectory.
    TiffDir note;
    t.note(note);
    note.Ascii(0x1000, "FINE   ").Short(0x1420, {1}).Rational(0x1404, {{3, 2}});
    // An unset noteBytes means the note built above, while a set but empty one means that the tag
    // is not written at all.
    Bytes noteBytes = t.noteBytes ? *t.noteBytes : BuildMakerNote(note);
    if (!noteBytes.empty()) exif.Undefined(TAG_MAKER_NOTE, noteBytes);
    t.gps(gps);
    gps.Byte(0x0000, {2, 2, 0, 0}).Ascii(0x0001, "N").Rational(0x0002, {{35, 1}, {40, 1}, {0, 1}});
    return tiff.Build();
}

// The code thrown by the load, or nothing when it succeeded.
std::optional<int> LoadInto(CExifTagStore& store, const Bytes& bytes) {
    // Declared before the structure that reads from it, so it is destroyed after it. Both end with
    // this function, so the store must not depend on them later.
    Loaded data(bytes);
    CTiffStructure tiff;
    TiffStatus status = tiff.Load(&data.io);
    EXPECT_EQ(0, status);
    // A value that no test expects, so a file that cannot even be parsed is not taken for a
    // successful load or for a code thrown by the store.
    if (status != 0) return 99999;
    try {
        store.Load(tiff);
    } catch (int code) {
        // A thrown 0 comes back as an optional holding 0, which differs from nullopt. Some maker
        // note cases below rely on that difference.
        return code;
    }
    return std::nullopt;
}

// Reads up to the first NUL, so the stored value must contain one. The marker for a missing tag
// keeps it apart from an empty text.
std::string Text(const CTagSet& set, WORD tag) {
    const BYTE* p = set.GetData(tag);
    return p ? std::string(reinterpret_cast<const char*>(p)) : std::string("<absent>");
}

// Reads the 32-bit word at the given index of a value, so for a rational index 0 is the numerator
// and 1 the denominator. The tag must be present, since the pointer is used unchecked. memcpy
// avoids any assumption about alignment.
DWORD Word32(const CTagSet& set, WORD tag, int index) {
    DWORD v = 0;
    std::memcpy(&v, set.GetData(tag) + 4 * index, 4);
    return v;
}

class ExifTagStoreOrder : public testing::TestWithParam<TiffOrder> {};

// The same expected numbers hold for both byte orders, so values must have been converted to the
// order of the host by the time they are stored.
TEST_P(ExifTagStoreOrder, CopiesTheKnownTagsOfEveryDirectory) {
    Tweaks t;
    t.order = GetParam();
    CExifTagStore store;
    ASSERT_EQ(std::nullopt, LoadInto(store, CameraFile(t)));
    EXPECT_EQ("Maker", Text(store.m_tagsPrimary, 0x010F));
    EXPECT_EQ(6, store.m_tagsPrimary.GetShort(0x0112));
    EXPECT_EQ(nullptr, store.m_tagsPrimary.Find(TAG_EXIF_IFD)) << "pointers are not in any list";
    EXPECT_EQ(250u, Word32(store.m_tagsExif, 0x829A, 1));
    EXPECT_EQ("2024:05:06 07:08:09", Text(store.m_tagsExif, 0x9003));
    EXPECT_EQ(4u, store.m_tagsExif.GetCount(0x9000));
    EXPECT_NE(nullptr, store.m_tagsExif.Find(TAG_MAKER_NOTE));
    EXPECT_EQ("R03", Text(store.m_tagsInterop, 0x0001));
    EXPECT_EQ(35u, Word32(store.m_tagsGps, 0x0002, 0));
    EXPECT_EQ("N", Text(store.m_tagsGps, 0x0001));
    // The maker's directory is little-endian even inside a big-endian file.
    EXPECT_EQ("FINE   ", Text(store.m_tagsMakerNote, 0x1000));
    EXPECT_EQ(1, store.m_tagsMakerNote.GetShort(0x1420));
    EXPECT_EQ(2u, Word32(store.m_tagsMakerNote, 0x1404, 1));
    // The file has no photometric entry, so class 2 comes from the maker's text "FINE   ".
    EXPECT_EQ(2, store.GetQualityClass());
    EXPECT_TRUE(store.IsInteropR03());
    store.ClearAll();
    // The sizes are unsigned counts, so the sum is 0 here only when these three sets are empty.
    EXPECT_EQ(0u, store.m_tagsExif.Size() + store.m_tagsMakerNote.Size() + store.m_tagsGps.Size());
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ExifTagStoreOrder,
                         testing::Values(TiffOrder::Little, TiffOrder::Big), OrderName);

// One altered file and its expected outcome. In thrown, nullopt means that the load succeeds and 0
// means that the code 0 was thrown.
struct ModeCase {
    const char* name;
    Tweaks tweaks;
    std::optional<int> thrown;
    // A tag that must be absent afterwards from the named set (0: none).
    char set;
    WORD absent;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the parameter.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

// This and the next helpers return a Tweaks with a single change, so that a case in the tables
// differs from the standard file in one place.
Tweaks Primary(Fill f) {
    Tweaks t;
    t.primary = std::move(f);
    return t;
}
Tweaks Exif(Fill f) {
    Tweaks t;
    t.exif = std::move(f);
    return t;
}
Tweaks Gps(Fill f) {
    Tweaks t;
    t.gps = std::move(f);
    return t;
}
Tweaks Interop(Fill f) {
    Tweaks t;
    t.interop = std::move(f);
    return t;
}
Tweaks Note(Fill f) {
    Tweaks t;
    t.note = std::move(f);
    return t;
}
Tweaks NoteBytes(Bytes b) {
    Tweaks t;
    t.noteBytes = std::move(b);
    return t;
}

// The maker note set is the fallback, which covers 'm' as well as any letter not listed.
const CTagSet& SetNamed(const CExifTagStore& store, char name) {
    switch (name) {
    case 'p':
        return store.m_tagsPrimary;
    case 'e':
        return store.m_tagsExif;
    case 'i':
        return store.m_tagsInterop;
    case 'g':
        return store.m_tagsGps;
    default:
        return store.m_tagsMakerNote;
    }
}

class ExifTagStoreModes : public testing::TestWithParam<ModeCase> {};

// A strict tag with a wrong type, count or position makes the load throw. A tolerant one is left
// out, and the date is then checked to show that loading went on past it.
TEST_P(ExifTagStoreModes, StrictTagsFailTheLoadAndTolerantTagsAreSkipped) {
    const ModeCase& c = GetParam();
    CExifTagStore store;
    EXPECT_EQ(c.thrown, LoadInto(store, CameraFile(c.tweaks)));
    if (c.absent != 0) {
        EXPECT_EQ(nullptr, SetNamed(store, c.set).Find(c.absent));
    }
    if (!c.thrown) {
        EXPECT_EQ("2024:05:06 07:08:09", Text(store.m_tagsExif, 0x9003)) << "the rest is loaded";
    }
}

// A well-formed directory with a quality entry under another maker's text, so it can only be
// passed over because of that text and not because of damage.
const Bytes kOtherMaker = BuildMakerNote(TiffDir().Ascii(0x1000, "FINE   "), "OTHERMKR");

// Expected outcomes fall into three groups. Damaged strict tags, such as the make, date or flash,
// throw -5001. Damaged tolerant ones, such as the software or colour space, are just absent. A
// maker note that is too short or from another maker is ignored, but one that is recognised and
// has a directory that is out of bounds, cut or too large throws 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExifTagStoreModes,
    testing::Values(
        ModeCase{"ExposureTimeCountTwo", Exif([](TiffDir& d) {
                     d.Rational(0x829A, {{1, 2}, {3, 4}});
                 }),
                 -5001, 0, 0},
        ModeCase{"SoftwareDamaged", Primary([](TiffDir& d) { d.Short(0x0131, {1}); }), std::nullopt,
                 'p', 0x0131},
        ModeCase{"SoftwarePastTheEnd",
                 Primary([](TiffDir& d) { d.RawField(0x0131, TIFF_ASCII, 100, 0xFFFF0000); }),
                 std::nullopt, 'p', 0x0131},
        ModeCase{"MakeOfWrongType", Primary([](TiffDir& d) { d.Short(0x010F, {1}); }), -5001, 0, 0},
        ModeCase{"DateValuePastTheEnd",
                 Exif([](TiffDir& d) { d.RawField(0x9003, TIFF_ASCII, 20, 0x7FFFFFF0); }), -5001, 0,
                 0},
        ModeCase{"ExifVersionCountFive", Exif([](TiffDir& d) {
                     // One byte more than the four of the standard entry.
                     d.Undefined(0x9000, {'0', '2', '2', '0', '0'});
                 }),
                 -5001, 0, 0},
        ModeCase{"FlashOfWrongType", Exif([](TiffDir& d) { d.Long(0x9209, {1}); }), -5001, 0, 0},
        ModeCase{"ColorSpaceOfWrongCount", Exif([](TiffDir& d) {
                     d.Short(0xA001, {1, 1});
                 }),
                 std::nullopt, 'e', 0xA001},
        ModeCase{"InteropIndexOfWrongType", Interop([](TiffDir& d) { d.Short(0x0001, {3}); }),
                 -5001, 0, 0},
        ModeCase{"GpsLatitudeCountTwo", Gps([](TiffDir& d) {
                     // Two rationals where the standard entry has three, for degrees, minutes and
                     // seconds.
                     d.Rational(0x0002, {{1, 1}, {2, 1}});
                 }),
                 -5001, 0, 0},
        ModeCase{"GpsAltitudeRefOfWrongType", Gps([](TiffDir& d) { d.Short(0x0005, {1}); }),
                 std::nullopt, 'g', 0x0005},
        ModeCase{"MakerQualityOfWrongType", Note([](TiffDir& d) { d.Short(0x1000, {1}); }),
                 std::nullopt, 'm', 0x1000},
        ModeCase{"MakerNoteOfElevenBytes", NoteBytes(Bytes(11, 'V')), std::nullopt, 'm', 0x1000},
        ModeCase{"MakerNoteOfAnotherMaker", NoteBytes(kOtherMaker), std::nullopt, 'm', 0x1000},
        ModeCase{"MakerNoteDirectoryPastItsEnd",
                 NoteBytes(BuildMakerNote(TiffDir().Ascii(0x1000, "FINE   "), "VELDRIAN", 500)), 0,
                 0, 0},
        ModeCase{"MakerNoteDirectoryCut", NoteBytes([] {
                     Bytes b = BuildMakerNote(TiffDir().Short(0x1001, {1}).Short(0x1002, {1}));
                     // A TIFF directory needs a 2-byte count and 12 bytes for each entry, so two
                     // entries take at least 2 + 24 = 26 bytes. Twenty bytes cannot hold them,
                     // whatever precedes the directory.
                     b.resize(20);
                     return b;
                 }()),
                 0, 0, 0},
        ModeCase{"MakerNoteDirectoryTooLarge",
                 NoteBytes(BuildMakerNote(TiffDir().ClaimCount(4000))), 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The file holds an unsigned rational, which is accepted but stored with the signed type. The bits
// of 8/1 are the same in both. A second value or a plain long is refused with -5001.
TEST(ExifTagStore, KeepsShutterSpeedAsSignedRational) {
    CExifTagStore store;
    ASSERT_EQ(std::nullopt, LoadInto(store, CameraFile(Exif([](TiffDir& d) {
                                         d.Rational(0x9201, {{8, 1}});
                                     }))));
    const TagEntry* pEntry = store.m_tagsExif.Find(TAG_SHUTTER_SPEED);
    ASSERT_NE(nullptr, pEntry);
    EXPECT_EQ(TIFF_SRATIONAL, pEntry->type);
    EXPECT_EQ(8u, Word32(store.m_tagsExif, TAG_SHUTTER_SPEED, 0));
    for (Fill bad : {Fill([](TiffDir& d) {
                         d.SRational(0x9201, {{8, 1}, {1, 1}});
                     }),
                     Fill([](TiffDir& d) { d.Long(0x9201, {8}); })}) {
        // A fresh store for each bad file, so nothing loaded earlier can affect the result.
        CExifTagStore failing;
        EXPECT_EQ(-5001, LoadInto(failing, CameraFile(Exif(bad))));
    }
}

// Counts 2, 3 and 4 are kept as they are. A count of 5 does not fail the load, but the tag is then
// absent and its count reads as 0.
TEST(ExifTagStore, KeepsSubjectAreaOfWhicheverCountTheFileHas) {
    for (WORD count : {2, 3, 4, 5}) {
        std::vector<uint16_t> values(count, 10);
        CExifTagStore store;
        ASSERT_EQ(std::nullopt, LoadInto(store, CameraFile(Exif([&](TiffDir& d) {
                                             d.Short(TAG_SUBJECT_AREA, values);
                                         }))));
        EXPECT_EQ(count <= 4 ? count : 0u, store.m_tagsExif.GetCount(TAG_SUBJECT_AREA)) << count;
    }
}

// The six characters arrive without a NUL. The stored count stays 6 and the last byte becomes the
// terminator, so "Editor" reads back as "Edito".
TEST(ExifTagStore, EndsAnUnterminatedTextWithNul) {
    CExifTagStore store;
    ASSERT_EQ(
        std::nullopt,
        LoadInto(store, CameraFile(Primary([](TiffDir& d) { d.AsciiRaw(0x0131, "Editor"); }))));
    EXPECT_EQ(6u, store.m_tagsPrimary.GetCount(0x0131));
    EXPECT_EQ("Edito", Text(store.m_tagsPrimary, 0x0131));
}

// The minimal store keeps the make, the date and the maker's quality text, and leaves out the
// orientation, the GPS and interoperability sets and the maker note tag itself.
TEST(MinimalExifTagStore, CopiesOnlyWhatShowingAPictureNeeds) {
    CMinimalExifTagStore store;
    ASSERT_EQ(std::nullopt, LoadInto(store, CameraFile()));
    EXPECT_EQ("Maker", Text(store.m_tagsPrimary, 0x010F));
    EXPECT_EQ(nullptr, store.m_tagsPrimary.Find(0x0112));
    EXPECT_EQ("2024:05:06 07:08:09", Text(store.m_tagsExif, 0x9003));
    EXPECT_EQ(nullptr, store.m_tagsExif.Find(TAG_MAKER_NOTE));
    EXPECT_EQ(0u, store.m_tagsGps.Size() + store.m_tagsInterop.Size());
    // The maker note is read from the Exif directory itself.
    EXPECT_EQ("FINE   ", Text(store.m_tagsMakerNote, 0x1000));
    EXPECT_EQ(nullptr, store.m_tagsMakerNote.Find(0x1420));

    // The full store merely skips a maker quality of the wrong type, as in the
    // MakerQualityOfWrongType case, but for the minimal store the same file fails the load.
    CMinimalExifTagStore strict;
    EXPECT_EQ(-5001, LoadInto(strict, CameraFile(Note([](TiffDir& d) { d.Short(0x1000, {1}); }))));
}

// A file and the quality class expected for it, where -1 means that no class could be determined.
struct QualityCase {
    const char* name;
    Tweaks tweaks;
    int expected;
};
void PrintTo(const QualityCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds a file from only the inputs that matter to the quality class. An argument of nullopt
// leaves its tag out, so that a case shows which rule decided.
Tweaks Quality(std::optional<uint16_t> photometric, std::optional<std::string> makerQuality,
               std::optional<std::pair<uint32_t, uint32_t>> bits, std::string model = "Model X") {
    Tweaks t;
    // Captures by value, because the hooks run only after this function has returned.
    t.primary = [=](TiffDir& d) {
        if (photometric) d.Short(0x0106, {*photometric});
        d.Ascii(0x0110, model);
    };
    t.exif = [=](TiffDir& d) {
        if (bits) d.Rational(0x9102, {*bits});
    };
    if (makerQuality) {
        t.note = [=](TiffDir& d) { d.Ascii(0x1000, *makerQuality); };
    } else {
        // Without a quality text the whole note is dropped, since the standard note would
        // otherwise supply "FINE   " and decide the class.
        t.noteBytes = Bytes();
    }
    return t;
}

class ExifTagStoreQuality : public testing::TestWithParam<QualityCase> {};

TEST_P(ExifTagStoreQuality, TakesTheFirstRuleThatApplies) {
    // One legacy model for the exact-ratio rule.
    static const char* const kModels[] = {"Old One"};
    // The model list is a global, so it is put back at the end for the other tests. The checks in
    // between use EXPECT, because a failing ASSERT would return before the list is restored.
    std::span<const char* const> saved = g_legacyQualityModels;
    g_legacyQualityModels = kModels;
    CExifTagStore store;
    EXPECT_EQ(std::nullopt, LoadInto(store, CameraFile(GetParam().tweaks)));
    EXPECT_EQ(GetParam().expected, store.GetQualityClass());
    g_legacyQualityModels = saved;
}

// The photometric value decides first: 2 gives class 4, 6 gives 3, and any other tested value
// gives -1 even beside "FINE   ". Next comes the maker's text, which must match with its padding;
// an unknown text gives -1 without falling back to the bits. Otherwise the bits decide: 1.69 gives
// 0, 1.7 gives 1 and 2.83 gives 2. A listed model accepts only certain ratios, so 4/2 gives 2
// there, while 2/1 gives 1 for an ordinary model.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExifTagStoreQuality,
    testing::Values(
        QualityCase{"RgbBeforeMakerQuality", Quality(2, "BASIC  ", std::nullopt), 4},
        QualityCase{"YCbCr", Quality(6, std::nullopt, std::pair(2u, 1u)), 3},
        QualityCase{"OtherPhotometric", Quality(1, "FINE   ", std::nullopt), -1},
        QualityCase{"MakerBasic", Quality(std::nullopt, "BASIC  ", std::pair(8u, 1u)), 0},
        QualityCase{"MakerNormal", Quality(std::nullopt, "NORMAL ", std::nullopt), 1},
        QualityCase{"MakerFine", Quality(std::nullopt, "FINE   ", std::nullopt), 2},
        QualityCase{"MakerFineUnpadded", Quality(std::nullopt, "FINE", std::pair(8u, 1u)), -1},
        QualityCase{"MakerOtherText", Quality(std::nullopt, "SUPER  ", std::pair(8u, 1u)), -1},
        QualityCase{"BitsTwo", Quality(std::nullopt, std::nullopt, std::pair(2u, 1u)), 1},
        QualityCase{"BitsThree", Quality(std::nullopt, std::nullopt, std::pair(3u, 1u)), 2},
        QualityCase{"BitsOne", Quality(std::nullopt, std::nullopt, std::pair(1u, 1u)), 0},
        QualityCase{"BitsJustBelowThreshold",
                    Quality(std::nullopt, std::nullopt, std::pair(169u, 100u)), 0},
        QualityCase{"BitsAtThreshold", Quality(std::nullopt, std::nullopt, std::pair(17u, 10u)), 1},
        QualityCase{"BitsAtUpperThreshold",
                    Quality(std::nullopt, std::nullopt, std::pair(283u, 100u)), 2},
        QualityCase{"BitsZeroDenominator", Quality(std::nullopt, std::nullopt, std::pair(2u, 0u)),
                    -1},
        QualityCase{"NothingToGoBy", Quality(std::nullopt, std::nullopt, std::nullopt), -1},
        QualityCase{"LegacyOnePointFour",
                    Quality(std::nullopt, std::nullopt, std::pair(14u, 10u), "Old One"), 1},
        QualityCase{"LegacyTwo", Quality(std::nullopt, std::nullopt, std::pair(4u, 2u), "Old One"),
                    2},
        QualityCase{"LegacyThree",
                    Quality(std::nullopt, std::nullopt, std::pair(3u, 1u), "Old One"), 2},
        QualityCase{"LegacyOtherRatio",
                    Quality(std::nullopt, std::nullopt, std::pair(1u, 1u), "Old One"), -1},
        QualityCase{"LegacyNameMustMatchWhole",
                    Quality(std::nullopt, std::nullopt, std::pair(1u, 1u), "Old One II"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole text must match: "R0" is too short and "R033" has one character too many, although
// both agree with "R03" at the start.
TEST(ExifTagStore, RecognisesInteroperabilityIndexR03Only) {
    for (auto [text, expected] : {std::pair("R03", true), std::pair("R98", false),
                                  std::pair("R0", false), std::pair("R033", false)}) {
        CExifTagStore store;
        std::string index = text;
        Tweaks t;
        // Captures by reference, which works because CameraFile runs the hook while index is still
        // in scope.
        t.interop = [&](TiffDir& d) { d.Ascii(0x0001, index); };
        ASSERT_EQ(std::nullopt, LoadInto(store, CameraFile(t)));
        EXPECT_EQ(expected, store.IsInteropR03()) << text;
    }
}

// The profile is given as a function, so it is built when its test runs and not when the table is
// set up.
struct IccCase {
    const char* name;
    std::function<Bytes()> profile;
    bool expected;
};
void PrintTo(const IccCase& c, std::ostream* os) {
    *os << c.name;
}

// Starts from the default options and applies one change, so a case states only what differs from
// the standard profile.
IccOptions Options(std::function<void(IccOptions&)> change) {
    IccOptions o;
    change(o);
    return o;
}

class IccAdobeRgb : public testing::TestWithParam<IccCase> {};

// Asks twice, through the tag loaded into a store and directly on the profile bytes, and both must
// give the same answer.
TEST_P(IccAdobeRgb, ReadsTheDescriptionInsideTheProfileOnly) {
    Tweaks t;
    Bytes profile = GetParam().profile();
    t.primary = [&](TiffDir& d) { d.Undefined(TAG_ICC_PROFILE, profile); };
    CExifTagStore store;
    ASSERT_EQ(std::nullopt, LoadInto(store, CameraFile(t)));
    EXPECT_EQ(GetParam().expected, store.IsIccAdobeRgb());
    EXPECT_EQ(GetParam().expected, IsAdobeRgbProfile(profile.data(), profile.size()));
}

// The description must be found and lie within the profile. A count of 1000 tags overstates the
// table, yet the description is still found. A count of 0x80000000 must be refused: at 12 bytes
// for each table entry, the product is a multiple of 2 to the 32 and would become 0 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IccAdobeRgb,
    testing::Values(
        IccCase{"AdobeRgb", [] { return BuildIccProfile(); }, true},
        IccCase{"AdobeRgbAsSecondTag",
                [] { return BuildIccProfile(Options([](IccOptions& o) { o.leadingTag = true; })); },
                true},
        IccCase{"Srgb",
                [] {
                    return BuildIccProfile(
                        Options([](IccOptions& o) { o.description = "sRGB IEC61966-2.1"; }));
                },
                false},
        IccCase{"LengthWithoutNul",
                [] { return BuildIccProfile(Options([](IccOptions& o) { o.textLength = 16; })); },
                true},
        IccCase{"PrefixOnly",
                [] { return BuildIccProfile(Options([](IccOptions& o) { o.textLength = 5; })); },
                false},
        IccCase{
            "TextPastTheEnd",
            [] { return BuildIccProfile(Options([](IccOptions& o) { o.textLength = 100000; })); },
            false},
        IccCase{"DescPastTheEnd",
                [] {
                    // Adding just 8 to this offset wraps to 0 in 32 bits, so a bounds check on the
                    // wrapped sum would accept it.
                    return BuildIccProfile(
                        Options([](IccOptions& o) { o.descOffset = 0xFFFFFFF8; }));
                },
                false},
        IccCase{"NoTags",
                [] { return BuildIccProfile(Options([](IccOptions& o) { o.tagCount = 0; })); },
                false},
        IccCase{
            "TagCountOfTwoToThe31",
            [] { return BuildIccProfile(Options([](IccOptions& o) { o.tagCount = 0x80000000; })); },
            false},
        IccCase{"TagCountPastTheTable",
                [] { return BuildIccProfile(Options([](IccOptions& o) { o.tagCount = 1000; })); },
                true},
        IccCase{"CutBeforeTheTagCount",
                [] {
                    Bytes b = BuildIccProfile();
                    // An ICC header takes 128 bytes and the tag count the next 4, so 131 bytes
                    // lack the last byte of the count.
                    b.resize(131);
                    return b;
                },
                false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
