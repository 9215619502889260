// mediuminfo [--json] [--thumbnail OUT.png | --picture OUT.png|OUT.bmp] FILE|FOLDER...
// Prints the medium information record GetMediumInfo gives for each file (a
// folder is walked recursively for files of a known medium type), as text or
// as one JSON array. With --thumbnail or --picture, one input file, the
// reader's thumbnail or whole picture is written as PNG, or as a 24-bit BMP
// when the name ends in .bmp.
#include "module/readers/table/MediumTypeTable.h"
#include "module/readerstream/ReaderStatus.h"
#include "module/runtime/DibBuffer.h"
#include "tools/scaledib/PictureFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns the exit status 2 so that main can end with it directly; --help prints the same text but
// exits with 0.
int Usage() {
    std::fprintf(stderr,
                 "usage: mediuminfo [--json] FILE|FOLDER...\n"
                 "       mediuminfo --thumbnail OUT.png FILE\n"
                 "       mediuminfo --picture OUT.png|OUT.bmp FILE\n"
                 "  prints the medium information of each file (folders are walked);\n"
                 "  --thumbnail / --picture write the embedded thumbnail / whole picture as PNG\n"
                 "  (a 24-bit BMP when the name ends in .bmp)\n");
    return 2;
}

// Gives the text in quotes, with the characters JSON forbids inside a string escaped. Bytes from
// 0x80 up pass unchanged, so the output is valid UTF-8 only if the path is.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: as a signed char a byte from 0x80 up would be negative and fall
    // into the branch for codes below 0x20.
    for (const unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// A time whose bytes are all zero stands for no shot time. One field that is not zero is enough to
// count as a time, even one ShotTimeText does not print.
bool HasShotTime(const SYSTEMTIME& t) {
    static const SYSTEMTIME kZero{};
    return std::memcmp(&t, &kZero, sizeof t) != 0;
}

std::string ShotTimeText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

// What one GetMediumInfo call gave for a path. The printed measurements come from info when result
// is 0; otherwise detail tells ReportFailure the reason.
struct Result {
    std::string path;
    int result;
    MediumInfo info;
    MediumInfoDetail detail;
};

// The order of the tests matters: without a type no reader was tried, then a thrown code is
// reported, and what remains is a reader that could not be created. Messages go to standard error,
// so they do not mix with the JSON on standard output.
void ReportFailure(const Result& r) {
    if (r.detail.nType < 0)
        std::fprintf(stderr, "mediuminfo: %s: no reader for this file name\n", r.path.c_str());
    else if (r.detail.bThrown)
        std::fprintf(stderr, "mediuminfo: %s: reader failed with %d (%s)\n", r.path.c_str(),
                     r.detail.nThrown, DescribeReaderCode(r.detail.nThrown));
    else
        std::fprintf(stderr, "mediuminfo: %s: no reader could be created\n", r.path.c_str());
}

void PrintText(const Result& r) {
    const MediumInfo& i = r.info;
    std::printf("%s\n", r.path.c_str());
    std::printf("  type %d, %d x %d, %d bits per pixel, quality %d\n", r.detail.nType, i.nWidth,
                i.nHeight, i.nBitsPerPixel, i.nQuality);
    std::printf("  thumbnail %d, Adobe RGB %d, orientation %d\n", i.bThumbnail, i.bAdobeRgb,
                r.detail.nOrientation);
    std::printf("  frame rate %d, audio %d channels %d bits %d x 100 Hz, duration %d\n",
                i.nFrameRate, i.nAudioChannels, i.nAudioBits, i.nSampleRate100, i.nDuration);
    // The temporary string from ShotTimeText lives until the whole printf statement ends, so its
    // c_str pointer is still valid while printing.
    std::printf("  shot %s\n",
                HasShotTime(i.stShotTime) ? ShotTimeText(i.stShotTime).c_str() : "-");
}

// Writes one flat object. The comma goes in front of every object but the first, so main need not
// know which file is the last.
void PrintJson(const Result& r, bool first) {
    const MediumInfo& i = r.info;
    const bool ok = r.result == 0;
    std::printf("%s\n  {\"path\": %s, \"result\": %d, \"type\": %d", first ? "" : ",",
                JsonString(r.path).c_str(), r.result, r.detail.nType);
    // A failed file still gets an object with path, result and type, but the measurement keys are
    // left out, so a reader of the JSON must look at result first.
    if (ok) {
        std::printf(
            ", \"nWidth\": %d, \"nHeight\": %d, \"nBitsPerPixel\": %d, \"nQuality\": %d"
            ", \"bThumbnail\": %d, \"bAdobeRgb\": %d, \"nFrameRate\": %d, \"nAudioChannels\": %d"
            ", \"nAudioBits\": %d, \"nSampleRate100\": %d, \"nDuration\": %d",
            i.nWidth, i.nHeight, i.nBitsPerPixel, i.nQuality, i.bThumbnail, i.bAdobeRgb,
            i.nFrameRate, i.nAudioChannels, i.nAudioBits, i.nSampleRate100, i.nDuration);
        if (HasShotTime(i.stShotTime))
            std::printf(", \"stShotTime\": \"%s\"", ShotTimeText(i.stShotTime).c_str());
        else
            std::printf(", \"stShotTime\": null");
        std::printf(", \"orientation\": %d", r.detail.nOrientation);
    } else {
        // Present just when a reader threw, so the key itself tells this failure from a missing
        // reader.
        if (r.detail.bThrown) std::printf(", \"thrown\": %d", r.detail.nThrown);
        std::printf(", \"orientation\": null");
    }
    std::printf("}");
}

// Files of the arguments; a folder gives its files of a known medium type, in
// name order. False when an argument does not exist or a folder cannot be read.
bool CollectFiles(const std::vector<std::string>& args, std::vector<std::string>& files) {
    bool ok = true;
    for (const std::string& arg : args) {
        // The error_code overloads report problems through ec instead of throwing, so one bad
        // argument does not end the program.
        std::error_code ec;
        if (!fs::exists(arg, ec)) {
            std::fprintf(stderr, "mediuminfo: %s: no such file or folder\n", arg.c_str());
            ok = false;
            continue;
        }
        // A file named directly is taken whatever its type, so an unknown one is reported later;
        // in a folder such files are passed over in silence.
        if (!fs::is_directory(arg, ec)) {
            files.push_back(arg);
            continue;
        }
        std::vector<std::string> found;
        // Subfolders without read permission are skipped and do not count as errors.
        fs::recursive_directory_iterator it(arg, fs::directory_options::skip_permission_denied, ec),
            end;
        for (; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && GetMediumType(it->path().string()) >= 0)
                found.push_back(it->path().string());
        }
        // An error ends the walk of this folder, but the files found up to then are still used.
        if (ec) {
            std::fprintf(stderr, "mediuminfo: %s: %s\n", arg.c_str(), ec.message().c_str());
            ok = false;
        }
        // The walk has no defined order, so sorting makes the output repeatable. It is done for
        // one argument at a time, which keeps the arguments in the order given.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return ok;
}

// Writes the reader's thumbnail or picture of `path` to `out`.
int WriteImage(const std::string& path, const std::string& out, bool thumbnail) {
    // The type is also the index into g_MediumTypeTable below, so a negative one has to stop here.
    const int type = GetMediumType(path);
    if (type < 0) {
        std::fprintf(stderr, "mediuminfo: %s: no reader for this file name\n", path.c_str());
        return 1;
    }
    CDibBuffer picture;
    // Readers report failure by throwing an int. Leaving the block destroys the reader before the
    // handler prints, and picture is declared outside because it is needed afterwards.
    try {
        std::unique_ptr<CMediumReader> pReader(g_MediumTypeTable[type].pfnCreate());
        if (thumbnail)
            pReader->LoadThumbnail(path, picture);
        else
            pReader->LoadPicture(path, picture);
    } catch (int code) {
        std::fprintf(stderr, "mediuminfo: %s: reader failed with %d (%s)\n", path.c_str(), code,
                     DescribeReaderCode(code));
        return 1;
    }
    // A reader can return without throwing and still leave no pixels; WritePictureFile accepts
    // 24-bit pictures alone.
    if (picture.m_pPixels == nullptr || picture.m_nBitsPerPixel != 24) {
        std::fprintf(stderr, "mediuminfo: %s: the reader gave no %s\n", path.c_str(),
                     thumbnail ? "thumbnail" : "picture");
        return 1;
    }
    std::string error;
    if (!WritePictureFile(out, picture, error)) {
        std::fprintf(stderr, "mediuminfo: %s: %s\n", out.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

// Exits with 0 when everything worked, 1 when an argument or file failed and 2 for wrong usage.
// Either one image is written or the information of the collected files is printed.
int main(int argc, char** argv) {
    bool json = false;
    const char* imageOut = nullptr;
    bool thumbnail = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--thumbnail" || arg == "--picture") {
            // One image option is allowed, and it needs a name after it, which ++i below takes so
            // that it is not read as an input.
            if (imageOut != nullptr || i + 1 >= argc) return Usage();
            thumbnail = arg == "--thumbnail";
            imageOut = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (arg == "--") {
            // Everything after -- is an input, which lets names that begin with a dash be given.
            args.insert(args.end(), argv + i + 1, argv + argc);
            // Without this the loop would go on and add the same names again.
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage();
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) return Usage();
    if (imageOut != nullptr) {
        if (args.size() != 1 || json) return Usage();
        return WriteImage(args[0], imageOut, thumbnail);
    }

    std::vector<std::string> files;
    bool allOk = CollectFiles(args, files);
    if (json) std::printf("[");
    bool first = true;
    for (const std::string& path : files) {
        // A new record for each file keeps values of the previous one from showing up in the next.
        Result r{path, 0, {}, {}};
        r.result = GetMediumInfo(path, r.info, &r.detail);
        // A failure affects the exit status but does not stop the loop.
        if (r.result != 0) {
            allOk = false;
            ReportFailure(r);
        }
        if (json) {
            PrintJson(r, first);
            first = false;
        } else if (r.result == 0) {
            PrintText(r);
        }
    }
    // With no files the output is [] on one line, still a valid array; otherwise the bracket goes
    // on a line of its own.
    if (json) std::printf("%s]\n", first ? "" : "\n");
    return allOk ? 0 : 1;
}
