// Small generated photos for the catalogue benchmarks: one 320 x 240 JPEG
// and an Exif segment carrying a shooting date to splice in after its SOI.
#pragma once

#include <string>
#include <turbojpeg.h>
#include <vector>

namespace qvlt::bench {

// APP1 Exif: TIFF header, IFD0 with one entry (ExifIFD pointer), Exif IFD
// with DateTimeOriginal. Offsets are from the TIFF header.
inline std::string ExifSegment(const std::string& date19) {
    std::string t = "II*";
    t += '\0';
    auto u16 = [&](unsigned v) {
        t += static_cast<char>(v & 0xFF);
        t += static_cast<char>(v >> 8);
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(8);
    u16(1);      // IFD0: 1 entry
    u16(0x8769); // ExifIFD pointer, LONG, at 26
    u16(4);
    u32(1);
    u32(26);
    u32(0);
    u16(1);      // Exif IFD: 1 entry
    u16(0x9003); // DateTimeOriginal, ASCII[20], at 44
    u16(2);
    u32(20);
    u32(44);
    u32(0);
    t += date19;
    t += '\0';
    std::string seg = "\xFF\xE1";
    const unsigned len = static_cast<unsigned>(2 + 6 + t.size());
    seg += static_cast<char>(len >> 8);
    seg += static_cast<char>(len & 0xFF);
    seg += std::string("Exif\0\0", 6);
    return seg + t;
}

inline std::string BaseJpeg() {
    const int w = 320, h = 240;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
    std::string jpeg(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return jpeg;
}

// The JPEG with the date (Exif form "YYYY:MM:DD HH:MM:SS") in an APP1.
inline std::string DatedJpeg(const std::string& jpeg, const std::string& date19) {
    return jpeg.substr(0, 2) + ExifSegment(date19) + jpeg.substr(2);
}

} // namespace qvlt::bench
