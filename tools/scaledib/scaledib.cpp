// scaledib IN OUT WIDTH HEIGHT [--region X,Y,W,H] [--repeat N]
// Scales a region of a PNG, BMP or PPM picture (the whole picture by default)
// to WIDTH x HEIGHT with ScaleDibRegion and writes PNG, or PPM for a .ppm name.
#include "module/imaging/DibScale.h"
#include "tools/scaledib/PictureFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns the exit status for a bad command line, so main can end with it directly. Failures in
// reading, creating or writing a picture end with 1 instead.
int Usage() {
    std::fprintf(stderr,
                 "usage: scaledib IN OUT WIDTH HEIGHT [--region X,Y,W,H] [--repeat N]\n"
                 "  scales the region (default: the whole picture) of IN to WIDTH x HEIGHT;\n"
                 "  IN is PNG, BMP or PPM; OUT is written as PPM if it ends in .ppm, else PNG\n");
    return 2;
}

// A decimal integer in min ... max, the whole text.
bool ParseInt(const char* text, long min, long max, int& value) {
    if (!text || !*text) return false;
    // strtol reports overflow through errno but never clears it, so a stale value from an earlier
    // call would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Text left at end means the number was not the whole argument: "12x" stops at the x, and "x"
    // stops at once. The range is tested on the long, before the cast could cut it down.
    if (errno || *end || v < min || v > max) return false;
    value = int(v);
    return true;
}

// Entries are stored as they are parsed, so a failure can leave region partly overwritten; main
// exits in that case.
bool ParseRegion(const char* text, int region[4]) {
    std::string rest = text;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = rest.find(',');
        // The first three fields need a comma after them and the fourth must have none: "1,2,3"
        // fails at i = 2, "1,2,3,4,5" at i = 3.
        if ((i < 3) != (comma != std::string::npos)) return false;
        const std::string part = rest.substr(0, comma);
        // X and Y may be 0, W and H start at 1. An empty field, as in "1,,3,4", is refused by
        // ParseInt.
        if (!ParseInt(part.c_str(), i < 2 ? 0 : 1, PICTURE_FILE_MAX_SIDE, region[i])) return false;
        rest = i < 3 ? rest.substr(comma + 1) : "";
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Usage();
    const std::string in = argv[1], out = argv[2];
    int width = 0, height = 0, repeat = 1;
    if (!ParseInt(argv[3], 1, PICTURE_FILE_MAX_SIDE, width) ||
        !ParseInt(argv[4], 1, PICTURE_FILE_MAX_SIDE, height)) {
        std::fprintf(stderr, "scaledib: WIDTH and HEIGHT must be whole numbers from 1 to %d\n",
                     PICTURE_FILE_MAX_SIDE);
        return 2;
    }
    int region[4] = {0, 0, 0, 0};
    bool haveRegion = false;
    for (int i = 5; i < argc; ++i) {
        // An option given last without its value fails this test and ends in Usage. When an option
        // is repeated, the last value wins.
        if (!std::strcmp(argv[i], "--region") && i + 1 < argc) {
            if (!ParseRegion(argv[++i], region)) {
                std::fprintf(stderr, "scaledib: --region wants X,Y,W,H with W and H above 0\n");
                return 2;
            }
            haveRegion = true;
        } else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) {
            if (!ParseInt(argv[++i], 1, 1000000, repeat)) {
                std::fprintf(stderr, "scaledib: --repeat wants a count from 1 to 1000000\n");
                return 2;
            }
        } else {
            return Usage();
        }
    }

    CDibBuffer source;
    std::string error;
    if (!ReadPictureFile(in, source, error)) {
        std::fprintf(stderr, "scaledib: %s\n", error.c_str());
        return 1;
    }
    // The default size is known only once the picture is read; X and Y are still 0. A given region
    // may touch the edge: in a picture 100 wide, X 10 with W 90 passes and W 91 does not.
    if (!haveRegion) {
        region[2] = source.m_nWidth;
        region[3] = source.m_nHeight;
    } else if (int64_t{region[0]} + region[2] > source.m_nWidth ||
               int64_t{region[1]} + region[3] > source.m_nHeight) {
        std::fprintf(stderr, "scaledib: region %d,%d,%d,%d lies outside the %dx%d picture\n",
                     region[0], region[1], region[2], region[3], source.m_nWidth, source.m_nHeight);
        return 2;
    }
    CDibBuffer destination;
    if (!destination.Create(width, height, 24)) {
        std::fprintf(stderr, "scaledib: cannot make a %dx%d picture\n", width, height);
        return 1;
    }
    // Each pass scales from the unchanged source, so repeats do not compound, and the file is
    // written once afterwards.
    for (int i = 0; i < repeat; ++i)
        ScaleDibRegion(destination, source, region[0], region[1], region[2], region[3]);
    if (!WritePictureFile(out, destination, error)) {
        std::fprintf(stderr, "scaledib: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
