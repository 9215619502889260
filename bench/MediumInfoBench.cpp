// Reading a camera JPEG's facts through GetMediumInfo beside a metadata
// library's open + readMetadata of the same file plus the reference codec's
// decode of the Exif thumbnail, which is the work our reader does on open.
#include "module/readers/table/MediumTypeTable.h"
#include "tests/support/JpegBuilder.h"
#include "tests/support/TiffBuilder.h"

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qvlt::test;

namespace {

// Drops an APP0 segment that directly follows the two-byte start marker; other input comes back
// unchanged. The big-endian length at offset 4 counts its own two bytes but not the marker, so the
// segment ends at 4 + length: with length 16, offsets 2 to 19 go. Needs at least four bytes, and
// six when APP0 is present.
Bytes WithoutApp0(Bytes jpeg) {
    if (jpeg[2] == 0xff && jpeg[3] == 0xe0)
        jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 4 + (jpeg[4] << 8 | jpeg[5]));
    return jpeg;
}

// The same options go to the planes and to the encoder, so the plane sizes match the sampling that
// is written. Seeds give the picture and its thumbnail different content.
Bytes Encoded(int width, int height, unsigned seed) {
    JpegEncodeOptions options;
    options.quality = 85;
    return WithoutApp0(EncodeJpeg(MakeTestPlanes(width, height, 3, options, seed), options));
}

// A temp folder of this process, removed when the process ends.
class CTempFolder {
public:
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // folders.
    CTempFolder()
        : m_path(std::filesystem::temp_directory_path() /
                 ("qvlt_bench_mediuminfo_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_path);
    }
    ~CTempFolder() {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A 1920x1080 camera file with Orientation, DateTimeOriginal and a 160x120
// 4:2:0 JPEG thumbnail in IFD1, written once per process into a temp folder.
const std::string& CameraFile() {
    // Declared before path because the lambda writes into it; both are built on the first call
    // only.
    static const CTempFolder folder;
    static const std::string path = [] {
        TiffBuilder tiff;
        tiff.Ifd0().Ascii(0x010F, "Maker").Short(0x0112, {1});
        tiff.Ifd0()
            .Sub(0x8769)
            .Undefined(0x9000, {'0', '2', '2', '0'})
            .Ascii(0x9003, "2005:07:14 18:30:05");
        // Next() moves on to IFD1, where Exif keeps the thumbnail.
        tiff.Ifd0().Next().Short(0x0103, {6}).JpegThumbnail(Encoded(160, 120, 7));
        Bytes file = Encoded(1920, 1080, 42);
        const Bytes app1 = BuildExifApp1(tiff.Build());
        // Offset 2 is just behind the start marker, so with APP0 gone the Exif segment comes first
        // in the file.
        file.insert(file.begin() + 2, app1.begin(), app1.end());
        const std::string name = (folder.Path() / "camera.jpg").string();
        WriteFileBytes(name, file);
        return name;
    }();
    return path;
}

void OwnMediumInfo(benchmark::State& state) {
    // Fetched ahead of the loop, so encoding and writing the file are not timed.
    const std::string& path = CameraFile();
    for (auto _ : state) {
        MediumInfo info{};
        // A result without a thumbnail counts as a failure, since the peer is charged for decoding
        // one too.
        if (GetMediumInfo(path, info) != 0 || !info.bThumbnail) state.SkipWithError("read");
        benchmark::DoNotOptimize(info);
    }
}

void PeerMetadataAndThumbnail(benchmark::State& state) {
    const std::string& path = CameraFile();
    // Decoder and pixel buffer outlive the passes, so their set-up is not charged to each one; the
    // file is opened anew every time.
    tjhandle decoder = tjInitDecompress();
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifThumbC thumb(image->exifData());
        Exiv2::DataBuf bytes = thumb.copy();
        int width = 0, height = 0, subsamp = 0, colorspace = 0;
        if (bytes.size_ == 0 ||
            tjDecompressHeader3(decoder, bytes.pData_, static_cast<unsigned long>(bytes.size_),
                                &width, &height, &subsamp, &colorspace) != 0) {
            state.SkipWithError("thumbnail");
            break;
        }
        pixels.resize(static_cast<size_t>(width) * height * 3);
        // Pitch 0 means tightly packed rows, matching the buffer: 160 x 3 = 480 bytes a row,
        // 57,600 for 120 rows.
        if (tjDecompress2(decoder, bytes.pData_, static_cast<unsigned long>(bytes.size_),
                          pixels.data(), width, 0, height, TJPF_BGR, 0) != 0)
            state.SkipWithError("decode");
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(image->pixelWidth());
    }
    tjDestroy(decoder);
}

BENCHMARK(OwnMediumInfo);
BENCHMARK(PeerMetadataAndThumbnail);

} // namespace

BENCHMARK_MAIN();
