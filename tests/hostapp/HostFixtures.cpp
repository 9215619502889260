/*
 * Gives the host test suites a private folder tree and helpers that make, tag and decode picture
 * files. The tree is set up while this file's statics are initialized, so the environment already
 * points into it when the first test starts. Test pictures are plain RGB arrays that libturbojpeg
 * turns into files and back, while Exiv2 handles tags and thumbnails in files already on disk.
 * Apart from the root folder and a counter for folder names, the helpers share no state.
 */
#include "HostFixtures.h"

#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <sys/time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>

namespace qvlt::test {

const std::string& HostTestRoot() {
    // Made before any host singleton, so removed after them at exit.
    static const TempDir folder("host");
    // The initializer runs once, on the first call, so the folders are made and the environment is
    // changed a single time; later calls only return the string.
    static const std::string root = [] {
        const std::string pattern = folder.Root().string();
        for (const char* var :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            std::string dir = pattern + "/" + var;
            mkdir(dir.c_str(), 0700);
            // The last argument 1 replaces a value inherited from the session; with 0 the user's
            // own folder would stay in use.
            setenv(var, dir.c_str(), 1);
        }
        std::string home = pattern + "/home";
        mkdir(home.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        return pattern;
    }();
    return root;
}

namespace {
// Set the environment before any test (and any host singleton) runs.
const std::string& g_root = HostTestRoot();
} // namespace

std::string MakeTempFolder(const std::string& name) {
    static int counter = 0;
    // The counter is shared by all names, so two calls with "proc" give, say, "proc-1" and
    // "proc-2" and tests never meet in one folder.
    std::string dir = HostTestRoot() + "/" + name + "-" + std::to_string(++counter);
    mkdir(dir.c_str(), 0700);
    return dir;
}

Picture QuadrantPicture(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd size the right and bottom halves take the extra pixel: at width 33,
            // columns 0 to 15 are left and 16 to 32 are right.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            Rgb c = !bottom ? (right ? Rgb{0, 200, 0} : Rgb{220, 0, 0})
                            : (right ? Rgb{0, 0, 210} : Rgb{255, 255, 255});
            p.pixels[static_cast<size_t>(y) * width + x] = c;
        }
    return p;
}

Picture NoisePicture(int width, int height, unsigned seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(static_cast<size_t>(width) * height);
    // The xorshift steps below never leave a state of 0, which would make every pixel black.
    // Adding 1 starts seed 0 at state 1 instead; equal seeds give equal pictures.
    uint32_t x = seed * 2654435761u + 1;
    for (Rgb& c : p.pixels) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8),
                static_cast<uint8_t>(x >> 16)};
    }
    return p;
}

bool WriteJpeg(const std::string& path, const Picture& pic) {
    tjhandle h = tjInitCompress();
    if (!h) return false;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Pitch 0 means rows follow each other without padding, which fits the three-byte Rgb array.
    // As out is null, the library allocates the buffer; it does not belong to the handle, so it
    // outlives tjDestroy and needs tjFree.
    int rc = tjCompress2(h, reinterpret_cast<const unsigned char*>(pic.pixels.data()), pic.width, 0,
                         pic.height, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
    tjDestroy(h);
    if (rc != 0) return false;
    WriteBytes(path, std::string(reinterpret_cast<char*>(out), size));
    tjFree(out);
    return true;
}

bool ReadJpeg(const std::string& path, Picture& pic) {
    std::string data = ReadBytes(path);
    tjhandle h = tjInitDecompress();
    if (!h) return false;
    int w = 0, hgt = 0, sub = 0, cs = 0;
    auto* src = reinterpret_cast<unsigned char*>(data.data());
    // The header is read first because the pixel array must have its full size before decoding. An
    // empty or missing file fails here and leaves pic untouched.
    bool ok = tjDecompressHeader3(h, src, data.size(), &w, &hgt, &sub, &cs) == 0;
    if (ok) {
        pic.width = w;
        pic.height = hgt;
        pic.pixels.resize(static_cast<size_t>(w) * hgt);
        ok = tjDecompress2(h, src, data.size(), reinterpret_cast<unsigned char*>(pic.pixels.data()),
                           w, 0, hgt, TJPF_RGB, 0) == 0;
    }
    tjDestroy(h);
    return ok;
}

bool SetExifTag(const std::string& path, const std::string& key, const std::string& value) {
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        // Orientation is stored as a 16-bit number. A value that is no number makes std::stoi
        // throw, which ends in false like an Exiv2 error.
        if (key == "Exif.Image.Orientation")
            exif[key] = static_cast<uint16_t>(std::stoi(value));
        else
            exif[key] = value;
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool SetExifThumbnail(const std::string& path, const Picture& thumb) {
    // WriteJpeg writes only to a path, so the thumbnail is encoded into a neighbour file that is
    // removed again before the photo is opened.
    const std::string tmp = path + ".thumb.jpg";
    if (!WriteJpeg(tmp, thumb)) return false;
    const std::string bytes = ReadBytes(tmp);
    unlink(tmp.c_str());
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifThumb(image->exifData())
            .setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                              static_cast<long>(bytes.size()));
        image->writeMetadata();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool GetExifThumbnail(const std::string& path, Picture& thumb) {
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::DataBuf buf = Exiv2::ExifThumbC(image->exifData()).copy();
        // A photo without a thumbnail yields an empty buffer, which is reported as false before a
        // temporary file is made.
        if (buf.size_ <= 0) return false;
        const std::string tmp = path + ".thumb.jpg";
        WriteBytes(tmp, std::string(reinterpret_cast<const char*>(buf.pData_),
                                    static_cast<size_t>(buf.size_)));
        const bool ok = ReadJpeg(tmp, thumb);
        unlink(tmp.c_str());
        return ok;
    } catch (const std::exception&) {
        return false;
    }
}

bool HaveExiftool() {
    return system("exiftool -ver >/dev/null 2>&1") == 0;
}

std::string Exiftool(const std::string& args) {
    // The arguments go to the shell as they are, so a caller can append a pipe but must quote
    // special characters itself. A failed run gives whatever was printed, often an empty string.
    std::string cmd = "exiftool " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::string();
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    // Trailing line ends are cut so that a single value compares directly with a literal.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::string KrwWithPreview(const std::string& jpeg) {
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    std::string krw = "VELDRIANCCD-RAW 0200CAMERA01";
    // The text takes 28 bytes and zeros fill up to 84. The big-endian offset then lies at 84 and
    // the length at 88, and zeros run on to 148, where the preview begins.
    krw.resize(84, '\0');
    krw += be32(148) + be32(static_cast<uint32_t>(jpeg.size()));
    krw.resize(148, '\0');
    return krw + jpeg;
}

std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so callers cannot tell it from an
    // empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void SetMtime(const std::string& path, long long seconds) {
    // The first entry is the access time and the second the modification time; both get the same
    // whole second.
    timeval tv[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    utimes(path.c_str(), tv);
}

} // namespace qvlt::test
