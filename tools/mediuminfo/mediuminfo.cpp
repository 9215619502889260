// mediuminfo [--json] [--thumbnail OUT.png | --picture OUT.png] FILE...
// Prints the medium information record of each file (folders are walked);
// a file that cannot be read is reported on stderr and the others go on.
// Exit status: 0 all read, 1 some could not be read, 2 bad usage.
#include "module/readers/MediumReader.h"
#include "module/runtime/DibBuffer.h"
#include "tools/scaledib/PictureFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

const char* const kTypeNames[] = {"jpeg", "tiff", "krw", "bmp", "avi", "mov",
                                  "mpeg", "asf",  "wmv", "wav", "wma", "mp3"};

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string ShotTime(const SYSTEMTIME& t) {
    if (t.wYear == 0 && t.wMonth == 0 && t.wDay == 0 && t.wHour == 0 && t.wMinute == 0 &&
        t.wSecond == 0)
        return "";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return buffer;
}

// The orientation the file's reader reports; 1 when it cannot say.
int Orientation(const std::string& path, int type) {
    try {
        std::unique_ptr<CMediumReader> reader(g_MediumTypeTable[type].pfnCreate());
        return reader ? reader->GetOrientation(path) : 1;
    } catch (int) {
        return 1;
    }
}

void Collect(const std::string& arg, std::vector<std::string>& files) {
    std::error_code error;
    if (std::filesystem::is_directory(arg, error)) {
        std::vector<std::string> found;
        for (auto it = std::filesystem::recursive_directory_iterator(arg, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error) && it->path().filename().string()[0] != '.')
                found.push_back(it->path().string());
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    } else {
        files.push_back(arg);
    }
}

bool SavePicture(const std::string& path, int type, bool thumbnail, const std::string& out) {
    try {
        std::unique_ptr<CMediumReader> reader(g_MediumTypeTable[type].pfnCreate());
        CDibBuffer picture;
        if (thumbnail)
            reader->LoadThumbnail(path, picture);
        else
            reader->LoadPicture(path, picture);
        if (picture.m_pPixels == nullptr) {
            std::fprintf(stderr, "mediuminfo: %s: no %s to save\n", path.c_str(),
                         thumbnail ? "thumbnail" : "picture");
            return false;
        }
        std::string error;
        if (!WritePictureFile(out, picture, error)) {
            std::fprintf(stderr, "mediuminfo: %s: %s\n", out.c_str(), error.c_str());
            return false;
        }
        return true;
    } catch (int code) {
        std::fprintf(stderr, "mediuminfo: %s: cannot load the %s (reader code %d)\n", path.c_str(),
                     thumbnail ? "thumbnail" : "picture", code);
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    bool json = false;
    std::string thumbnailOut, pictureOut;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if ((arg == "--thumbnail" || arg == "--picture") && i + 1 < argc) {
            (arg == "--thumbnail" ? thumbnailOut : pictureOut) = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "mediuminfo: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            Collect(arg, files);
        }
    }
    if (files.empty() || (!thumbnailOut.empty() + !pictureOut.empty() > 0 && files.size() != 1)) {
        std::fprintf(stderr, "usage: mediuminfo [--json] [--thumbnail OUT.png | --picture "
                             "OUT.png] FILE...\n(a picture is saved for one FILE only)\n");
        return 2;
    }
    int failures = 0;
    if (json) std::printf("[\n");
    for (size_t n = 0; n < files.size(); ++n) {
        const std::string& path = files[n];
        MediumInfo info{};
        const int type = GetMediumType(path);
        const int result = GetMediumInfo(path, info);
        if (result != 0) {
            ++failures;
            std::fprintf(stderr, "mediuminfo: %s: %s\n", path.c_str(),
                         type < 0 ? "not a medium type this program knows"
                                  : "the file could not be read");
        }
        const int orientation = result == 0 ? Orientation(path, type) : 1;
        const std::string shot = ShotTime(info.stShotTime);
        const char* typeName = type >= 0 ? kTypeNames[type] : "unknown";
        if (json) {
            std::printf("  {\"path\": %s, \"result\": %d, \"type\": %s, \"orientation\": %d, "
                        "\"nWidth\": %d, \"nHeight\": %d, \"nBitsPerPixel\": %d, \"nQuality\": %d, "
                        "\"bThumbnail\": %d, \"bAdobeRgb\": %d, \"nFrameRate\": %d, "
                        "\"nAudioChannels\": %d, \"nAudioBits\": %d, \"nSampleRate100\": %d, "
                        "\"nDuration\": %d, \"stShotTime\": %s}%s\n",
                        JsonString(path).c_str(), result, JsonString(typeName).c_str(), orientation,
                        info.nWidth, info.nHeight, info.nBitsPerPixel, info.nQuality,
                        info.bThumbnail, info.bAdobeRgb, info.nFrameRate, info.nAudioChannels,
                        info.nAudioBits, info.nSampleRate100, info.nDuration,
                        shot.empty() ? "null" : JsonString(shot).c_str(),
                        n + 1 < files.size() ? "," : "");
        } else if (result == 0) {
            std::printf("%s\n  type %s, %d x %d, %d bits per pixel, quality %d, orientation %d\n"
                        "  thumbnail %d, Adobe RGB %d, shot %s\n",
                        path.c_str(), typeName, info.nWidth, info.nHeight, info.nBitsPerPixel,
                        info.nQuality, orientation, info.bThumbnail, info.bAdobeRgb,
                        shot.empty() ? "unknown" : shot.c_str());
            if (info.nFrameRate || info.nAudioChannels || info.nDuration)
                std::printf("  %d frames/s, %d channels of %d bits at %d00 Hz, %d.%02d s\n",
                            info.nFrameRate, info.nAudioChannels, info.nAudioBits,
                            info.nSampleRate100, info.nDuration / 100,
                            info.nDuration < 0 ? 0 : info.nDuration % 100);
        }
        if (result == 0 && (!thumbnailOut.empty() || !pictureOut.empty()) &&
            !SavePicture(path, type, !thumbnailOut.empty(),
                         thumbnailOut.empty() ? pictureOut : thumbnailOut))
            ++failures;
    }
    if (json) std::printf("]\n");
    return failures ? 1 : 0;
}
