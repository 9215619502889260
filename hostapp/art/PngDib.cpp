// Build-time converter from the PNG renders of the vector artwork to the
// device-independent bitmaps the controls load.
//
//   qvlt_pngdib bmp OUT.bmp IN.png [IN.png ...]
//       a 24-bit BMP file; several inputs are stacked top to bottom into one
//       strip (they must share their width)
//   qvlt_pngdib cpp OUT.cpp NAME=IN.png[,IN.png ...] ...
//       a C++ source holding each bitmap as a packed DIB (header, then rows)
//       that registers them as RT_BITMAP resources of the library it is
//       linked into when that library loads
//
// Transparent pixels are laid over the matte colour (QVLT_ART_MATTE, default
// white); the artwork is meant to be opaque.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgr; // top-down, 3 bytes a pixel, no padding
};

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "qvlt_pngdib: %s\n", what.c_str());
    std::exit(1);
}

Picture ReadPng(const std::string& path, const uint8_t matte[3]) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) Fail(path + ": " + image.message);
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384)
        Fail(path + ": unexpected size");
    std::vector<uint8_t> rgba(size_t(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        Fail(path + ": " + image.message);
    Picture p;
    p.width = image.width;
    p.height = image.height;
    p.bgr.resize(size_t(p.width) * p.height * 3);
    for (size_t i = 0, n = size_t(p.width) * p.height; i < n; ++i) {
        const uint8_t* s = &rgba[i * 4];
        unsigned a = s[3];
        for (int c = 0; c < 3; ++c) {
            unsigned v = (s[c] * a + matte[c] * (255 - a) + 127) / 255;
            p.bgr[i * 3 + (2 - c)] = uint8_t(v);
        }
    }
    return p;
}

Picture Stack(const std::vector<std::string>& inputs, const uint8_t matte[3]) {
    Picture strip;
    for (const std::string& in : inputs) {
        Picture p = ReadPng(in, matte);
        if (strip.width == 0) strip.width = p.width;
        if (p.width != strip.width) Fail(in + ": width differs from the strip's");
        strip.height += p.height;
        strip.bgr.insert(strip.bgr.end(), p.bgr.begin(), p.bgr.end());
    }
    return strip;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xffff);
    Put16(v, x >> 16);
}

// BITMAPINFOHEADER and bottom-up rows padded to four bytes.
std::vector<uint8_t> PackedDib(const Picture& p) {
    uint32_t stride = (p.width * 3 + 3) & ~3u;
    std::vector<uint8_t> v;
    Put32(v, 40);
    Put32(v, p.width);
    Put32(v, p.height);
    Put16(v, 1);
    Put16(v, 24);
    Put32(v, 0); // BI_RGB
    Put32(v, stride * p.height);
    Put32(v, 3780); // 96 dpi
    Put32(v, 3780);
    Put32(v, 0);
    Put32(v, 0);
    for (uint32_t y = p.height; y-- > 0;) {
        const uint8_t* row = &p.bgr[size_t(y) * p.width * 3];
        v.insert(v.end(), row, row + size_t(p.width) * 3);
        v.resize(v.size() + (stride - p.width * 3), 0);
    }
    return v;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) Fail(path + ": cannot write");
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(list.substr(start, comma - start));
    parts.push_back(list.substr(start));
    return parts;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        Fail("usage: qvlt_pngdib bmp OUT.bmp IN.png... | cpp OUT.cpp NAME=IN.png[,IN.png]...");
    uint8_t matte[3] = {255, 255, 255};
    if (const char* m = std::getenv("QVLT_ART_MATTE")) {
        unsigned long rgb = std::strtoul(m, nullptr, 16);
        matte[0] = uint8_t(rgb >> 16), matte[1] = uint8_t(rgb >> 8), matte[2] = uint8_t(rgb);
    }
    std::string mode = argv[1], out = argv[2];
    if (mode == "bmp") {
        std::vector<uint8_t> dib = PackedDib(Stack({argv + 3, argv + argc}, matte));
        std::vector<uint8_t> file;
        Put16(file, 0x4D42); // "BM"
        Put32(file, uint32_t(14 + dib.size()));
        Put32(file, 0);
        Put32(file, 14 + 40);
        file.insert(file.end(), dib.begin(), dib.end());
        WriteFile(out, file);
        return 0;
    }
    if (mode != "cpp") Fail("unknown mode " + mode);
    std::string src = "// Made at build time from the vector artwork; do not edit.\n"
                      "#include <windows.h>\n\nnamespace {\n\n";
    std::vector<std::string> names;
    for (int i = 3; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) Fail("expected NAME=IN.png: " + arg);
        std::vector<uint8_t> dib = PackedDib(Stack(Split(arg.substr(eq + 1)), matte));
        src += "alignas(4) const unsigned char kBitmap" + std::to_string(names.size()) + "[] = {";
        for (size_t b = 0; b < dib.size(); ++b)
            src += (b % 24 ? "" : "\n    ") + std::to_string(dib[b]) + ",";
        src += "\n};\n\n";
        names.push_back(arg.substr(0, eq));
    }
    src += "struct Entry {\n    const char* name;\n    const unsigned char* data;\n"
           "    DWORD size;\n};\n\nconst Entry kBitmaps[] = {\n";
    for (size_t n = 0; n < names.size(); ++n)
        src += "    {\"" + names[n] + "\", kBitmap" + std::to_string(n) + ", sizeof kBitmap" +
               std::to_string(n) + "},\n";
    src += "};\n\n"
           "// Joins the resources of this library as soon as it is loaded.\n"
           "const bool kRegistered = [] {\n"
           "    HMODULE self = QvltModuleFromAddress(kBitmaps);\n"
           "    for (const Entry& e : kBitmaps)\n"
           "        QvltRegisterResource(self, RT_BITMAP, e.name, e.data, e.size);\n"
           "    return true;\n"
           "}();\n\n} // namespace\n";
    std::vector<uint8_t> bytes(src.begin(), src.end());
    WriteFile(out, bytes);
    return 0;
}
