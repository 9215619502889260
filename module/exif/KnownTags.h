// The known-tag tables: which tags of each directory the system reads, with
// the type, count and default value of each (TIFF 6.0, Exif 2.2 and the
// maker's own note). Each table ends with a row of count 0.
#pragma once

#include <windows.h>

#include <array>

#include "module/exif/TagTemplate.h"
#include "module/exif/TiffIo.h"

// Tags the model and its readers name.
enum : WORD {
    // The row for this tag has type 0 and no default, so a SHORT and a LONG both read as a DWORD
    // and an absent width gives TIFF_E_TAG_ABSENT.
    TAG_IMAGE_WIDTH = 0x0100,
    TAG_IMAGE_LENGTH = 0x0101,
    // The row asks for exactly three SHORTs, so GetValue returns TIFF_E_COUNT for a directory with
    // a single value here.
    TAG_BITS_PER_SAMPLE = 0x0102,
    // When absent it reads as 1, which TIFF 6.0 defines as uncompressed data.
    TAG_COMPRESSION = 0x0103,
    TAG_PHOTOMETRIC = 0x0106,
    TAG_MAKE = 0x010F,
    TAG_MODEL = 0x0110,
    // Holds one value per strip, hence a row that allows any count; entry i goes with entry i of
    // TAG_STRIP_BYTE_COUNTS.
    TAG_STRIP_OFFSETS = 0x0111,
    TAG_ORIENTATION = 0x0112,
    TAG_SAMPLES_PER_PIXEL = 0x0115,
    TAG_ROWS_PER_STRIP = 0x0116,
    TAG_STRIP_BYTE_COUNTS = 0x0117,
    TAG_RESOLUTION_UNIT = 0x0128,
    // The only row that pairs any count with a default: when the tag is absent, GetValueLimited
    // needs a capacity of 768 values or returns TIFF_E_COUNT.
    TAG_TRANSFER_FUNCTION = 0x012D,
    TAG_SOFTWARE = 0x0131,
    // Neither this tag nor TAG_JPEG_LENGTH has a row in the tables below, so FindAndGetValue with
    // one of those tables returns TIFF_E_RANGE for both.
    TAG_JPEG_OFFSET = 0x0201,
    TAG_JPEG_LENGTH = 0x0202,
    TAG_ICC_PROFILE = 0x8773,
    // The value is the offset of another directory, so the row takes exactly one LONG and has no
    // default to fall back on.
    TAG_EXIF_IFD = 0x8769,
    TAG_GPS_IFD = 0x8825,
    TAG_EXPOSURE_TIME = 0x829A,
    // Four digits with no terminating NUL, which is why the row is UNDEFINED with count 4 and not
    // ASCII.
    TAG_EXIF_VERSION = 0x9000,
    TAG_DATE_TIME_ORIGINAL = 0x9003,
    TAG_COMPRESSED_BPP = 0x9102,
    // A signed rational, because the APEX value is negative for exposures longer than a second: 2
    // s gives -1.
    TAG_SHUTTER_SPEED = 0x9201,
    // The row takes exactly four SHORTs; LoadTag throws READER_E_DAMAGED for another count.
    TAG_SUBJECT_AREA = 0x9214,
    TAG_MAKER_NOTE = 0x927C,
    TAG_INTEROP_IFD = 0xA005,
    // A tag number has a meaning only within its directory: 0x0001 has a row in kInteropTagTable
    // and another in kGpsTagTable, so a lookup must use the table that belongs to the directory
    // being read.
    TAG_INTEROP_INDEX = 0x0001,
    TAG_MAKER_QUALITY = 0x1000,
    // Maker note: a value of 1 sets the readers' m_bMakerFlag.
    TAG_MAKER_FLAG = 0x1420,
    // A wide (16-bit) TIFF's pointer to its Exif directory, in place of 0x8769.
    TAG_WIDE_EXIF_IFD = 0xC4F9,
};

// Row type 0: SHORT or LONG, read as 32-bit values.
inline constexpr WORD TAG_SHORT_OR_LONG = 0;

