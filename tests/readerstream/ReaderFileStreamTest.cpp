/*
 * Checks a file stream's positions, short reads, sharing, writes and error codes against files
 * whose every byte is known. The fixture writes a computed pattern into a temporary folder and
 * reads files back through the standard library, so the stream is never judged by its own reads.
 * Streams opened for reading go through a buffer and those opened for reading and writing do not,
 * and both must show the same positions and refusals. A replacement for ReadFile passes calls on
 * to the platform library unless a test sets an offset at which reads fail. That offset is shared
 * by the whole program, so a test that sets it must put it back.
 */
#include "module/readerstream/ReaderFileStream.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A read that covers this file offset fails with ERROR_READ_FAULT; negative
// when no read fails. The stream calls ReadFile through the platform library,
// so this definition takes its place for this program.
std::atomic<long long> g_badOffset{-1};

} // namespace

// Defined outside the unnamed namespace and with C linkage, or it would not carry the name by
// which the library's function is looked up.
extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
    using Fn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    // RTLD_NEXT skips this definition and finds the library's own; a plain lookup could return
    // this function and recurse without end. The static keeps the result for later calls.
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "ReadFile"));
    const long long bad = g_badOffset.load();
    if (bad >= 0) {
        LONG high = 0;
        // Moving by 0 from the current position reads the file pointer without changing it. The
        // high half is needed to tell offsets beyond 4 GiB apart.
        const DWORD low = SetFilePointer(hFile, 0, &high, FILE_CURRENT);
        const long long from = (static_cast<long long>(high) << 32) | low;
        // The range is half open: a read of 100 from 19950 covers 19950 to 20049 and fails for a
        // bad offset of 20000, while one from 20001 passes.
        if (from <= bad && bad < from + nNumberOfBytesToRead) {
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
            SetLastError(ERROR_READ_FAULT);
            // The real function is not called, so the file pointer stays where it was, and the
            // count of 0 tells the caller that nothing arrived.
            return FALSE;
        }
    }
    return real(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
}

