// Writes the picture the large view shows for a medium it cannot read: a
// 640 x 480 8-bit BMP, light grey with a dark frame and a diagonal cross.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const int w = 640, h = 480, colours = 256;
    const uint32_t stride = (w + 3) & ~3u;
    const uint32_t offBits = 14 + 40 + 4 * colours;
    std::vector<uint8_t> b;
    // BITMAPFILEHEADER
    b.push_back('B');
    b.push_back('M');
    Put32(b, offBits + stride * h);
    Put32(b, 0);
    Put32(b, offBits);
    // BITMAPINFOHEADER, bottom-up
    Put32(b, 40);
    Put32(b, w);
    Put32(b, h);
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 0);
    Put32(b, stride * h);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, colours);
    Put32(b, 0);
    for (int i = 0; i < colours; ++i) {
        b.push_back(i);
        b.push_back(i);
        b.push_back(i);
        b.push_back(0);
    }
    for (int y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < stride; ++x) {
            int ix = static_cast<int>(x);
            uint8_t v = 0xD8;
            const bool frame = ix >= 200 && ix < 440 && y >= 150 && y < 330 &&
                               (ix < 206 || ix >= 434 || y < 156 || y >= 324);
            // Cross inside the frame: |dx*180 - dy*240| small on both diagonals.
            const int dx = ix - 200, dy = y - 150;
            const bool inside = dx > 0 && dx < 240 && dy > 0 && dy < 180;
            const bool cross = inside && (std::abs(dx * 180 - dy * 240) < 700 ||
                                          std::abs(dx * 180 - (180 - dy) * 240) < 700);
            if (frame || cross) v = 0x70;
            b.push_back(v);
        }
    }
    FILE* f = fopen(argv[1], "wb");
    if (!f) return 1;
    const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
    return fclose(f) == 0 && ok ? 0 : 1;
}