namespace known_tags {

// Leaves TAG_ANY_COUNT clear, so LoadTag insists on the exact count. The count must not be 0,
// since that ends a table. A default needs static storage and type size x count bytes in machine
// order, because CopyDefault copies just that many: a RATIONAL row of count 2 takes 2 x 8 = 16
// bytes, or four DWORDs.
constexpr TagTemplate Row(WORD tag, WORD type, DWORD count, const void* pDefault = nullptr) {
    return {tag, type, count, pDefault};
}
// Any count; the row count only sizes a default.
constexpr TagTemplate Any(WORD tag, WORD type, const void* pDefault = nullptr, DWORD count = 1) {
    // The flag shares the word with the type, so ASCII (2) becomes 0x4002 and GetType masks it
    // back to 2. The cast is needed because the OR yields an int, which braces will not narrow to
    // a WORD.
    return {tag, static_cast<WORD>(type | TAG_ANY_COUNT), count, pDefault};
}
// Lookup and TagTableRows stop at the count of 0 and would run past a table that lacks this row.
// They test the count and not the tag, as 0x0000 is a real tag in the GPS and maker note tables.
inline constexpr TagTemplate kEnd = {0, 0, 0, nullptr};

// x^(1/5) by Newton's method, so the transfer curve below is a constant.
constexpr double FifthRoot(double x) {
    // Zero needs its own exit: from a start of 1 each step would only take a fifth off y and never
    // reach 0.
    if (x <= 0) return 0;
    // Starts at or above the root, from where Newton's steps only descend towards it. A start far
    // below would divide by a tiny y^4 and leap away.
    double y = x < 1 ? 1 : x;
    // A fixed number of steps ends surely at compile time. The smallest positive input used below,
    // 1/255, has a root near 0.33; steps from 1 first shrink y by about a fifth, then close in
    // fast, so 60 leaves ample room.
    for (int i = 0; i < 60; ++i)
        y -= (y * y * y * y * y - x) / (5 * y * y * y * y);
    return y;
}

// TIFF 6.0 section 20: the default transfer function is the NTSC gamma of
// 2.2, one 256-entry table per channel of 8-bit RGB.
constexpr std::array<WORD, 768> MakeTransferCurve() {
    std::array<WORD, 768> curve{};
    for (int i = 0; i < 256; ++i) {
        // Dividing by 255, not 256, makes the last entry exactly 1.0, so the curve reaches full
        // scale.
        double x = i / 255.0;
        // 2.2 is 2 + 1/5, so products and one fifth root give the power without std::pow, which is
        // not dependably constexpr.
        double y = x * x * FifthRoot(x); // x^2.2
        // Adding 0.5 makes the cast round to nearest. Entry 128 is about 0.21952 x 65535 = 14386.2
        // and becomes 14386; entry 255 is 65535.5 and becomes 65535, the largest WORD.
        WORD v = static_cast<WORD>(y * 65535.0 + 0.5);
        // The tables for red, green and blue follow one another, so i = 128 fills entries 128, 384
        // and 640. The total of 768 must match the count in the row for 0x012D.
        curve[i] = curve[256 + i] = curve[512 + i] = v;
    }
    return curve;
}

// Being constexpr, the curve is computed by the compiler and has static storage, so the pointer
// that the table row takes from data() stays valid for the whole run.
inline constexpr std::array<WORD, 768> kTransferCurve = MakeTransferCurve();
// One entry per channel, as TAG_SAMPLES_PER_PIXEL defaults to 3. The elements are WORDs because
// CopyDefault takes 2 bytes per SHORT, 6 in all.
inline constexpr WORD kBitsPerSample[] = {8, 8, 8};
// Shared by five rows with unrelated meanings, among them compression and orientation (1 is the
// upright, top-left layout). A different default for one of them needs its own constant.
inline constexpr WORD kOne16[] = {1};
// In the resolution unit rows, 0x0128 and 0xA210, 2 stands for inches.
inline constexpr WORD kTwo16[] = {2};
// Must agree with the number of entries in kBitsPerSample.
inline constexpr WORD kThree16[] = {3};
// Lets the Exif rows that use it read as 0 when absent, where a row without a default would return
// TIFF_E_TAG_ABSENT.
inline constexpr WORD kZero16[] = {0};
// Chroma at half resolution both across and down, the TIFF 6.0 default for YCbCr.
inline constexpr WORD kTwoTwo16[] = {2, 2};
// The largest LONG means that the whole image is one strip. It has to be a DWORD: the row has type
// 0, for which TiffTypeSize gives 4, so CopyDefault takes 4 bytes although a file may store the
// tag as a SHORT.
inline constexpr DWORD kAllRows[] = {0xFFFFFFFFu};
// Numerator and denominator pairs: x = 2831/10000 = 0.2831 and y = 0.2970. The row counts
// rationals, so its count is 2 for these four numbers.
inline constexpr DWORD kWhitePoint[] = {2831, 10000, 2970, 10000};
// The x and y of red (0.625, 0.340), then green (0.280, 0.595), then blue (0.155, 0.070): six
// rationals, 48 bytes.
inline constexpr DWORD kPrimaries[] = {625, 1000, 340, 1000, 280, 1000,
                                       595, 1000, 155, 1000, 70,  1000};
// Red, green and blue weights; they add up to 0.299 + 0.587 + 0.114 = 1, so that full white keeps
// full luma. A change must keep that sum.
inline constexpr DWORD kLumaCoefficients[] = {299, 1000, 587, 1000, 114, 1000};
// A black and a white level for each component in turn: Y runs from 0 to 255, Cb and Cr from 128
// to 255. The denominators are all 1.
inline constexpr DWORD kReferenceBlackWhite[] = {0, 1, 255, 1, 128, 1, 255, 1, 128, 1, 255, 1};
// Exif component codes for Y, Cb and Cr; the final 0 marks the fourth component as not there.
inline constexpr BYTE kComponents[] = {1, 2, 3, 0};
// Spelled as single characters, since a string literal would add a NUL and make five bytes where
// the row has four.
inline constexpr BYTE kFlashpixVersion[] = {'0', '1', '0', '0'};
// The Exif scene type value for a directly photographed image.
inline constexpr BYTE kOne8[] = {1};
// The Exif file source value for a digital still camera.
inline constexpr BYTE kThree8[] = {3};
// As the altitude reference, 0 means above sea level.
inline constexpr BYTE kZero8[] = {0};
// Version 2.2 as plain numbers of type BYTE, unlike kFlashpixVersion, whose bytes are ASCII
// digits.
inline constexpr BYTE kGpsVersion[] = {2, 2, 0, 0};

} // namespace known_tags

