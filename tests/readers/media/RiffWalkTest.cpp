// The search for the maker's directory block in the RIFF structure of an AVI
// file, on structures built in code.
#include "module/readers/media/AviReader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/RiffWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"

namespace {

using namespace qvlt::test;

// Built from the string's whole length, so NUL characters inside the text are kept.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Only the type, scale and rate are filled in, the rest stays zero. The frame or sample rate is
// rate / scale: 25 / 1 for the video, 44100 / 1 for the sound.
Bytes StreamHeader(const char* type, uint32_t scale, uint32_t rate) {
    Bytes header(56, 0);
    std::memcpy(header.data(), type, 4);
    for (int i = 0; i < 4; ++i) {
        // Both numbers are stored lowest byte first, whatever the host's order: 44100 is 0xAC44
        // and becomes 44 AC 00 00.
        header[20 + i] = uint8_t(scale >> (8 * i)); // dwScale
        header[24 + i] = uint8_t(rate >> (8 * i));  // dwRate
    }
    return header;
}

// The stream count has to agree with the number of "strl" lists in the file. A case that adds a
// list must also replace this header, or it would test the count instead.
Bytes MainHeader(uint32_t streams) {
    Bytes header(56, 0);
    for (int i = 0; i < 4; ++i)
        header[24 + i] = uint8_t(streams >> (8 * i)); // dwStreams
    return header;
}

// 36 bytes, an even size, so the default structure needs no pad after the block.
const Bytes kBlock = Text("II-a directory block of any content-");
// The length is given because a plain literal would end at the NUL: 24 characters and the NUL make
// 25. The nameCutShort case drops the NUL and is refused.
const std::string kName = {"VELDRIAN AVI STREAM 0100\0", 25};

// The block follows an 8-byte head, "AVIF" and four zero bytes. The walk must report the offset
// behind this head, since the test compares the bytes found there with the block alone.
RiffChunk BlockChunk(const Bytes& block = kBlock) {
    Bytes data = Text("AVIF");
    data.resize(8, 0);
    data.insert(data.end(), block.begin(), block.end());
    return DataChunk("strd", data);
}

// The order matters to the cases below: with the block, "strd" is child 2 and "strn" is child 3,
// the last one. They insert at index 2 to get in front of the block and pop the last child to
// remove the name.
RiffChunk VideoList(bool withBlock) {
    RiffChunk list = ListChunk(
        "strl", {DataChunk("strh", StreamHeader("vids", 1, 25)), DataChunk("strf", Bytes(40, 0))});
    if (withBlock) {
        list.children.push_back(BlockChunk());
        list.children.push_back(DataChunk("strn", Text(kName)));
    }
    return list;
}

// RIFF "AVI " { hdrl { avih, strl (video with the block), strl (sound) }, movi }
RiffChunk MakeAvi() {
    RiffChunk audio = ListChunk("strl", {DataChunk("strh", StreamHeader("auds", 1, 44100)),
                                         DataChunk("strf", Bytes(18, 0))});
    // Two streams are announced and two lists follow. The header is child 0, the video list child
    // 1 and the sound list child 2, the places that the cases use as indexes.
    RiffChunk hdrl = ListChunk("hdrl", {DataChunk("avih", MainHeader(2)), VideoList(true), audio});
    RiffChunk riff = ListChunk("AVI ", {hdrl, ListChunk("movi", {DataChunk("00dc", Bytes(5))})});
    // The outermost chunk is built like any other list and then given its own code.
    riff.code = "RIFF";
    return riff;
}

// This and the two helpers below return references into the tree, so a case can change it in
// place. Such a reference must not be used after the children vector that holds it has grown or
// shrunk. They also dereference without a check, so they must run before a case renames what they
// look for.
RiffChunk& Hdrl(RiffChunk& avi) {
    return *avi.List("hdrl");
}

RiffChunk& Video(RiffChunk& avi) {
    return *Hdrl(avi).List("strl");
}

RiffChunk& Strd(RiffChunk& avi) {
    return *Video(avi).Child("strd");
}

struct WalkCase {
    const char* name;
    // Changes the tree before it is written, for faults in the structure; null leaves it as
    // MakeAvi builds it.
    std::function<void(RiffChunk&)> change;
    std::function<void(Bytes&)> changeBytes; // after writing
    int thrown;                              // kFound: nothing is thrown
    // What the walk must find; given only where a case puts another block in the file.
    Bytes block = kBlock;
    // Set for moreStreamsThanLists: the header announces three streams and there are two lists.
    // The block in the first list is already reported when the third list turns out to be missing,
    // so the size is not 0 although the walk throws.
    bool blockStays = false; // found before the walk failed
};

class TheRiffWalk : public testing::TestWithParam<WalkCase> {
protected:
    // Must stay declared before m_path, whose initializer uses it.
    TempDir m_dir{"riff"};
    std::filesystem::path m_path = m_dir / (std::string(GetParam().name) + ".avi");
};

TEST_P(TheRiffWalk, findsTheBlockOnlyInAWellFormedMakerStructure) {
    const WalkCase& c = GetParam();
    RiffChunk avi = MakeAvi();
    if (c.change) c.change(avi);
    Bytes bytes = WriteRiff(avi);
    if (c.changeBytes) c.changeBytes(bytes);
    WriteFileBytes(m_path.string(), bytes);

    std::unique_ptr<CReaderFileStream> file(OpenReaderFile(m_path.string()));
    // Starting at -1 shows that the 0 expected after a failure was written by the walk and is not
    // just the value passed in.
    int offset = -1, size = -1;
    const int thrown = Thrown([&] { CAviReader::FindExifBlock(*file, offset, size); });
    EXPECT_EQ(c.thrown, thrown);
    if (c.thrown != kNothingThrown && !c.blockStays) {
        EXPECT_EQ(0, size);
        return;
    }
    // Both checks are fatal because they bound the comparison below: the size must match the block
    // and the range must lie inside the file.
    ASSERT_EQ(c.block.size(), size_t(size));
    ASSERT_LE(size_t(offset) + size_t(size), bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data() + offset, c.block.data(), size));
}