namespace {

namespace fs = std::filesystem;

constexpr int kNothing = qvlt::test::kNothingThrown;
using qvlt::test::Thrown;

class AReaderFileStream : public testing::Test {
protected:
    qvlt::test::TempDir m_dir{"reader"};

    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    // Byte i is i * 7 + i / 251, cut to eight bits. The second term keeps the pattern from
    // repeating every 256 bytes: byte 0 is 0, but byte 256 is 1792 + 1, which is cut to 1. A read
    // from the wrong place therefore shows up in the comparison.
    std::string MakeFile(const char* name, size_t size) const {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + i / 251);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(AReaderFileStream, throwsFileNotFoundForAMissingFile) {
    // The delete matters only if the open wrongly succeeds: the stream is then freed and the check
    // fails on the code.
    EXPECT_EQ(-6001, Thrown([&] { delete OpenReaderFile(PathOf("missing.jpg")); }));
}

TEST_F(AReaderFileStream, throwsAccessDeniedForAFileHeldWithoutReadSharing) {
    const std::string path = MakeFile("held.jpg", 10);
    // A share mode of 0 refuses every other open until the handle is closed. The second open below
    // succeeds, which shows that the sharing was the reason.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(-6004, Thrown([&] { delete OpenReaderFile(path); }));
    CloseHandle(held);
    EXPECT_EQ(kNothing, Thrown([&] { delete OpenReaderFile(path); }));
}

TEST_F(AReaderFileStream, readsShortAtTheEndOfTheFile) {
    std::unique_ptr<CReaderFileStream> s(OpenReaderFile(MakeFile("a.bin", 1000)));
    char buffer[100];
    EXPECT_EQ(990u, s->SeekFromStart(990));
    // Only 1000 - 990 = 10 bytes are left, so the count is short without an error; at the very end
    // it is 0.
    EXPECT_EQ(10u, s->Read(100, buffer));
    EXPECT_EQ(0u, s->Read(100, buffer));
}

TEST_F(AReaderFileStream, seeksFromEachOriginAndReportsTheNewPosition) {
    std::unique_ptr<CReaderFileStream> s(OpenReaderFile(MakeFile("a.bin", 1000)));
    IReaderSeekable* seek = s->GetSeekable();
    // The stream hands out itself as the seekable, so the pointer is valid only as long as the
    // stream and must not be deleted.
    ASSERT_EQ(static_cast<IReaderSeekable*>(s.get()), seek);
    EXPECT_EQ(0u, seek->Tell());
    EXPECT_EQ(1000u, seek->SeekToEnd());
    EXPECT_EQ(1000u, seek->Tell());
    EXPECT_EQ(100u, seek->SeekFromStart(100));
    EXPECT_EQ(50u, seek->SeekFromCurrent(-50));
    EXPECT_EQ(990u, seek->SeekFromEnd(-10));
    EXPECT_EQ(990u, seek->Tell());
    // 990 - 2000 lies before the start of the file.
    EXPECT_EQ(-6012, Thrown([&] { seek->SeekFromCurrent(-2000); }));
}

// Reads of every size, inside the read buffer, across its end and past the
// file's end, between seeks from each origin, give the file's bytes and the
// positions and counts of plain system reads.
TEST_F(AReaderFileStream, readsTheFileBytesThroughAnyMixOfReadsAndSeeks) {
    // Three whole buffers and a part of a fourth, so reads cross buffer ends and the file ends
    // inside a buffer.
    constexpr size_t kSize = 3 * CReaderFileStream::kBufferBytes + 1234;
    const std::string path = MakeFile("mixed.bin", kSize);
    const std::string bytes = Contents(path);
    std::unique_ptr<CReaderFileStream> s(OpenReaderFile(path));
    // A fixed seed gives the same steps in each run, so a failure can be repeated.
    std::mt19937 random(5);
    // No size may be larger than the 40000 bytes of the vector below, which receives the reads.
    const DWORD sizes[] = {
        0,    1, 2, 4, 100, CReaderFileStream::kBufferBytes - 1, CReaderFileStream::kBufferBytes,
        40000};
    int64_t position = 0;
    std::vector<char> buffer(40000);
    for (int step = 0; step < 2000; ++step) {
        // Three values seek and the other two both fall to the default, so about two steps in five
        // are reads.
        switch (random() % 5) {
        case 0:
            // Up to 99 bytes past the end: such a seek is allowed, and the next read there must
            // give 0 bytes.
            position = random() % (kSize + 100);
            ASSERT_EQ(position, s->SeekFromStart(DWORD(position)));
            break;
        case 1: {
            const LONG delta = LONG(random() % 300) - 150;
            // The model position is left alone here, so the Tell at the end of the step proves
            // that a refused seek does not move the stream.
            if (position + delta < 0) {
                EXPECT_EQ(-6012, Thrown([&] { s->SeekFromCurrent(delta); }));
            } else {
                position += delta;
                ASSERT_EQ(position, s->SeekFromCurrent(delta));
            }
            break;
        }
        case 2:
            // From the end back to 19999 bytes before it; the distance passed to the stream is
            // therefore zero or negative.
            position = int64_t{kSize} - LONG(random() % 20000);
            ASSERT_EQ(position, s->SeekFromEnd(LONG(position - int64_t{kSize})));
            break;
        default: {
            const DWORD count = sizes[random() % std::size(sizes)];
            // What is left of the file, but at least 0 and at most the count. Fifty bytes past the
            // end gives -50, so 0; ten bytes before it with a count of 100 gives 10.
            const DWORD expected = DWORD(std::clamp<int64_t>(int64_t{kSize} - position, 0, count));
            ASSERT_EQ(expected, s->Read(count, buffer.data())) << "at " << position;
            // Past the end the expected count is 0, and the minimum keeps the pointer inside the
            // string even then.
            ASSERT_EQ(0, std::memcmp(bytes.data() + std::min<int64_t>(position, kSize),
                                     buffer.data(), expected))
                << "at " << position;
            position += expected;
        }
        }
        ASSERT_EQ(position, s->Tell());
    }
    EXPECT_EQ(kSize, s->SeekToEnd());
}

TEST_F(AReaderFileStream, throwsSeekErrorForAPositionBeyond32Bits) {
    const std::string path = PathOf("sparse.bin");
    // Extends the file to 4294967306 bytes, 10 more than 32 bits can count. The test reads only a
    // few of them.
    std::filesystem::resize_file(MakeFile("sparse.bin", 10), (uint64_t{1} << 32) + 10);
    std::unique_ptr<CReaderFileStream> s(OpenReaderFile(path));
    EXPECT_EQ(-6012, Thrown([&] { s->SeekToEnd(); }));
    // Tell fails as well: the seek did reach the end, and it is the position that cannot be
    // returned. A seek to a lower place makes the stream usable again.
    EXPECT_EQ(-6012, Thrown([&] { s->Tell(); }));
    // 2^32 + 10 - 20 = 2^32 - 10, which fits again. The four bytes read next bring it to
    // 0xfffffffa, still in range.
    EXPECT_EQ(0xfffffff6u, s->SeekFromEnd(-20));
    char buffer[4];
    EXPECT_EQ(4u, s->Read(4, buffer));
    EXPECT_EQ(0xfffffffau, s->Tell());
}

TEST_F(AReaderFileStream, createsOrEmptiesAFileForWriting) {
    const std::string path = MakeFile("out.bin", 50);
    {
        // Opening for writing alone drops the old 50 bytes; otherwise 47 of them would follow
        // "xyz". The block closes the stream before the file is read back.
        CReaderFileStream out(path, GENERIC_WRITE);
        EXPECT_EQ(3u, out.Write(3, "xyz"));
    }
    EXPECT_EQ("xyz", Contents(path));

    const std::string fresh = PathOf("fresh.bin");
    {
        CReaderFileStream both(fresh, GENERIC_READ | GENERIC_WRITE);
        EXPECT_EQ(2u, both.Write(2, "ab"));
    }
    {
        // Read and write together keeps what is there.
        CReaderFileStream both(fresh, GENERIC_READ | GENERIC_WRITE);
        // Zeroed and larger than the two bytes expected, so the text is terminated for the
        // comparison below.
        char buffer[4] = {};
        EXPECT_EQ(2u, both.Read(4, buffer));
        EXPECT_EQ("ab", std::string(buffer));
    }
}

// A stream opened for writing too moves the handle's own file pointer: the
// same positions and refusals as the buffered reading stream.
TEST_F(AReaderFileStream, seeksAReadWriteStreamFromEachOrigin) {
    CReaderFileStream s(MakeFile("rw.bin", 1000), GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(0u, s.Tell());
    EXPECT_EQ(1000u, s.SeekToEnd());
    EXPECT_EQ(1000u, s.Tell());
    EXPECT_EQ(100u, s.SeekFromStart(100));
    EXPECT_EQ(60u, s.SeekFromCurrent(-40));
    EXPECT_EQ(990u, s.SeekFromEnd(-10));
    char buffer[100];
    EXPECT_EQ(10u, s.Read(100, buffer));
    // Byte 990 of the pattern: 6930 + 3 = 6933, cut to eight bits 21. The short read thus began at
    // the place the seek reported.
    EXPECT_EQ(char(990 * 7 + 990 / 251), buffer[0]);
    EXPECT_EQ(-6012, Thrown([&] { s.SeekFromCurrent(-2000); }));
    EXPECT_EQ(-6012, Thrown([&] { s.SeekFromEnd(-1001); }));
    // The read ended at 1000, and neither refused seek has moved the pointer since.
    EXPECT_EQ(1000u, s.Tell());
    // Past 32 bits the position cannot be shown.
    EXPECT_EQ(0xfffffff0u, s.SeekFromStart(0xfffffff0u));
    // 0xfffffff0 + 0x20 = 0x100000010, one bit too many for the returned position.
    EXPECT_EQ(-6012, Thrown([&] { s.SeekFromCurrent(0x20); }));
}

// The system refuses a write to a file opened for reading; the position the
// reads see stays where it was.
TEST_F(AReaderFileStream, throwsAccessDeniedForAWriteToAReadingStream) {
    const std::string path = MakeFile("ro.bin", 100);
    std::unique_ptr<CReaderFileStream> s(OpenReaderFile(path));
    char buffer[10];
    EXPECT_EQ(10u, s->Read(10, buffer));
    // The same code as for an open that is refused, since both are a denied access.
    EXPECT_EQ(-6004, Thrown([&] { s->Write(3, "xyz"); }));
    EXPECT_EQ(10u, s->Tell());
    // The second read must give bytes 10 to 19, so the refused write has neither moved the stream
    // nor spoiled what it holds.
    EXPECT_EQ(10u, s->Read(10, buffer));
    EXPECT_EQ(0, std::memcmp(Contents(path).data() + 10, buffer, 10));
    EXPECT_EQ(Contents(path).size(), 100u);
}

// A bad block past the bytes asked for fails the read ahead, not the read: the
// bytes are read alone, and only a read that covers the bad block fails.
TEST_F(AReaderFileStream, readsAroundABadBlockThatOnlyTheReadAheadCovers) {
    const std::string path = MakeFile("bad.bin", 40000);
    const std::string bytes = Contents(path);
    std::unique_ptr<CReaderFileStream> s(OpenReaderFile(path));
    std::vector<char> buffer(200);
    // Done while no offset is bad yet, so the first block is loaded without a fault.
    EXPECT_EQ(10u, s->Read(10, buffer.data())); // the first block is held
    // Resets the offset however the test is left, so later tests in this program do not meet the
    // bad block.
    struct Healed {
        ~Healed() { g_badOffset = -1; }
    } healed;
    g_badOffset = 20000;
    // Part from the held block, the rest read alone.
    EXPECT_EQ(16300u, s->SeekFromStart(16300));
    // Bytes 16300 to 16399 all lie before 20000, so the caller must get them in full even though
    // reading ahead fails.
    EXPECT_EQ(100u, s->Read(100, buffer.data()));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 16300, buffer.data(), 100));
    EXPECT_EQ(16400u, s->Tell());
    // Again no byte asked for is bad. The stream must still work, and at the right position, after
    // a read ahead has failed.
    EXPECT_EQ(100u, s->Read(100, buffer.data()));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 16400, buffer.data(), 100));
    EXPECT_EQ(16500u, s->Tell());
    EXPECT_EQ(19950u, s->SeekFromStart(19950));
    // 19950 to 20049 includes 20000, so this time the failure belongs to the caller.
    EXPECT_EQ(-6010, Thrown([&] { s->Read(100, buffer.data()); }));
    EXPECT_EQ(20001u, s->SeekFromStart(20001));
    // Starts one byte after the bad offset, and fills the vector's 200 bytes exactly.
    EXPECT_EQ(200u, s->Read(200, buffer.data()));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 20001, buffer.data(), 200));
    // Unbuffered, the one read over the bad block fails the same way.
    s.reset(); // it shares the file for reading only
    CReaderFileStream both(path, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(19950u, both.SeekFromStart(19950));
    EXPECT_EQ(-6010, Thrown([&] { both.Read(100, buffer.data()); }));
    EXPECT_EQ(20001u, both.SeekFromStart(20001));
    EXPECT_EQ(200u, both.Read(200, buffer.data()));
}

