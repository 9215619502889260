/*
 * Parses RIFF bytes into a tree of chunks, writes such a tree back, and uses both to splice a
 * block into an AVI file. Parsing and writing recurse through the lists, and sizes are worked out
 * afresh on writing, so added children need no other bookkeeping. Lookups return pointers into the
 * tree's vectors, which go stale when the vector holding the found chunk grows. The MPEG variant
 * needs no tree and works on fixed byte offsets. Malformed input is reported as
 * std::runtime_error.
 */
#include "tests/support/RiffWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qvlt::test {

namespace {

// Does no bounds check; ParseChunk first makes sure that 8 header bytes remain.
uint32_t Le32(const Bytes& b, size_t pos) {
    return uint32_t(b[pos]) | uint32_t(b[pos + 1]) << 8 | uint32_t(b[pos + 2]) << 16 |
           uint32_t(b[pos + 3]) << 24;
}

void PutLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void ParseChildren(const Bytes& file, size_t pos, size_t end, std::vector<RiffChunk>& out);

// Here end is the limit of the enclosing list, not of the file, so a child cannot reach past its
// parent. *pNext receives the end of the data before any pad byte; ParseChildren steps over that.
RiffChunk ParseChunk(const Bytes& file, size_t pos, size_t end, size_t* pNext) {
    if (end - pos < 8) throw std::runtime_error("chunk header past its parent");
    RiffChunk chunk;
    chunk.code.assign(reinterpret_cast<const char*>(&file[pos]), 4);
    uint32_t size = Le32(file, pos + 4);
    // Compared by subtraction, since pos + 8 + size could wrap where size_t has 32 bits; the check
    // above keeps the right side from going below zero.
    if (size > end - pos - 8) throw std::runtime_error("chunk " + chunk.code + " past its parent");
    size_t data = pos + 8;
    if (chunk.IsList()) {
        if (size < 4) throw std::runtime_error("list without a type");
        chunk.listType.assign(reinterpret_cast<const char*>(&file[data]), 4);
        // The list type counts towards the size, so children start 4 bytes in and a list of size 4
        // is empty.
        ParseChildren(file, data + 4, data + size, chunk.children);
    } else {
        chunk.data.assign(file.begin() + data, file.begin() + data + size);
    }
    *pNext = data + size;
    return chunk;
}

void ParseChildren(const Bytes& file, size_t pos, size_t end, std::vector<RiffChunk>& out) {
    while (true) {
        if (pos & 1) ++pos;
        // After the pad step pos can be end + 1, so it is compared first; end - pos would wrap to
        // a huge number. A tail shorter than a chunk header is dropped.
        if (pos >= end || end - pos < 8) return;
        size_t next = 0;
        out.push_back(ParseChunk(file, pos, end, &next));
        pos = next;
    }
}

// Each chunk is followed by its pad byte, so the next starts at an even offset.
void Write(const RiffChunk& chunk, Bytes& out) {
    // The body is collected first because its size is written ahead of it.
    Bytes body;
    if (chunk.IsList()) {
        body.insert(body.end(), chunk.listType.begin(), chunk.listType.end());
        for (const RiffChunk& child : chunk.children)
            Write(child, body);
    } else {
        body = chunk.data;
    }
    out.insert(out.end(), chunk.code.begin(), chunk.code.end());
    // A set sizeField changes this number alone; the body still goes out in full.
    PutLe32(out, chunk.sizeField >= 0 ? uint32_t(chunk.sizeField) : uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The pad of the last child belongs to the enclosing list's data.
    if ((body.size() & 1) && chunk.pad) out.push_back(0);
}

// Offset of the first byte of `needle` inside `hay`, or npos.
size_t Find(const Bytes& hay, const Bytes& needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? std::string::npos : size_t(it - hay.begin());
}

} // namespace

// nth counts matches from 0; the && makes it drop for matching children only.
RiffChunk* RiffChunk::Child(std::string_view wanted, int nth) {
    for (RiffChunk& child : children)
        if (child.code == wanted && nth-- == 0) return &child;
    return nullptr;
}

RiffChunk* RiffChunk::List(std::string_view type, int nth) {
    for (RiffChunk& child : children)
        if (child.code == "LIST" && child.listType == type && nth-- == 0) return &child;
    return nullptr;
}

RiffChunk DataChunk(std::string code, Bytes data) {
    RiffChunk chunk;
    chunk.code = std::move(code);
    chunk.data = std::move(data);
    return chunk;
}

RiffChunk ListChunk(std::string type, std::vector<RiffChunk> children) {
    RiffChunk chunk;
    chunk.code = "LIST";
    chunk.listType = std::move(type);
    chunk.children = std::move(children);
    return chunk;
}

// The 12 bytes are code, size and list type. Whatever follows the first chunk does not enter the
// tree, so WriteRiff will not reproduce it.
RiffChunk ParseRiff(const Bytes& file) {
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0)
        throw std::runtime_error("not a RIFF file");
    size_t next = 0;
    return ParseChunk(file, 0, file.size(), &next);
}

