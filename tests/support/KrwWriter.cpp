/*
 * Encodes a described camera file into one byte vector: the fixed header, then preview, directory
 * and sensor bytes, back to back. The Add calls append entries in call order and return the writer
 * for chaining; Build later turns the collected state into bytes without changing it, so it can be
 * called again after further edits. Overrides replace the numbers written, while the blocks stay
 * where they would have been. WriteTo saves what Build returns, and MakeTestJpeg stands apart as a
 * source of preview bytes.
 */
#include "tests/support/KrwWriter.h"

#include <turbojpeg.h>

#include <algorithm>
#include <fstream>

namespace qvlt::test {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, uint16_t(v >> 16));
    Put16(out, uint16_t(v));
}

// Writes exactly width bytes, so later header offsets hold whatever the text's length. Short text
// is filled with zeros; text that fills its field has no terminating zero.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

} // namespace

KrwWriter& KrwWriter::Version(const std::string& majorDigits, const std::string& minorDigits) {
    major = majorDigits;
    minor = minorDigits;
    return *this;
}

KrwWriter& KrwWriter::Add16(uint16_t tag, const std::vector<uint16_t>& values) {
    std::vector<uint8_t> data;
    for (uint16_t v : values)
        Put16(data, v);
    return AddBytes(tag, std::move(data));
}

KrwWriter& KrwWriter::Add32(uint16_t tag, const std::vector<uint32_t>& values) {
    std::vector<uint8_t> data;
    for (uint32_t v : values)
        Put32(data, v);
    return AddBytes(tag, std::move(data));
}

KrwWriter& KrwWriter::AddBytes(uint16_t tag, std::vector<uint8_t> data) {
    entries.push_back({tag, std::move(data), std::nullopt});
    return *this;
}

// The filler is i * 7 modulo 256 (byte 36 is 252, byte 37 is 3), so neighbouring bytes differ and
// misplaced data shows up.
KrwWriter& KrwWriter::AddSized(uint16_t tag, uint16_t size) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    entries.push_back({tag, std::move(data), size});
    return *this;
}

std::vector<uint8_t> KrwWriter::Build() const {
    constexpr uint32_t kHeaderBytes = 148;
    const uint32_t previewAt = kHeaderBytes;
    // With a preview of 1000 bytes the directory starts at 148 + 1000 = 1148.
    const uint32_t directoryAt = previewAt + uint32_t(preview.size());

    std::vector<uint8_t> directory;
    Put16(directory, countHighHalf);
    Put16(directory, entryCount.value_or(uint16_t(entries.size())));
    for (const KrwEntry& entry : entries) {
        Put16(directory, entry.tag);                                                // tag
        // The size counts bytes, not numbers: Add32 with two values gives 8. The data goes out
        // whole whatever size is declared, and no padding follows, so a reader trusting a false
        // size lands off the next entry.
        Put16(directory, entry.declaredSize.value_or(uint16_t(entry.data.size()))); // size
        directory.insert(directory.end(), entry.data.begin(), entry.data.end());
    }
    // The directory is encoded before the header because its length decides this offset, which the
    // header holds.
    const uint32_t sensorAt = directoryAt + uint32_t(directory.size());

    std::vector<uint8_t> out;
    PutText(out, magic, 8);                              // 0: magic
    PutText(out, kind, 8);                               // 8: kind
    PutText(out, major, 2);                              // 16: major version digits
    PutText(out, minor, 2);                              // 18: minor version digits
    PutText(out, camera, 8);                             // 20: camera identifier
    PutText(out, model, 32);                             // 28: model name
    out.insert(out.end(), extra1.begin(), extra1.end()); // 60
    out.insert(out.end(), extra2.begin(), extra2.end()); // 62
    for (uint32_t p : params)                            // 64 … 80
        Put32(out, p);
    Put32(out, previewOffset.value_or(previewAt));                // 84
    Put32(out, previewLength.value_or(uint32_t(preview.size()))); // 88
    Put32(out, directoryOffset.value_or(directoryAt));            // 92
    Put32(out, directoryExtra);                                   // 96
    Put32(out, sensorAt);                                         // 100
    Put32(out, sensorExtra);                                      // 104
    for (uint32_t e : extension)                                  // 108 … 144
        Put32(out, e);
    out.insert(out.end(), preview.begin(), preview.end());
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), sensor.begin(), sensor.end());
    return out;
}

bool KrwWriter::WriteTo(const std::string& path) const {
    std::vector<uint8_t> bytes = Build();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open already puts the stream in a failed state and write leaves it so; one test at
    // the end covers both.
    return bool(file);
}

// Red rises from left to right and green from top to bottom; a width of 3 gives red 0, 127, 255.
// The max keeps a one-pixel side from dividing by zero. The result is empty when the compressor
// fails.
std::vector<uint8_t> MakeTestJpeg(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = 0x80;
        }
    }
    std::vector<uint8_t> jpeg;
    tjhandle handle = tjInitCompress();
    if (!handle) return jpeg;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means tightly packed rows. Because out starts as null, the library allocates
    // the buffer, which is why tjFree must release it after the copy.
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90,
                    0) == 0)
        jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

} // namespace qvlt::test
