// Compares the values the model reads from fixture files with what exiftool
// reads from the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "module/exif/ExifTagStore.h"
#include "module/exif/KnownTags.h"
#include "module/exif/TiffStructure.h"
#include "tests/exif/TiffTestUtil.h"
#include "tests/support/TempDir.h"

namespace {

using namespace exif_test;

// The order here fixes the columns of exiftool's output, and the test reads them by position:
// tool[0] is Make and tool[11] is ExifImageWidth. A tag inserted in the middle shifts each index
// after it.
constexpr const char* kTags[] = {
    "Make",         "Model",       "Orientation",      "ExposureTime",
    "FNumber",      "ISO",         "DateTimeOriginal", "ShutterSpeedValue",
    "InteropIndex", "GPSLatitude", "SubjectArea",      "ExifImageWidth"};

// Why the cross-check cannot run here, or null when it can: exiftool is a
// Linux tool of the development machine.
const char* ExiftoolMissing() {
#if defined(_WIN32)
    return "exiftool runs on the Linux build only";
#else
    // Only the exit status counts. The version text is discarded, and a status other than zero
    // makes the test skip instead of fail.
    return std::system("exiftool -ver > /dev/null 2>&1") == 0 ? nullptr
                                                              : "exiftool is not installed";
#endif
}

// exiftool's numeric values of kTags, tab-separated ("-" when absent).
std::vector<std::string> RunExiftool(const std::string& path) {
    // With -n the tool prints plain numbers, such as 6 for the orientation, which std::stoi and
    // std::stod can parse; -T puts the values on one tab-separated line.
    std::string command = "exiftool -n -T -q";
    for (const char* tag : kTags)
        command += std::string(" -") + tag;
    command += " '" + path + "'";
    std::string output;
    // If the pipe cannot be opened, output stays empty and no fields come back, so the caller's
    // size check fails.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    // The line end would otherwise stay attached to the last column.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    std::vector<std::string> fields;
    std::stringstream in(output);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

// Reads the numerator and denominator at the given index; each pair takes 8 bytes, so index 2
// starts at byte 16. The tag must be present with more than index values, because the pointer is
// used unchecked. With isSigned the same bits are taken as LONGs.
double Ratio(const CTagSet& set, WORD tag, int index = 0, bool isSigned = false) {
    const BYTE* p = set.GetData(tag);
    DWORD v[2];
    std::memcpy(v, p + 8 * index, 8);
    return isSigned ? double(LONG(v[0])) / double(LONG(v[1])) : double(v[0]) / double(v[1]);
}

// An absent tag gives "-", the mark exiftool prints, so a tag missing on both sides compares
// equal.
std::string Text(const CTagSet& set, WORD tag) {
    const BYTE* p = set.GetData(tag);
    return p ? reinterpret_cast<const char*>(p) : "-";
}

Bytes CameraFixture(TiffOrder order) {
    TiffBuilder tiff(order);
    TiffDir& ifd0 = tiff.Ifd0();
    ifd0.Ascii(0x010F, "Veldrian").Ascii(0x0110, "Model 7").Short(0x0112, {6});
    ifd0.Rational(0x011A, {{72, 1}}).Rational(0x011B, {{72, 1}}).Short(0x0128, {2});
    TiffDir& exif = ifd0.Sub(TAG_EXIF_IFD);
    exif.Rational(0x829A, {{1, 250}}).Rational(0x829D, {{28, 10}}).Short(0x8827, {400});
    exif.Undefined(0x9000, {'0', '2', '2', '0'}).Ascii(0x9003, "2023:11:12 13:14:15");
    // 7.965784 is the base-2 logarithm of 250, so this shutter speed agrees with the exposure time
    // of 1/250 above.
    exif.SRational(0x9201, {{7965784, 1000000}}).Short(TAG_SUBJECT_AREA, {1200, 800, 300});
    exif.Long(0xA002, {3000});
    exif.Sub(TAG_INTEROP_IFD).Ascii(0x0001, "R03").Undefined(0x0002, {'0', '1', '0', '0'});
    TiffDir& gps = ifd0.Sub(TAG_GPS_IFD);
    gps.Byte(0x0000, {2, 2, 0, 0})
        .Ascii(0x0001, "N")
        .Rational(0x0002, {{35, 1}, {39, 1}, {3012, 100}});
    return tiff.Build();
}

class ExiftoolCrossCheck : public testing::TestWithParam<TiffOrder> {};

TEST_P(ExiftoolCrossCheck, ReadsTheSameValuesAsExiftool) {
    if (const char* missing = ExiftoolMissing()) GTEST_SKIP() << missing;
    Bytes bytes = CameraFixture(GetParam());
    // Declared outside the block because the columns are needed after dir is gone; the model
    // itself reads bytes from memory, not the file.
    std::vector<std::string> tool;
    {
        qvlt::test::TempDir dir("exiftool");
        std::string path = dir.Path("camera.tif");
        qvlt::test::WriteFileBytes(path, bytes);
        tool = RunExiftool(path);
    }
    // An assertion rather than an expectation, since the lines below index up to tool[11].
    ASSERT_EQ(std::size(kTags), tool.size());

    Loaded data(bytes);
    CTiffStructure tiff;
    ASSERT_EQ(0, tiff.Load(&data.io));
    CExifTagStore store;
    ASSERT_NO_THROW(store.Load(tiff));

    EXPECT_EQ(tool[0], Text(store.m_tagsPrimary, 0x010F));
    EXPECT_EQ(tool[1], Text(store.m_tagsPrimary, 0x0110));
    EXPECT_EQ(std::stoi(tool[2]), store.m_tagsPrimary.GetShort(0x0112));
    EXPECT_NEAR(std::stod(tool[3]), Ratio(store.m_tagsExif, 0x829A), 1e-9);
    EXPECT_NEAR(std::stod(tool[4]), Ratio(store.m_tagsExif, 0x829D), 1e-9);
    EXPECT_EQ(std::stoi(tool[5]), store.m_tagsExif.GetShort(0x8827));
    EXPECT_EQ(tool[6], Text(store.m_tagsExif, 0x9003));
    // exiftool gives the APEX shutter speed as seconds, 2^-Tv.
    EXPECT_NEAR(std::stod(tool[7]),
                std::pow(2.0, -Ratio(store.m_tagsExif, TAG_SHUTTER_SPEED, 0, true)), 1e-6);
    EXPECT_EQ(tool[8], Text(store.m_tagsInterop, 0x0001));
    // 35 + 39/60 + 30.12/3600 gives about 35.6583667 degrees. The reference is "N", so no sign has
    // to be applied.
    double degrees = Ratio(store.m_tagsGps, 0x0002, 0) + Ratio(store.m_tagsGps, 0x0002, 1) / 60 +
                     Ratio(store.m_tagsGps, 0x0002, 2) / 3600;
    EXPECT_NEAR(std::stod(tool[9]), degrees, 1e-7);
    // Rebuilds the list as exiftool prints it, with single spaces between the values: "1200 800
    // 300".
    std::string area;
    const BYTE* p = store.m_tagsExif.GetData(TAG_SUBJECT_AREA);
    for (DWORD i = 0; i < store.m_tagsExif.GetCount(TAG_SUBJECT_AREA); ++i) {
        WORD w;
        std::memcpy(&w, p + 2 * i, 2);
        area += (i ? " " : "") + std::to_string(w);
    }
    EXPECT_EQ(tool[10], area);
    // Not in the store's lists; read from the directory through its row.
    DWORD width = 0;
    ASSERT_EQ(0, TagTemplate::FindAndGetValue(kExifTagTable, 0xA002, &width,
                                              *tiff.GetIfd(TIFF_IFD_EXIF)));
    EXPECT_EQ(std::stoul(tool[11]), width);
}

// The expected values don't depend on the byte order, so a swap missed by the model shows up in
// one of the two runs.
INSTANTIATE_TEST_SUITE_P(BothOrders, ExiftoolCrossCheck,
                         testing::Values(TiffOrder::Little, TiffOrder::Big), OrderName);

} // namespace