// Records the sizes of the writes it is given.
class CWriteSpy : public CReaderStream {
public:
    std::vector<DWORD> writes;
    std::string bytes;
    // Gives nothing, as the spy is only ever the target of a copy.
    DWORD Read(DWORD, void*) override { return 0; }
    DWORD Write(DWORD count, const void* buffer) override {
        writes.push_back(count);
        bytes.append(static_cast<const char*>(buffer), count);
        // Reports the whole block as written, as a target that never falls short would.
        return count;
    }
};

TEST_F(AReaderFileStream, copiesInBlocksOf16KiB) {
    const std::string path = MakeFile("big.bin", 40000);
    std::unique_ptr<CReaderFileStream> source(OpenReaderFile(path));
    CWriteSpy spy;
    EXPECT_EQ(&spy, &spy.CopyFromStream(*source));
    // 16384 + 16384 + 7232 = 40000: two full blocks and the rest.
    EXPECT_EQ((std::vector<DWORD>{16384, 16384, 7232}), spy.writes);
    EXPECT_EQ(Contents(path), spy.bytes);
    // The spy does not override GetSeekable, so this is the base class's answer for a stream that
    // cannot seek.
    EXPECT_EQ(nullptr, spy.GetSeekable());
}

TEST_F(AReaderFileStream, copiesFileToFileAndEndsOnAnEmptyBlock) {
    // Exactly two blocks of 16384, so no short block marks the end and the copy has to stop on a
    // read of 0 bytes.
    const std::string path = MakeFile("even.bin", 32768);
    const std::string copy = PathOf("copy.bin");
    {
        std::unique_ptr<CReaderFileStream> source(OpenReaderFile(path));
        // Closed at the end of the block, before the two files are compared.
        CReaderFileStream target(copy, GENERIC_WRITE);
        target.CopyFromStream(*source);
    }
    EXPECT_EQ(Contents(path), Contents(copy));
}

} // namespace
