// A byte stream over fixture bytes whose n-th call fails: reads, writes and
// seeks are counted together from 1, and the failing call still does its
// work (moves, fills or stores the bytes) before it reports a file stream's
// failure, so a caller that goes on regardless behaves as if nothing had
// happened and the test sees the failure swallowed.
#pragma once

#include "module/exif/ByteStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qvlt::test {

class FailingStream : public CByteStream {
    using Bytes = std::vector<uint8_t>;

public:
    static constexpr TiffStatus kFailed = -2;

    // nFailAt 0 never fails. With a capacity the stream also takes writes.
    FailingStream(const Bytes& bytes, int nFailAt, DWORD capacity = 0) : m_nFailAt(nFailAt) {
        if (capacity) {
            EXPECT_EQ(0, m_inner.Allocate(capacity));
            EXPECT_EQ(0, m_inner.Write(DWORD(bytes.size()), bytes.data()));
        } else {
            EXPECT_EQ(0, m_inner.Assign(DWORD(bytes.size()), bytes.data()));
        }
        EXPECT_EQ(0, m_inner.Seek(0));
    }
    TiffStatus Read(DWORD cb, void* pBuffer) override { return Failing(m_inner.Read(cb, pBuffer)); }
    TiffStatus Write(DWORD cb, const void* pBuffer) override {
        return Failing(m_inner.Write(cb, pBuffer));
    }
    LONGLONG Tell() override { return m_inner.Tell(); }
    TiffStatus Seek(DWORD pos) override { return Failing(m_inner.Seek(pos)); }
    LONGLONG GetSize() override { return m_inner.GetSize(); }
    TiffStatus SeekToEnd() override { return Failing(m_inner.SeekToEnd()); }

    // The calls made so far.
    int Calls() const { return m_nCalls; }
    CMemoryStream& Inner() { return m_inner; }

private:
    TiffStatus Failing(TiffStatus status) { return ++m_nCalls == m_nFailAt ? kFailed : status; }

    CMemoryStream m_inner;
    int m_nFailAt;
    int m_nCalls = 0;
};

} // namespace qvlt::test
