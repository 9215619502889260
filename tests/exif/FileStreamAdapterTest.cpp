/*
 * Checks that a reader stream, which throws integers and returns transfer counts, can be used
 * through an adapter that returns result codes instead. An in-memory fake plays the file, and its
 * public fields are changed between calls to force a thrown code or a short write. Later tests put
 * CTiffIo and CTiffStructure on top of the adapter, so a failure has to travel from the stream up
 * to the structure's Load. The last test repeats the load with a file on disk.
 */
#include "module/exif/FileStreamAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "module/exif/TiffStructure.h"
#include "tests/exif/TiffTestUtil.h"
#include "tests/support/TempDir.h"

namespace {

using namespace exif_test;

// A reader stream over memory that throws a chosen code from any call.
class FakeReaderStream : public CReaderStream, public IReaderSeekable {
public:
    explicit FakeReaderStream(Bytes bytes) : m_bytes(std::move(bytes)) {}
    int throwCode = 0;
    // Caps the bytes one Write accepts; the default leaves writes uncapped.
    DWORD writeLimit = UINT_MAX;

    DWORD Read(DWORD count, void* buffer) override {
        Check();
        // The position may lie past the end after a seek. The first test then gives 0, where the
        // unsigned subtraction would wrap to a huge count.
        DWORD n = m_pos >= m_bytes.size() ? 0 : std::min<DWORD>(count, m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    DWORD Write(DWORD count, const void* buffer) override {
        Check();
        DWORD n = std::min(count, writeLimit);
        // Grows the data only when the write ends past it, so a write in the middle overwrites in
        // place.
        if (m_bytes.size() < m_pos + n) m_bytes.resize(m_pos + n);
        std::memcpy(m_bytes.data() + m_pos, buffer, n);
        m_pos += n;
        return n;
    }
    IReaderSeekable* GetSeekable() override { return this; }
    // The comma operator runs Check first, so a set throwCode leaves the position unchanged.
    DWORD Tell() override { return Check(), m_pos; }
    DWORD SeekToEnd() override { return Check(), m_pos = DWORD(m_bytes.size()); }
    DWORD SeekFromStart(DWORD offset) override { return Check(), m_pos = offset; }
    // A negative delta wraps in unsigned arithmetic, which moves the position back.
    DWORD SeekFromCurrent(LONG delta) override { return Check(), m_pos += delta; }
    DWORD SeekFromEnd(LONG delta) override {
        return Check(), m_pos = DWORD(m_bytes.size() + delta);
    }

private:
    void Check() const {
        if (throwCode != 0) throw throwCode;
    }
    Bytes m_bytes;
    DWORD m_pos = 0;
};

// A stream without a seek interface.
class PipeStream : public CReaderStream {
public:
    // GetSeekable is not overridden here, so the base class's answer is what the adapter sees.
    DWORD Read(DWORD, void*) override { return 0; }
    DWORD Write(DWORD count, const void*) override { return count; }
};

TEST(FileStreamAdapter, ReportsShortTransfersWithTheFileCodes) {
    FakeReaderStream file(Bytes(10, 7));
    CFileStreamAdapter stream(file);
    EXPECT_EQ(10, stream.GetSize());
    ASSERT_EQ(0, stream.Seek(4));
    EXPECT_EQ(10, stream.GetSize());
    EXPECT_EQ(4, stream.Tell()) << "GetSize puts the position back";
    BYTE buffer[16] = {};
    EXPECT_EQ(0, stream.Read(2, buffer));
    EXPECT_EQ(7, buffer[1]);
    // The position is 6 after the first read, so only four of the eight bytes are left.
    EXPECT_EQ(-6011, stream.Read(8, buffer));
    file.writeLimit = 1;
    EXPECT_EQ(-6013, stream.Write(2, buffer));
    ASSERT_EQ(0, stream.SeekToEnd());
    // The short write at position 10 stored one byte, which makes the end 11.
    EXPECT_EQ(11, stream.Tell());
}

TEST(FileStreamAdapter, TurnsThrownIntegersIntoResults) {
    FakeReaderStream file(Bytes(10, 7));
    CFileStreamAdapter stream(file);
    file.throwCode = -6010;
    BYTE buffer[4];
    EXPECT_EQ(-6010, stream.Read(1, buffer));
    EXPECT_EQ(-6010, stream.Write(1, buffer));
    EXPECT_EQ(-6010, stream.Seek(0));
    EXPECT_EQ(-6010, stream.SeekToEnd());
    // Tell and GetSize return a number rather than a result code, so the thrown value is lost and
    // a fixed one stands for failure.
    EXPECT_EQ(-1, stream.Tell());
    EXPECT_EQ(INT_MAX, stream.GetSize());

    PipeStream pipe;
    CFileStreamAdapter unseekable(pipe);
    EXPECT_EQ(-6012, unseekable.Seek(0));
    EXPECT_EQ(-1, unseekable.Tell());
}

TEST(FileStreamAdapter, LoadsATiffStructureAndReportsAShortRead) {
    TiffBuilder tiff(TiffOrder::Big);
    tiff.Ifd0().Ascii(0x010F, "Maker").Sub(0x8769).Rational(0x829A, {{1, 125}});
    FakeReaderStream file(tiff.Build());
    CFileStreamAdapter stream(file);
    CTiffIo io(&stream);
    CTiffStructure structure;
    ASSERT_EQ(0, structure.Load(&io));
    DWORD exposure[2] = {};
    ASSERT_EQ(0, structure.GetIfd(TIFF_IFD_EXIF)->ReadValue(0x829A, exposure, sizeof exposure));
    EXPECT_EQ(125u, exposure[1]);

    TiffBuilder broken;
    broken.Ifd0().Sub(0x8769);
    broken.Ifd0().NextOffset(5000);
    FakeReaderStream file2(broken.Build());
    CFileStreamAdapter stream2(file2);
    CTiffIo io2(&stream2);
    // The adapter's short-read code comes out of Load unchanged.
    EXPECT_EQ(-6011, structure.Load(&io2)) << "the thumbnail directory lies past the end";
}

TEST(FileStreamAdapter, ReadsARealFile) {
    qvlt::test::TempDir dir("exif");
    std::string path = dir.Path("a.tif");
    TiffBuilder tiff;
    tiff.Ifd0().Sub(0x8769).Short(0xA001, {1});
    qvlt::test::WriteFileBytes(path, tiff.Build());
    std::unique_ptr<CReaderFileStream> file;
    try {
        file.reset(OpenReaderFile(path));
    } catch (int code) {
        // The skip also returns from the test, so file is not dereferenced below while it is null.
        GTEST_SKIP() << "the file layer cannot open files here (" << code << ")";
    }
    CFileStreamAdapter stream(*file);
    CTiffIo io(&stream);
    CTiffStructure structure;
    EXPECT_EQ(0, structure.Load(&io));
    EXPECT_EQ(LONGLONG(std::filesystem::file_size(path)), stream.GetSize());
}

} // namespace
