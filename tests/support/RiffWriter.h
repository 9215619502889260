// RIFF fixtures for tests: a real file (made by ffmpeg) is parsed into a tree
// of chunks, changed, and written out again with every size recomputed, so
// the maker's chunks can be put into a movie that still plays.
//
//   RiffChunk avi = ParseRiff(ReadFileBytes(path));
//   RiffChunk* video = FindStreamList(avi, "vids");
//   video->children.push_back(DataChunk("strd", head + block));
//   WriteFileBytes(out, WriteRiff(avi));
//
// Broken structures: sizeField writes any size instead of the real one, and
// pad = false leaves out the pad byte after odd-sized data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/TiffBuilder.h"

namespace qvlt::test {

struct RiffChunk {
    std::string code;     // four characters
    std::string listType; // of a "RIFF" or "LIST" chunk
    Bytes data;           // of any other chunk
    std::vector<RiffChunk> children;
    int64_t sizeField = -1; // written instead of the real size when set
    bool pad = true;        // a pad byte after odd-sized data

    bool IsList() const { return code == "RIFF" || code == "LIST"; }
    // The nth child with the code (for lists: the nth list of the type).
    RiffChunk* Child(std::string_view code, int nth = 0);
    RiffChunk* List(std::string_view type, int nth = 0);
};

RiffChunk DataChunk(std::string code, Bytes data);
RiffChunk ListChunk(std::string type, std::vector<RiffChunk> children = {});

// The first chunk of a file and everything in it; throws std::runtime_error
// for bytes that are not a RIFF file.
RiffChunk ParseRiff(const Bytes& file);
Bytes WriteRiff(const RiffChunk& chunk);

// The "strl" list of the first stream whose header has the type ("vids",
// "auds") inside the "hdrl" list, or null.
RiffChunk* FindStreamList(RiffChunk& riff, std::string_view type);

// The maker's chunks in an AVI file's video stream list.
struct AviMakerBlock {
    std::string head = "AVIF";                                   // first four bytes of "strd"
    std::string streamName = {"VELDRIAN AVI STREAM 0100\0", 25}; // "strn" data
    bool withName = true;                                        // write "strn" at all
    bool zeroScale = false; // dwScale of the video header set to 0
    size_t junkBefore = 0;  // an odd-sized "JUNK" chunk before "strd"
};

// The AVI with "strd" (the head, four zero bytes, the block) and "strn" added
// at the end of its video stream list. Offset of the block in the new file
// in *pBlockOffset.
Bytes AddAviMakerBlock(const Bytes& avi, const Bytes& block, const AviMakerBlock& options = {},
                       uint32_t* pBlockOffset = nullptr);

// An MPEG program stream with the maker's 40-byte head ("VELDRIANFXMV" and
// zeros) at offset 48 and the 1960-byte directory block (padded with zeros)
// at 88, carried in a private stream packet after the first pack header.
Bytes AddMpegMakerBlock(const Bytes& mpeg, const Bytes& block,
                        std::string_view tag = "VELDRIANFXMV");

Bytes ReadFileBytes(const std::string& path);

} // namespace qvlt::test