// Primary image directory (IFD0).
inline constexpr TagTemplate kPrimaryTagTable[] = {
    known_tags::Row(0x0100, TAG_SHORT_OR_LONG, 1),
    known_tags::Row(0x0101, TAG_SHORT_OR_LONG, 1),
    known_tags::Row(0x0102, TIFF_SHORT, 3, known_tags::kBitsPerSample),
    known_tags::Row(0x0103, TIFF_SHORT, 1, known_tags::kOne16),
    known_tags::Row(0x0106, TIFF_SHORT, 1),
    known_tags::Any(0x010E, TIFF_ASCII),
    known_tags::Any(0x010F, TIFF_ASCII),
    known_tags::Any(0x0110, TIFF_ASCII),
    known_tags::Any(0x0111, TAG_SHORT_OR_LONG),
    known_tags::Row(0x0112, TIFF_SHORT, 1, known_tags::kOne16),
    known_tags::Row(0x0115, TIFF_SHORT, 1, known_tags::kThree16),
    known_tags::Row(0x0116, TAG_SHORT_OR_LONG, 1, known_tags::kAllRows),
    known_tags::Any(0x0117, TAG_SHORT_OR_LONG),
    known_tags::Row(0x011A, TIFF_RATIONAL, 1),
    known_tags::Row(0x011B, TIFF_RATIONAL, 1),
    known_tags::Row(0x011C, TIFF_SHORT, 1, known_tags::kOne16),
    known_tags::Row(0x0128, TIFF_SHORT, 1, known_tags::kTwo16),
    known_tags::Any(0x012D, TIFF_SHORT, known_tags::kTransferCurve.data(), 768),
    known_tags::Any(0x0131, TIFF_ASCII),
    known_tags::Any(0x0132, TIFF_ASCII),
    known_tags::Any(0x013B, TIFF_ASCII),
    known_tags::Row(0x013E, TIFF_RATIONAL, 2, known_tags::kWhitePoint),
    known_tags::Row(0x013F, TIFF_RATIONAL, 6, known_tags::kPrimaries),
    known_tags::Row(0x0211, TIFF_RATIONAL, 3, known_tags::kLumaCoefficients),
    known_tags::Row(0x0212, TIFF_SHORT, 2, known_tags::kTwoTwo16),
    known_tags::Row(0x0213, TIFF_SHORT, 1, known_tags::kOne16),
    known_tags::Row(0x0214, TIFF_RATIONAL, 6, known_tags::kReferenceBlackWhite),
    known_tags::Any(0x8298, TIFF_ASCII),
    known_tags::Any(0x8773, TIFF_UNDEFINED),
    known_tags::Row(0x8769, TIFF_LONG, 1),
    known_tags::Row(0x8825, TIFF_LONG, 1),
    known_tags::Any(0xC4A5, TIFF_UNDEFINED),
    known_tags::kEnd,
};

