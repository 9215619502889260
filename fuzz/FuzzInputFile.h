// For readers that open files by path: the fuzz input goes to one temporary
// file per process, named with the extension that picks the reader.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The file's path, or an empty string when it cannot be written.
inline std::string WriteFuzzInputFile(const char* name, const char* extension, const uint8_t* data,
                                      size_t size) {
    const std::string path =
        std::string("/tmp/qvlt-fuzz-") + name + "-" + std::to_string(getpid()) + extension;
    // The one file of the process goes with it (regression runs would leave one each).
    static const struct Remover {
        std::string path;
        ~Remover() { std::remove(path.c_str()); }
    } remover{path};
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return std::string();
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written ? path : std::string();
}
