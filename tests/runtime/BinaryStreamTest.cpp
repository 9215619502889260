/*
 * Exercises CBinaryFileStream against real files in a temporary folder: typed values and strings,
 * open modes, end detection, whole-file loading and handle ownership. The tests go round the
 * stream on one side, preparing files with WriteFile or inspecting them with Contents, so that a
 * mistake shared by its reading and writing halves would still show. Where a file is written and
 * then read, the writing stream lives in an inner block and is gone before the path is opened
 * again.
 */
#include "module/runtime/BinaryStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own per test, removed afterwards.
class ABinaryFileStream : public testing::Test {
protected:
    qvlt::test::TempDir m_dir{"stream"};

    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    std::string WriteFile(const char* name, const std::string& bytes) const {
        // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller gets the path.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }
    static std::string Contents(const std::string& path) {
        // A file that cannot be opened gives an empty string here, the same as an empty file, so
        // callers compare against expected bytes or a size.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ABinaryFileStream, writesValuesLittleEndianAndReadsThemBack) {
    const std::string path = PathOf("values.bin");
    {
        CBinaryFileStream out;
        ASSERT_TRUE(out.Open(path, 4));
        EXPECT_TRUE(out.WriteByte(0x01));
        EXPECT_TRUE(out.WriteWord(0x0302));
        EXPECT_TRUE(out.WriteDword(0x07060504));
        EXPECT_TRUE(out.WriteLong(-2));
        EXPECT_TRUE(out.WriteInt(0x0b0a0908));
        EXPECT_TRUE(out.WriteString("abc"));
        EXPECT_TRUE(out.WriteShortString("de"));
        // 1 + 2 + 4 + 4 + 4 bytes of numbers, then 4 + 3 for the string with its 32-bit length and
        // 2 + 2 for the one with a 16-bit length, make 26.
        EXPECT_EQ(26u, out.Tell());
        EXPECT_EQ(26u, out.GetSize());
    }
    // The explicit length keeps the embedded zeros. The literal is split before \"abc\" and \"de\"
    // because those letters are hex digits and would be swallowed by the escape in front of them.
    EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\x07\xfe\xff\xff\xff\x08\x09\x0a\x0b"
                          "\x03\x00\x00\x00"
                          "abc\x02\x00"
                          "de",
                          26),
              Contents(path));

    CBinaryFileStream in;
    ASSERT_TRUE(in.OpenRead(path));
    EXPECT_EQ(0x01, in.ReadByte());
    EXPECT_EQ(0x0302, in.ReadWord());
    EXPECT_EQ(0x07060504u, in.ReadDword());
    EXPECT_EQ(-2, in.ReadLong());
    EXPECT_EQ(0x0b0a0908, in.ReadInt());
    EXPECT_EQ("abc", in.ReadString());
    EXPECT_EQ("de", in.ReadShortString());
    // Origin 0 counts from the start of the file, so the word at offset 1 is the bytes 02 03
    // again.
    EXPECT_TRUE(in.Seek(1, 0));
    EXPECT_EQ(1u, in.Tell());
    EXPECT_EQ(0x0302, in.ReadWord());
}

