// Fixtures of the host suites.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvlt::test {

// A fresh folder of its own for each test process; the XDG folders of the
// host point into it, so no test touches the user's settings or files.
const std::string& HostTestRoot();
// A new empty folder below HostTestRoot.
std::string MakeTempFolder(const std::string& name);

struct Rgb {
    uint8_t r, g, b;
};
// Pixels in rows, top first.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Four flat quadrants (red, green, blue, white from top left, clockwise), so
// a turn or a flip is visible after lossy coding.
Picture QuadrantPicture(int width, int height);

// Pseudo-random pixels: any lossy recoding of them shows.
Picture NoisePicture(int width, int height, unsigned seed);

// Writes a baseline JPEG (quality 95, 4:4:4) of the picture.
bool WriteJpeg(const std::string& path, const Picture& pic);
// Decodes a JPEG with libturbojpeg as it is stored (no orientation applied).
bool ReadJpeg(const std::string& path, Picture& pic);
// Sets Exif tags with exiv2: "Exif.Photo.DateTimeOriginal" = "2004:05:06 07:08:09" etc.
bool SetExifTag(const std::string& path, const std::string& key, const std::string& value);

// The Exif thumbnail of a JPEG, written from a picture or read back decoded.
bool SetExifThumbnail(const std::string& path, const Picture& thumb);
bool GetExifThumbnail(const std::string& path, Picture& thumb);

// Runs exiftool with the arguments and returns its standard output.
std::string Exiftool(const std::string& args);
bool HaveExiftool();

// A KRW raw file: its 148-byte header (magic, kind, version 02.00, preview
// offset 148 and length) followed by the JPEG preview.
std::string KrwWithPreview(const std::string& jpeg);

// The file's bytes.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& data);
void SetMtime(const std::string& path, long long seconds);

} // namespace qvlt::test