Bytes WriteRiff(const RiffChunk& chunk) {
    Bytes out;
    Write(chunk, out);
    return out;
}

RiffChunk* FindStreamList(RiffChunk& riff, std::string_view type) {
    RiffChunk* pHeaders = riff.List("hdrl");
    if (!pHeaders) return nullptr;
    // The condition both fetches the next "strl" and ends the loop, as List gives null after the
    // last one.
    for (int i = 0; RiffChunk* pStream = pHeaders->List("strl", i); ++i) {
        RiffChunk* pHeader = pStream->Child("strh");
        if (pHeader && pHeader->data.size() >= 4 &&
            std::string_view(reinterpret_cast<const char*>(pHeader->data.data()), 4) == type)
            return pStream;
    }
    return nullptr;
}

Bytes AddAviMakerBlock(const Bytes& avi, const Bytes& block, const AviMakerBlock& options,
                       uint32_t* pBlockOffset) {
    RiffChunk riff = ParseRiff(avi);
    RiffChunk* pVideo = FindStreamList(riff, "vids");
    if (!pVideo) throw std::runtime_error("no video stream");
    // In the stream header dwScale follows 20 bytes of other fields: type, handler, flags,
    // priority, language and initial frames.
    if (options.zeroScale) {
        Bytes& header = pVideo->Child("strh")->data;
        std::fill(header.begin() + 20, header.begin() + 24, 0);
    }
    // Growing this list's children leaves pVideo valid, because pVideo itself sits in the vector
    // of "hdrl".
    if (options.junkBefore)
        pVideo->children.push_back(DataChunk("JUNK", Bytes(options.junkBefore)));
    Bytes strd(options.head.begin(), options.head.end());
    // Sets the head to exactly 8 bytes: "AVIF" gains four zeros, and a longer head is cut.
    strd.resize(8, 0);
    strd.insert(strd.end(), block.begin(), block.end());
    pVideo->children.push_back(DataChunk("strd", strd));
    if (options.withName)
        pVideo->children.push_back(
            DataChunk("strn", Bytes(options.streamName.begin(), options.streamName.end())));
    Bytes out = WriteRiff(riff);
    if (pBlockOffset) {
        // The block follows "strd", its size and the 8-byte head.
        Bytes marker = {'s', 't', 'r', 'd'};
        // For a block of 100 bytes the size here is 108. Searching for code, size and head
        // together makes a chance match less likely than "strd" alone; 4 + 4 + 8 bytes give the 16
        // added below.
        PutLe32(marker, uint32_t(strd.size()));
        marker.insert(marker.end(), strd.begin(), strd.begin() + 8);
        *pBlockOffset = uint32_t(Find(out, marker) + 16);
    }
    return out;
}

Bytes AddMpegMakerBlock(const Bytes& mpeg, const Bytes& block, std::string_view tag) {
    // ISO 11172-1 / 13818-1 pack header: 12 bytes in MPEG-1, 14 plus
    // stuffing in MPEG-2.
    if (mpeg.size() < 14 || mpeg[0] != 0 || mpeg[1] != 0 || mpeg[2] != 1 || mpeg[3] != 0xBA)
        throw std::runtime_error("not an MPEG program stream");
    // The top bits 01 mark MPEG-2, whose byte 13 holds the number of stuffing bytes in its low
    // three bits. The size check above makes that byte readable.
    const size_t pack = (mpeg[4] & 0xC0) == 0x40 ? 14 + (mpeg[13] & 7) : 12;
    if (pack + 6 > 48) throw std::runtime_error("pack header too long");
    constexpr size_t kHead = 48, kBlock = 88, kEnd = 88 + 1960;
    if (block.size() > kEnd - kBlock) throw std::runtime_error("block above 1960 bytes");
    Bytes out(mpeg.begin(), mpeg.begin() + pack);
    // private_stream_2 packet: start code, 16-bit length, payload to kEnd.
    const size_t payload = kEnd - (pack + 6);
    out.insert(out.end(), {0, 0, 1, 0xBF, uint8_t(payload >> 8), uint8_t(payload)});
    // Fills the packet with zeros first, so the gaps around tag and block are zero and both copies
    // land in existing bytes.
    out.resize(kEnd, 0);
    std::copy(tag.begin(), tag.end(), out.begin() + kHead);
    std::copy(block.begin(), block.end(), out.begin() + kBlock);
    out.insert(out.end(), mpeg.begin() + pack, mpeg.end());
    return out;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace qvlt::test