TEST_F(ABinaryFileStream, writesTheLow16BitsOfALongShortStringsLength) {
    const std::string path = PathOf("short.bin");
    const std::string text(70000, 'x');
    {
        CBinaryFileStream out;
        ASSERT_TRUE(out.Open(path, 3));
        EXPECT_TRUE(out.WriteShortString(text));
    }
    const std::string bytes = Contents(path);
    // 70000 - 65536 = 4464. The body is cut to the same count as the prefix, so the two still
    // agree and whatever follows in a file stays readable.
    ASSERT_EQ(2u + 4464u, bytes.size());
    // The casts stop a byte of 0x80 or more from being sign-extended before the two halves are
    // joined.
    EXPECT_EQ(4464, uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
}

TEST_F(ABinaryFileStream, readsNothingForAStringLongerThanTheFile) {
    // A length of almost 4 GiB followed by three bytes; nothing that large is allocated.
    const std::string path = WriteFile("huge.bin", std::string("\xf0\xff\xff\xff"
                                                               "abc\x09\x00xy",
                                                               11));
    CBinaryFileStream in;
    ASSERT_TRUE(in.OpenRead(path));
    EXPECT_EQ("", in.ReadString());
    // Offset 7 holds the 16-bit length 9 with only the two bytes \"xy\" behind it.
    ASSERT_TRUE(in.Seek(7, 0));
    EXPECT_EQ("", in.ReadShortString());
    // A value that cannot be read whole reads as 0.
    ASSERT_TRUE(in.Seek(10, 0));
    // Only \"y\" is left at offset 10. The failed read consumes it, yet a read that got one byte
    // does not count as the end; the next one, which gets none, does.
    EXPECT_EQ(0u, in.ReadDword());
    EXPECT_EQ(0, in.IsAtEnd());
    EXPECT_EQ(0, in.ReadByte());
    EXPECT_EQ(1, in.IsAtEnd());
}

TEST_F(ABinaryFileStream, refusesAnUnknownModeButKeepsThePath) {
    const std::string path = WriteFile("kept.bin", "abc");
    CBinaryFileStream s;
    EXPECT_FALSE(s.Open(path, 5));
    EXPECT_EQ(path, s.GetPath());
    EXPECT_EQ(INVALID_HANDLE_VALUE, s.GetHandle());
    // Reopen takes only a mode and uses the path remembered from the refused Open, which is why
    // that path has to survive the failure.
    EXPECT_TRUE(s.Reopen(0));
    EXPECT_EQ(3u, s.GetSize());
}

TEST_F(ABinaryFileStream, cannotReopenWithoutAPath) {
    CBinaryFileStream s;
    EXPECT_FALSE(s.Reopen(0));
}

// What one open mode is expected to allow, on a missing file and on an existing one.
struct ModeCase {
    int mode;
    bool opensMissing;
    bool reads;
    bool writes;
    uint64_t sizeOfExisting; // the existing 3-byte file after opening
};

class ABinaryFileStreamMode : public ABinaryFileStream,
                              public testing::WithParamInterface<ModeCase> {};

TEST_P(ABinaryFileStreamMode, grantsTheAccessOfItsMode) {
    const ModeCase& c = GetParam();
    {
        // A block of its own, so that a file created by modes 3 and 4 is closed again before the
        // second half starts.
        CBinaryFileStream s;
        EXPECT_EQ(c.opensMissing, s.Open(PathOf("missing.bin"), c.mode));
    }
    const std::string path = WriteFile("existing.bin", "abc");
    CBinaryFileStream s;
    ASSERT_TRUE(s.Open(path, c.mode));
    EXPECT_EQ(c.sizeOfExisting, s.GetSize());
    char byte = 0;
    // A read yields nothing either because the mode forbids it or because opening emptied the
    // file, as in mode 4. The refused access returns 0 bytes and does not throw.
    EXPECT_EQ(c.reads && c.sizeOfExisting ? 1u : 0u, s.Read(&byte, 1));
    EXPECT_EQ(c.writes ? 1u : 0u, s.Write("z", 1));
}

// Modes 0 to 2 need an existing file and keep its 3 bytes; 3 and 4 create a missing file and cut
// an existing one to 0.
INSTANTIATE_TEST_SUITE_P(Modes, ABinaryFileStreamMode,
                         testing::Values(ModeCase{0, false, true, false, 3},
                                         ModeCase{1, false, false, true, 3},
                                         ModeCase{2, false, true, true, 3},
                                         ModeCase{3, true, false, true, 0},
                                         ModeCase{4, true, true, true, 0}));

TEST_F(ABinaryFileStream, isAtEndUntilANonEmptyFileOpensAndAfterAnEmptyRead) {
    CBinaryFileStream s;
    EXPECT_EQ(1, s.IsAtEnd());
    ASSERT_TRUE(s.OpenRead(WriteFile("two.bin", "ab")));
    EXPECT_EQ(0, s.IsAtEnd());
    char buffer[4];
    // Asking for 4 bytes of a 2-byte file is a short read, not the end. Loops that test IsAtEnd
    // therefore go round once more and must cope with a read of 0 bytes.
    EXPECT_EQ(2u, s.Read(buffer, 4));
    EXPECT_EQ(0, s.IsAtEnd());
    EXPECT_EQ(0u, s.Read(buffer, 4));
    EXPECT_EQ(1, s.IsAtEnd());

    CBinaryFileStream empty;
    ASSERT_TRUE(empty.OpenRead(WriteFile("empty.bin", "")));
    EXPECT_EQ(1, empty.IsAtEnd());
}

TEST_F(ABinaryFileStream, loadsAWholeFileAndKeepsItUntilFreed) {
    // Starts with a zero byte and ends with 0xff, so a load that treated the content as text would
    // be noticed; the length 10 is given because of that zero.
    const std::string bytes("\x00\x01payload\xff", 10);
    CBinaryFileStream s;
    ASSERT_TRUE(s.LoadFile(WriteFile("whole.bin", bytes)));
    ASSERT_NE(nullptr, s.GetBuffer());
    EXPECT_EQ(10u, s.GetSize());
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(s.GetBuffer()), 10));
    // Loading leaves the file open; the handle and the buffer are both released by CloseAndFree.
    EXPECT_NE(INVALID_HANDLE_VALUE, s.GetHandle());
    s.CloseAndFree();
    EXPECT_EQ(nullptr, s.GetBuffer());
    EXPECT_EQ(0u, s.GetSize());
    EXPECT_EQ(INVALID_HANDLE_VALUE, s.GetHandle());
}

TEST_F(ABinaryFileStream, loadsAnEmptyFileAndFailsOnAMissingOne) {
    CBinaryFileStream s;
    // An empty file is a success of size 0, so the return value, not the size, tells it from a
    // missing file.
    EXPECT_TRUE(s.LoadFile(WriteFile("empty.bin", "")));
    EXPECT_EQ(0u, s.GetSize());
    CBinaryFileStream missing;
    EXPECT_FALSE(missing.LoadFile(PathOf("missing.bin")));
    EXPECT_EQ(nullptr, missing.GetBuffer());
    EXPECT_EQ(INVALID_HANDLE_VALUE, missing.GetHandle());
}

TEST_F(ABinaryFileStream, closesTheOldHandleWhenOpenedAgain) {
    const std::string path = WriteFile("again.bin", "abcd");
    CBinaryFileStream s;
    ASSERT_TRUE(s.OpenRead(path));
    // Has to be copied before the second Open, which replaces the stream's handle.
    HANDLE first = s.GetHandle();
    ASSERT_TRUE(s.Open(path, 2));
    EXPECT_EQ(4u, s.GetSize());
    // The first handle is no longer open (unless its slot was reused).
    if (first != s.GetHandle()) {
        // CloseHandle fails on a handle that is already closed. If the new file had been given the
        // same value, this call would close the stream's own handle, hence the condition.
        EXPECT_FALSE(CloseHandle(first));
    }
    EXPECT_EQ(1, s.Close());
    EXPECT_EQ(INVALID_HANDLE_VALUE, s.GetHandle());
}

} // namespace