// Exif directory.
inline constexpr TagTemplate kExifTagTable[] = {
    known_tags::Row(0x829A, TIFF_RATIONAL, 1),
    known_tags::Row(0x829D, TIFF_RATIONAL, 1),
    known_tags::Row(0x8822, TIFF_SHORT, 1, known_tags::kZero16),
    known_tags::Any(0x8824, TIFF_ASCII),
    known_tags::Any(0x8827, TIFF_SHORT),
    known_tags::Any(0x8828, TIFF_UNDEFINED),
    known_tags::Row(0x9000, TIFF_UNDEFINED, 4),
    known_tags::Any(0x9003, TIFF_ASCII),
    known_tags::Any(0x9004, TIFF_ASCII),
    known_tags::Row(0x9101, TIFF_UNDEFINED, 4, known_tags::kComponents),
    known_tags::Row(0x9102, TIFF_RATIONAL, 1),
    known_tags::Row(0x9201, TIFF_SRATIONAL, 1),
    known_tags::Row(0x9202, TIFF_RATIONAL, 1),
    known_tags::Row(0x9203, TIFF_SRATIONAL, 1),
    known_tags::Row(0x9204, TIFF_SRATIONAL, 1),
    known_tags::Row(0x9205, TIFF_RATIONAL, 1),
    known_tags::Row(0x9206, TIFF_RATIONAL, 1),
    known_tags::Row(0x9207, TIFF_SHORT, 1, known_tags::kZero16),
    known_tags::Row(0x9208, TIFF_SHORT, 1, known_tags::kZero16),
    known_tags::Row(0x9209, TIFF_SHORT, 1, known_tags::kZero16),
    known_tags::Row(0x920A, TIFF_RATIONAL, 1),
    known_tags::Any(0x927C, TIFF_UNDEFINED),
    known_tags::Any(0x9286, TIFF_UNDEFINED),
    known_tags::Any(0x9290, TIFF_ASCII),
    known_tags::Any(0x9291, TIFF_ASCII),
    known_tags::Any(0x9292, TIFF_ASCII),
    known_tags::Row(0xA000, TIFF_UNDEFINED, 4, known_tags::kFlashpixVersion),
    known_tags::Row(0xA001, TIFF_SHORT, 1, known_tags::kOne16),
    known_tags::Row(0xA002, TIFF_LONG, 1),
    known_tags::Row(0xA003, TIFF_LONG, 1),
    known_tags::Row(0xA004, TIFF_ASCII, 13),
    known_tags::Row(0xA005, TIFF_LONG, 1),
    known_tags::Row(0xA20B, TIFF_RATIONAL, 1),
    known_tags::Any(0xA20C, TIFF_UNDEFINED),
    known_tags::Row(0xA20E, TIFF_RATIONAL, 1),
    known_tags::Row(0xA20F, TIFF_RATIONAL, 1),
    known_tags::Row(0xA210, TIFF_SHORT, 1, known_tags::kTwo16),
    known_tags::Row(0xA214, TIFF_SHORT, 2),
    known_tags::Row(0xA215, TIFF_RATIONAL, 1),
    known_tags::Row(0xA217, TIFF_SHORT, 1),
    known_tags::Row(0xA300, TIFF_UNDEFINED, 1, known_tags::kThree8),
    known_tags::Row(0xA301, TIFF_UNDEFINED, 1, known_tags::kOne8),
    known_tags::Any(0xA302, TIFF_UNDEFINED),
    known_tags::Row(0xA303, TIFF_RATIONAL, 1),
    known_tags::Row(0xA304, TIFF_RATIONAL, 1),
    known_tags::Row(0xA305, TIFF_SHORT, 1, known_tags::kTwo16),
    known_tags::Row(0x9214, TIFF_SHORT, 4),
    known_tags::Row(0xA401, TIFF_SHORT, 1),
    known_tags::Row(0xA402, TIFF_SHORT, 1),
    known_tags::Row(0xA403, TIFF_SHORT, 1),
    known_tags::Row(0xA404, TIFF_RATIONAL, 1),
    known_tags::Row(0xA405, TIFF_SHORT, 1),
    known_tags::Row(0xA406, TIFF_SHORT, 1),
    known_tags::Row(0xA407, TIFF_SHORT, 1),
    known_tags::Row(0xA408, TIFF_SHORT, 1),
    known_tags::Row(0xA409, TIFF_SHORT, 1),
    known_tags::Row(0xA40A, TIFF_SHORT, 1),
    known_tags::Any(0xA40B, TIFF_UNDEFINED),
    known_tags::Row(0xA40C, TIFF_SHORT, 1),
    known_tags::Row(0xA420, TIFF_ASCII, 33),
    known_tags::Row(0xA500, TIFF_RATIONAL, 1),
    known_tags::kEnd,
};

