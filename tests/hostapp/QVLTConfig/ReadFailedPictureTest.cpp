// The read-failed picture made at build time: an 8-bit grey 640 x 480 BMP,
// light with a dark frame and a diagonal cross inside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The arguments are pasted into a shell command as they are, so callers quote their own paths. A
// tool that did not exit normally gives -1, which matches none of the exit codes expected below.
int RunTool(const std::string& arguments) {
    std::string command =
        std::string("'") + QVLT_READ_FAILED_TOOL + "' " + arguments + " 2>/dev/null";
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Each byte is widened before its shift; left as int, a top byte of 0x80 or more would be shifted
// into the sign bit. The caller makes sure that at + 3 is inside the data.
uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

TEST(ReadFailedPicture, IsAGreyBmpWithFrameAndCrossAtTheirPlaces) {
    qvlt::test::TempDir dir("readfailed");
    std::string out = dir.Path("picture.qbm");
    ASSERT_EQ(0, RunTool("'" + out + "'"));
    std::ifstream in(out, std::ios::binary);
    Bytes b(std::istreambuf_iterator<char>(in), {});
    // The pixels start after both headers and a palette of 256 four-byte entries, at 1078. At one
    // byte per pixel a row is 640 bytes, already a multiple of four, so BMP adds no padding and
    // the file is 308278 bytes long.
    const size_t bits = 14 + 40 + 256 * 4;
    ASSERT_EQ(bits + 640 * 480, b.size());
    EXPECT_EQ('B', b[0]);
    EXPECT_EQ('M', b[1]);
    EXPECT_EQ(b.size(), Le32(b, 2));
    EXPECT_EQ(bits, Le32(b, 10));
    EXPECT_EQ(640u, Le32(b, 18));
    EXPECT_EQ(480u, Le32(b, 22));
    // The four bytes at 26 hold two 16-bit fields, the plane count and then the bit depth, so the
    // depth is in the upper half.
    EXPECT_EQ(8u, Le32(b, 26) >> 16);
    EXPECT_EQ(256u, Le32(b, 46));
    // A grey entry repeats its index in blue, green and red and leaves the fourth byte 0: entry
    // 0x70 reads as 0x00707070.
    for (uint32_t i : {0u, 0x70u, 0xD8u, 255u})
        EXPECT_EQ(i * 0x010101u, Le32(b, 54 + 4 * i)) << "palette entry " << i;
    // Rows are stored bottom-up; (x, y) counts y from the bottom row here,
    // which the picture's symmetry makes the same as from the top.
    auto at = [&](int x, int y) { return b[bits + size_t(y) * 640 + size_t(x)]; };
    // The frame covers x 200 to 439 and y 150 to 329, and the points sit on both sides of its
    // edges. The diagonals fall 180 over 240, or 3 for every 4 across, so 60 columns in they are
    // 45 rows from the top or bottom: y 195 and 285.
    struct Place {
        int x, y;
        uint8_t value;
        const char* what;
    } places[] = {
        {0, 0, 0xD8, "corner"},
        {199, 240, 0xD8, "left of the frame"},
        {200, 240, 0x70, "frame's left edge"},
        {205, 240, 0x70, "frame's left edge, inner column"},
        {206, 200, 0xD8, "inside, off the cross"},
        {439, 240, 0x70, "frame's right edge"},
        {440, 240, 0xD8, "right of the frame"},
        {320, 149, 0xD8, "above the frame"},
        {320, 150, 0x70, "frame's top"},
        {320, 329, 0x70, "frame's bottom"},
        {320, 330, 0xD8, "below the frame"},
        {320, 240, 0x70, "crossing of the diagonals"},
        {260, 195, 0x70, "first diagonal"},
        {260, 285, 0x70, "second diagonal"},
        {320, 200, 0xD8, "between the diagonals"},
        {639, 479, 0xD8, "far corner"},
    };
    for (const Place& p : places)
        EXPECT_EQ(p.value, at(p.x, p.y)) << p.what << " (" << p.x << ", " << p.y << ")";
}

TEST(ReadFailedPicture, RefusesAWrongCallAndAnUnwritablePath) {
    qvlt::test::TempDir dir("readfailed");
    EXPECT_EQ(2, RunTool(""));
    EXPECT_EQ(2, RunTool("a b"));
    EXPECT_EQ(1, RunTool("'" + dir.Path("no/such/folder/picture.qbm") + "'"));
    // /dev/full opens normally but fails every write for lack of space, so this covers a failed
    // write where the line above covers a failed open.
    EXPECT_EQ(1, RunTool("/dev/full"));
}

} // namespace
