// Decoders of the photo formats the image processor opens, into plain
// blue-green-red pixels, and the Exif orientation transforms.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvlt::host {

// Rows top first, three bytes per pixel (blue, green, red), no padding.
struct BgrPicture {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<uint8_t> bytes;
};

// Pictures larger than this many pixels are refused before allocation.
constexpr long long kMaxPixels = 1ll << 27;

bool DecodeJpeg(const std::string& data, BgrPicture& out);
// Where DecodeJpegInto writes a picture of w x h pixels: the first of rows of
// `pitch` bytes (at least 3 w), or null to refuse it.
using JpegTarget = std::function<uint8_t*(int w, int h, int& pitch)>;
// The same pixels as DecodeJpeg, written where the target says.
bool DecodeJpegInto(const std::string& data, const JpegTarget& target);
bool DecodeBmp(const std::string& data, BgrPicture& out);
bool DecodeTiff(const std::string& path, BgrPicture& out);
// Encodes 4:2:0 at the given quality (for Exif thumbnails).
bool EncodeJpeg(const BgrPicture& pic, int quality, std::string& out);
// A 24-bit bottom-up BMP file of the picture.
std::string EncodeBmp(const BgrPicture& pic);

// The embedded JPEG preview of a KRW raw file; false when the data is not a
// KRW file or the preview lies outside it.
bool KrwPreview(const std::string& data, std::string& jpeg);
bool IsKrw(const std::string& data);

// Exif orientation codes 1..8. Orient gives the picture as it is to be seen
// for a stored picture with that code; an unknown code leaves it as it is.
BgrPicture Orient(const BgrPicture& stored, int nOrientation);
// The code whose transform is "first a, then b".
int ComposeOrientation(int a, int b);
// Width and height swap for codes 5 to 8.
bool SwapsAxes(int nOrientation);

} // namespace qvlt::host