// Interoperability directory.
inline constexpr TagTemplate kInteropTagTable[] = {
    known_tags::Any(0x0001, TIFF_ASCII),           known_tags::Row(0x0002, TIFF_UNDEFINED, 4),
    known_tags::Any(0x1000, TIFF_ASCII),           known_tags::Row(0x1001, TAG_SHORT_OR_LONG, 1),
    known_tags::Row(0x1002, TAG_SHORT_OR_LONG, 1), known_tags::kEnd,
};

// GPS directory (Exif 2.2 section 4.6.6). The store never copies defaults.
inline constexpr TagTemplate kGpsTagTable[] = {
    known_tags::Row(0x0000, TIFF_BYTE, 4, known_tags::kGpsVersion),
    known_tags::Any(0x0001, TIFF_ASCII),
    known_tags::Row(0x0002, TIFF_RATIONAL, 3),
    known_tags::Any(0x0003, TIFF_ASCII),
    known_tags::Row(0x0004, TIFF_RATIONAL, 3),
    known_tags::Row(0x0005, TIFF_BYTE, 1, known_tags::kZero8),
    known_tags::Row(0x0006, TIFF_RATIONAL, 1),
    known_tags::Row(0x0007, TIFF_RATIONAL, 3),
    known_tags::Any(0x0008, TIFF_ASCII),
    known_tags::Any(0x0009, TIFF_ASCII),
    known_tags::Any(0x000A, TIFF_ASCII),
    known_tags::Row(0x000B, TIFF_RATIONAL, 1),
    known_tags::Any(0x000C, TIFF_ASCII),
    known_tags::Row(0x000D, TIFF_RATIONAL, 1),
    known_tags::Any(0x000E, TIFF_ASCII),
    known_tags::Row(0x000F, TIFF_RATIONAL, 1),
    known_tags::Any(0x0010, TIFF_ASCII),
    known_tags::Row(0x0011, TIFF_RATIONAL, 1),
    known_tags::Any(0x0012, TIFF_ASCII),
    known_tags::Any(0x0013, TIFF_ASCII),
    known_tags::Row(0x0014, TIFF_RATIONAL, 3),
    known_tags::Any(0x0015, TIFF_ASCII),
    known_tags::Row(0x0016, TIFF_RATIONAL, 3),
    known_tags::Any(0x0017, TIFF_ASCII),
    known_tags::Row(0x0018, TIFF_RATIONAL, 1),
    known_tags::Any(0x0019, TIFF_ASCII),
    known_tags::Row(0x001A, TIFF_RATIONAL, 1),
    known_tags::Any(0x001B, TIFF_UNDEFINED),
    known_tags::Any(0x001C, TIFF_UNDEFINED),
    known_tags::Row(0x001D, TIFF_ASCII, 11),
    known_tags::Row(0x001E, TIFF_SHORT, 1),
    known_tags::kEnd,
};

