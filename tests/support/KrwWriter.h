// Builds KRW raw camera files: the 148-byte big-endian header, a JPEG preview
// and a parameter directory of any entries, with every offset and count open
// to override so that broken files can be made as easily as good ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvlt::test {

struct KrwEntry {
    uint16_t tag;
    std::vector<uint8_t> data;
    std::optional<uint16_t> declaredSize; // size field when it should lie about the data
};

class KrwWriter {
public:
    // Header fields (offsets 0 … 63), written as given, padded or cut to their width.
    std::string magic = "VELDRIAN";
    std::string kind = "CCD-RAW ";
    std::string major = "02";
    std::string minor = "01";
    std::string camera = "KC000100";
    std::string model = "Test camera";
    std::array<uint8_t, 2> extra1{0x12, 0x34};
    std::array<uint8_t, 2> extra2{0x56, 0x78};
    // The numbers of offsets 64 … 144 that are not positions.
    std::array<uint32_t, 5> params{1, 2, 3, 4, 5};
    uint32_t directoryExtra = 0xd1d1d1d1;
    uint32_t sensorExtra = 0x5e5e5e5e;
    std::array<uint32_t, 10> extension{}; // written even for minor version "00"

    std::vector<uint8_t> preview; // placed right after the header
    std::vector<KrwEntry> entries;
    std::vector<uint8_t> sensor{0, 0, 0, 0}; // after the directory

    // Overrides of what Build computes.
    std::optional<uint32_t> previewOffset;
    std::optional<uint32_t> previewLength;
    std::optional<uint32_t> directoryOffset;
    std::optional<uint16_t> entryCount;
    uint16_t countHighHalf = 0; // the two bytes before the 16-bit count

    KrwWriter& Version(const std::string& majorDigits, const std::string& minorDigits);
    // Big-endian 16-bit or 32-bit numbers as one entry's data.
    KrwWriter& Add16(uint16_t tag, const std::vector<uint16_t>& values);
    KrwWriter& Add32(uint16_t tag, const std::vector<uint32_t>& values);
    KrwWriter& AddBytes(uint16_t tag, std::vector<uint8_t> data);
    // An entry whose size field says `size` and that carries that many bytes.
    KrwWriter& AddSized(uint16_t tag, uint16_t size);
    KrwWriter& Layout(uint32_t code) { return Add32(0x130, {code}); }
    KrwWriter& PictureSize(uint16_t baseHeight, uint16_t width) {
        return Add16(0x111, {baseHeight, width});
    }

    std::vector<uint8_t> Build() const;
    // Writes Build() to path; false when the file cannot be written.
    bool WriteTo(const std::string& path) const;
};

// A small baseline JPEG of a colour gradient (libturbojpeg).
std::vector<uint8_t> MakeTestJpeg(int width, int height);

} // namespace qvlt::test