constexpr int kFound = kNothingThrown;
// 21 bytes, and with the 8-byte head 29, so the chunk needs a pad byte before the name that
// follows.
const Bytes kOddBlock = Text("II-an odd-sized block");

INSTANTIATE_TEST_SUITE_P(
    Structures, TheRiffWalk,
    testing::Values(
        WalkCase{"wellFormed", nullptr, nullptr, kFound},
        WalkCase{"oddBlockWithPad", [](RiffChunk& avi) { Strd(avi) = BlockChunk(kOddBlock); },
                 nullptr, kFound, kOddBlock},
        WalkCase{"oddChunkBeforeTheBlock",
                 [](RiffChunk& avi) {
                     auto& list = Video(avi).children;
                     // Goes between "strf" and "strd". Its 3 bytes take 4 in the file, and a walk
                     // that forgot the pad would look for the block one byte too early.
                     list.insert(list.begin() + 2, DataChunk("JUNK", Bytes(3)));
                 },
                 nullptr, kFound},
        WalkCase{"shortListOfTheWantedTypeIsPassedOver",
                 [](RiffChunk& avi) {
                     RiffChunk fake = ListChunk("hdrl");
                     // A list's type takes four bytes, so a size of 3 cannot hold it. With its pad
                     // the 3 becomes 4, and the next chunk, the real header list, is still found
                     // where it begins.
                     fake.sizeField = 3; // its "hdrl" is then not its own
                     avi.children.insert(avi.children.begin(), fake);
                 },
                 nullptr, kFound},
        WalkCase{"blockOfALaterVideoStream",
                 [](RiffChunk& avi) {
                     auto& list = Hdrl(avi).children;
                     // The first video list loses its block and a second one with the block
                     // follows it, so the walk must go on past a video stream that has none. With
                     // the sound that makes three streams.
                     list[1] = VideoList(false);
                     list.insert(list.begin() + 2, VideoList(true));
                     list[0] = DataChunk("avih", MainHeader(3));
                 },
                 nullptr, kFound},
        WalkCase{"notRiff", [](RiffChunk& avi) { avi.code = "RIFX"; }, nullptr, -5002},
        WalkCase{"riffOfAnotherType", [](RiffChunk& avi) { avi.listType = "WAVE"; }, nullptr,
                 -5002},
        WalkCase{"riffLargerThanTheFile", [](RiffChunk& avi) { avi.sizeField = 0x7ffffff0; },
                 nullptr, -5002},
        WalkCase{"cutShort", nullptr, [](Bytes& b) { b.resize(b.size() / 2); }, -5002},
        WalkCase{"noHeaderList", [](RiffChunk& avi) { Hdrl(avi).listType = "hdrx"; }, nullptr,
                 -5002},
        WalkCase{"noMainHeader", [](RiffChunk& avi) { Hdrl(avi).children[0].code = "avix"; },
                 nullptr, -5002},
        WalkCase{"shortMainHeader", [](RiffChunk& avi) { Hdrl(avi).children[0].data.resize(39); },
                 nullptr, -5002},
        WalkCase{"moreStreamsThanLists",
                 [](RiffChunk& avi) { Hdrl(avi).children[0] = DataChunk("avih", MainHeader(3)); },
                 nullptr, -5002, kBlock, true},
        WalkCase{"videoScaleZero",
                 [](RiffChunk& avi) {
                     // The block is still there, but the stream header comes before it and a zero
                     // scale stops the walk with its own code, -5001, and a size of 0.
                     Video(avi).children[0] = DataChunk("strh", StreamHeader("vids", 0, 25));
                 },
                 nullptr, -5001},
        WalkCase{"videoRateZero",
                 [](RiffChunk& avi) {
                     Video(avi).children[0] = DataChunk("strh", StreamHeader("vids", 1, 0));
                 },
                 nullptr, -5001},
        WalkCase{"scaleZeroBeforeALaterBlock",
                 [](RiffChunk& avi) {
                     auto& list = Hdrl(avi).children;
                     // The new list takes index 1, in front of the video list that carries the
                     // block. Its zero scale ends the walk before that good list is reached.
                     list.insert(list.begin() + 1, VideoList(false));
                     list[1].children[0] = DataChunk("strh", StreamHeader("vids", 0, 25));
                     list[0] = DataChunk("avih", MainHeader(3));
                 },
                 nullptr, -5001},
        WalkCase{"blockWithoutItsHead", [](RiffChunk& avi) { Strd(avi).data[3] = 'X'; }, nullptr,
                 -5002},
        WalkCase{"blockChunkShorterThanItsHead", [](RiffChunk& avi) { Strd(avi).data.resize(7); },
                 nullptr, -5002},
        WalkCase{"blockLargerThanItsList", [](RiffChunk& avi) { Strd(avi).sizeField = 4000; },
                 nullptr, -5002},
        WalkCase{"oddBlockWithoutPad",
                 [](RiffChunk& avi) {
                     Strd(avi) = BlockChunk(kOddBlock);
                     // The name now starts right after the 29 bytes, while the walk expects the
                     // next chunk after 30.
                     Strd(avi).pad = false;
                 },
                 nullptr, -5002},
        WalkCase{"padAtTheVeryEndOfAList",
                 [](RiffChunk& avi) {
                     // The first video list ends in odd-sized data; its pad is
                     // the list's last byte, and the walk stops there.
                     auto& list = Hdrl(avi).children;
                     list[1] = VideoList(false);
                     list[1].children.push_back(DataChunk("vprp", Bytes(5)));
                     // This list has a good block and the count of three is right, so only the pad
                     // at the end of the list before it can be the reason for the failure.
                     list.insert(list.begin() + 2, VideoList(true));
                     list[0] = DataChunk("avih", MainHeader(3));
                 },
                 nullptr, -5002},
        WalkCase{"nameOfAnotherStream",
                 [](RiffChunk& avi) {
                     *Video(avi).Child("strn") = DataChunk("strn", Text({"Video stream\0", 13}));
                 },
                 nullptr, -5002},
        WalkCase{"nameWithoutItsNul",
                 [](RiffChunk& avi) {
                     *Video(avi).Child("strn") =
                         DataChunk("strn", Text("VELDRIAN AVI STREAM 0100 and more"));
                 },
                 nullptr, -5002},
        WalkCase{"nameCutShort",
                 [](RiffChunk& avi) {
                     *Video(avi).Child("strn") =
                         DataChunk("strn", Text("VELDRIAN AVI STREAM 0100"));
                 },
                 nullptr, -5002},
        WalkCase{"noName", [](RiffChunk& avi) { Video(avi).children.pop_back(); }, nullptr, -5002}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

} // namespace