// The maker note's own directory.
inline constexpr TagTemplate kMakerNoteTagTable[] = {
    known_tags::Row(0x0000, TIFF_UNDEFINED, 4),
    known_tags::Any(0x0010, TIFF_ASCII),
    known_tags::Any(0x1000, TIFF_ASCII),
    known_tags::Row(0x1001, TIFF_SHORT, 1),
    known_tags::Row(0x1002, TIFF_SHORT, 1),
    known_tags::Row(0x1003, TIFF_SHORT, 1),
    known_tags::Row(0x1004, TIFF_SHORT, 1),
    known_tags::Row(0x1010, TIFF_SHORT, 1),
    known_tags::Row(0x1011, TIFF_SRATIONAL, 1),
    known_tags::Row(0x1020, TIFF_SHORT, 1),
    known_tags::Row(0x1021, TIFF_SHORT, 1),
    known_tags::Row(0x1030, TIFF_SHORT, 1),
    known_tags::Row(0x1031, TIFF_SHORT, 1),
    known_tags::Row(0x1032, TIFF_SHORT, 1),
    known_tags::Row(0x1100, TIFF_SHORT, 1),
    known_tags::Any(0x1200, TIFF_SHORT),
    known_tags::Row(0x1300, TIFF_SHORT, 1),
    known_tags::Row(0x1301, TIFF_SHORT, 1),
    known_tags::Row(0x1302, TIFF_SHORT, 1),
    known_tags::Any(0x8000, TIFF_ASCII),
    known_tags::Any(0x8001, TIFF_ASCII),
    known_tags::Row(0x8002, TIFF_LONG, 1),
    known_tags::Row(0x8003, TIFF_SHORT, 1),
    known_tags::Any(0x8004, TIFF_UNDEFINED),
    known_tags::Any(0x8005, TIFF_UNDEFINED),
    known_tags::Any(0x0020, TIFF_ASCII),
    known_tags::Row(0x1022, TIFF_SHORT, 1),
    known_tags::Row(0x1023, TIFF_SHORT, 2),
    known_tags::Row(0x1101, TIFF_SHORT, 1),
    known_tags::Row(0x8020, TIFF_SHORT, 1),
    known_tags::Row(0x8021, TIFF_SHORT, 1),
    known_tags::Any(0x1220, TIFF_ASCII),
    known_tags::Any(0x1221, TIFF_UNDEFINED),
    known_tags::Row(0x1005, TIFF_SHORT, 1),
    known_tags::Row(0x1210, TIFF_SHORT, 1),
    known_tags::Row(0x1400, TIFF_SHORT, 1),
    known_tags::Row(0x8800, TIFF_SHORT, 1),
    known_tags::Row(0x8801, TIFF_SHORT, 1),
    known_tags::Row(0x1401, TIFF_SHORT, 1),
    known_tags::Row(0x1402, TIFF_SHORT, 1),
    known_tags::Row(0x1403, TIFF_SHORT, 1),
    known_tags::Row(0x1404, TIFF_RATIONAL, 1),
    known_tags::Row(0x1405, TIFF_RATIONAL, 1),
    known_tags::Row(0x1406, TIFF_RATIONAL, 1),
    known_tags::Row(0x1407, TIFF_RATIONAL, 1),
    known_tags::Any(0x8030, TIFF_ASCII),
    known_tags::Any(0x8031, TIFF_ASCII),
    known_tags::Any(0x8032, TIFF_ASCII),
    known_tags::Row(0x8040, TIFF_SHORT, 1),
    known_tags::Row(0x1006, TIFF_SHORT, 1),
    known_tags::Row(0x1303, TIFF_SHORT, 1),
    known_tags::Row(0x1408, TIFF_UNDEFINED, 4),
    known_tags::Row(0x1409, TIFF_UNDEFINED, 4),
    known_tags::Row(0x140A, TIFF_SHORT, 1),
    known_tags::Row(0x4000, TIFF_BYTE, 1),
    known_tags::Row(0x4001, TIFF_BYTE, 1),
    known_tags::Row(0x4002, TIFF_SHORT, 1),
    known_tags::Row(0x4003, TIFF_SHORT, 1),
    known_tags::Row(0x4004, TIFF_BYTE, 1),
    known_tags::Row(0x4005, TIFF_SHORT, 4),
    known_tags::Row(0x4006, TIFF_SHORT, 1),
    known_tags::Row(0x4007, TIFF_BYTE, 1),
    known_tags::Row(0x4008, TIFF_SHORT, 1),
    known_tags::Any(0x4009, TIFF_SHORT),
    known_tags::Any(0x400A, TIFF_SHORT),
    known_tags::Any(0x400B, TIFF_BYTE),
    known_tags::Row(0x4100, TIFF_SHORT, 1),
    known_tags::Any(0x4101, TIFF_BYTE),
    known_tags::Any(0x4102, TIFF_BYTE),
    known_tags::Any(0x4103, TIFF_SHORT),
    known_tags::Any(0x4104, TIFF_SHORT),
    known_tags::Any(0x4105, TIFF_SHORT),
    known_tags::Any(0x4106, TIFF_UNDEFINED),
    known_tags::Any(0x4107, TIFF_SHORT),
    known_tags::Any(0x4180, TIFF_SHORT),
    known_tags::Any(0x4181, TIFF_BYTE),
    known_tags::Row(0x1007, TIFF_SLONG, 1),
    known_tags::Row(0x1008, TIFF_SLONG, 1),
    known_tags::Row(0x1009, TIFF_SLONG, 1),
    known_tags::Row(0x100A, TIFF_SLONG, 2),
    known_tags::Row(0x100B, TIFF_SHORT, 1),
    known_tags::Row(0x1024, TIFF_SHORT, 2),
    known_tags::Row(0x1025, TIFF_SHORT, 2),
    known_tags::Row(0x1410, TIFF_SHORT, 1),
    known_tags::Row(0x1420, TIFF_SHORT, 1),
    known_tags::Any(0x1421, TIFF_BYTE),
    known_tags::kEnd,
};

// Number of rows before the end row.
constexpr size_t TagTableRows(const TagTemplate* pTable) {
    // The table must not be null; Lookup accepts null, this function does not. A table holding
    // only the end row gives 0.
    size_t n = 0;
    while (pTable[n].count != 0)
        ++n;
    return n;
}

// The checks below make the compiler catch a row that was lost or added by accident, so change the
// number along with the table. A table without kEnd fails too, because a constant expression may
// not read past an array. The end row is not counted: this array has 33 elements.
static_assert(TagTableRows(kPrimaryTagTable) == 32);
// Rows need not be in tag order, as 0x9214 after 0xA305 shows, because Lookup scans from the top.
// With a duplicate tag the first row would win.
static_assert(TagTableRows(kExifTagTable) == 61);
static_assert(TagTableRows(kInteropTagTable) == 5);
// Tags 0x0000 to 0x001E without a gap: 30 + 1 = 31 rows.
static_assert(TagTableRows(kGpsTagTable) == 31);
static_assert(TagTableRows(kMakerNoteTagTable) == 86);
