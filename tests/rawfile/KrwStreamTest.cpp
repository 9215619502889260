/*
 * Runs one sequence of seeks and reads over a memory stream and a file stream holding the same 16
 * bytes, so that both must give the same positions, counts and errors. A further test covers a
 * file stream that was never attached.
 */
#include "module/rawfile/KrwStream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// The array has a 17th byte, the NUL, which is why the length 16 is passed explicitly.
const char kBytes[] = "0123456789abcdef"; // 16 bytes

// Both streams over the same 16 bytes behave alike.
std::unique_ptr<CKrwStream> MakeStream(bool file) {
    if (!file) return std::make_unique<CKrwMemoryStream>(kBytes, 16);
    static const qvlt::test::TempDir dir("krwstream");
    std::string path = dir.Path("bytes.KRW");
    // The temporary ofstream is closed at the end of this statement, so the bytes are on file
    // before Attach opens it.
    std::ofstream(path, std::ios::binary).write(kBytes, 16);
    auto stream = std::make_unique<CKrwFileStream>();
    KrwOpenMode mode{GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     OPEN_EXISTING, FILE_ATTRIBUTE_READONLY};
    EXPECT_EQ(0, stream->Attach(path.c_str(), mode));
    return stream;
}

class KrwStreams : public testing::TestWithParam<bool> {};

TEST_P(KrwStreams, seekFromEachOriginAndReadShortAtTheEnd) {
    auto stream = MakeStream(GetParam());
    EXPECT_EQ(16, stream->GetSize());
    char buffer[32] = {};
    EXPECT_EQ(10, stream->SeekTo(10, 0));
    EXPECT_EQ(4, stream->ReadBytes(buffer, 4));
    EXPECT_EQ("abcd", std::string(buffer, 4));
    EXPECT_EQ(14, stream->GetPosition());
    // Origin 1 counts from the current position, 14 - 2 = 12; origin 2 counts from the end, 16 - 3
    // = 13.
    EXPECT_EQ(12, stream->SeekTo(-2, 1));
    EXPECT_EQ(13, stream->SeekTo(-3, 2));
    // From 13 only three of the 32 bytes asked for are left; a short read returns its count, not
    // an error.
    EXPECT_EQ(3, stream->ReadBytes(buffer, 32));
    EXPECT_EQ("def", std::string(buffer, 3));
    EXPECT_EQ(0, stream->ReadBytes(buffer, 4));
    EXPECT_EQ(100,
              stream->SeekTo(100, 0)); // past the end is a position, reading there gives nothing
    EXPECT_EQ(0, stream->ReadBytes(buffer, 4));
    EXPECT_EQ(-1, stream->SeekTo(-1, 0));
    EXPECT_EQ(-1, stream->ReadBytes(nullptr, 4));
    EXPECT_EQ(-1, stream->SetSize(4));
    EXPECT_EQ(0, stream->Detach());
}

INSTANTIATE_TEST_SUITE_P(Kinds, KrwStreams, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "file" : "memory");
                         });

TEST(KrwFileStream, failsToAttachAMissingFileAndAnswersMinusOneDetached) {
    CKrwFileStream stream;
    KrwOpenMode mode{GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY};
    EXPECT_EQ(-1, stream.Attach("/nonexistent/dir/file.KRW", mode));
    EXPECT_EQ(-1, stream.Attach(nullptr, mode));
    char buffer[4];
    // After a failed Attach the stream stays detached, and each call answers -1.
    EXPECT_EQ(-1, stream.ReadBytes(buffer, 4));
    EXPECT_EQ(-1, stream.SeekTo(0, 0));
    EXPECT_EQ(-1, stream.GetSize());
}

} // namespace
