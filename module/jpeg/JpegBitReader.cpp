#include "module/jpeg/JpegBitReader.h"

#include "module/exif/ByteStream.h"
#include "module/jpeg/JpegStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr DWORD kLargestBuffer = 16384;
constexpr DWORD kSmallestHeapBuffer = 256;

} // namespace

CJpegBitReader::~CJpegBitReader() {
    delete[] m_pHeap;
}

int CJpegBitReader::Start(CByteStream* pStream) {
    m_pStream = pStream;
    const LONGLONG nPos = pStream->Tell();
    const LONGLONG nSize = pStream->GetSize();
    if (nPos < 0) return static_cast<int>(nPos);
    m_nStreamPos = nPos;
    m_nStreamLeft = std::max<LONGLONG>(0, nSize - nPos);
    if (m_pBuffer == nullptr) {
        // Smaller blocks when memory is short, and the object's own as a last resort.
        for (DWORD cb = kLargestBuffer; cb >= kSmallestHeapBuffer && !m_pHeap; cb /= 2) {
            m_pHeap = new (std::nothrow) BYTE[cb];
            if (m_pHeap) m_cbBuffer = cb;
        }
        m_pBuffer = m_pHeap;
        if (!m_pBuffer) {
            m_pBuffer = m_abSmall;
            m_cbBuffer = sizeof(m_abSmall);
        }
    }
    m_nPos = m_nFill = 0;
    m_nAccumulator = 0;
    m_nBits = m_nPadBits = 0;
    m_bStopped = false;
    return TIFF_OK;
}

// Keeps the unread bytes and appends as many stream bytes as fit.
bool CJpegBitReader::Refill() {
    const DWORD nKeep = m_nFill - m_nPos;
    if (m_nStreamLeft == 0 || nKeep == m_cbBuffer) return false;
    std::memmove(m_pBuffer, m_pBuffer + m_nPos, nKeep);
    m_nPos = 0;
    m_nFill = nKeep;
    const DWORD cb = static_cast<DWORD>(std::min<LONGLONG>(m_nStreamLeft, m_cbBuffer - nKeep));
    // The stream may have been moved by others between two bands.
    if (m_pStream->Seek(static_cast<DWORD>(m_nStreamPos)) != TIFF_OK ||
        m_pStream->Read(cb, m_pBuffer + nKeep) != TIFF_OK) {
        m_nStreamLeft = 0;
        return false;
    }
    m_nStreamPos += cb;
    m_nStreamLeft -= cb;
    m_nFill += cb;
    return true;
}

bool CJpegBitReader::ReadByte(BYTE* pb) {
    if (m_nPos == m_nFill && !Refill()) return false;
    *pb = m_pBuffer[m_nPos++];
    return true;
}

void CJpegBitReader::FillSlow() {
    while (m_nBits <= 56 && !m_bStopped) {
        // Whole bytes up to the next 0xff without the checks below; at most 8
        // bytes are taken, and 8 are there.
        if (m_nFill - m_nPos >= 8) {
            const BYTE* pb = m_pBuffer + m_nPos;
            while (m_nBits <= 56 && *pb != 0xff) {
                m_nAccumulator = (m_nAccumulator << 8) | *pb++;
                m_nBits += 8;
            }
            m_nPos = static_cast<DWORD>(pb - m_pBuffer);
            if (m_nBits > 56) break;
        }
        if (m_nFill - m_nPos < 2 && m_nStreamLeft > 0) Refill();
        if (m_nPos == m_nFill) {
            m_bStopped = true;
            break;
        }
        const BYTE b = m_pBuffer[m_nPos];
        if (b == 0xff) {
            // 0xff 0x00 is a 0xff data byte; 0xff and anything else is a
            // marker (or fill bytes before one), which ends the data.
            if (m_nPos + 1 == m_nFill || m_pBuffer[m_nPos + 1] != 0x00) {
                m_bStopped = true;
                break;
            }
            m_nPos += 2;
        } else {
            ++m_nPos;
        }
        m_nAccumulator = (m_nAccumulator << 8) | b;
        m_nBits += 8;
    }
    while (m_nBits <= 56) {
        m_nAccumulator <<= 8;
        m_nBits += 8;
        m_nPadBits += 8;
    }
}

int CJpegBitReader::ReadRestartMarker(int n) {
    m_nAccumulator = 0;
    m_nBits = m_nPadBits = 0;
    m_bStopped = false;
    BYTE b = 0;
    for (;;) {
        if (!ReadByte(&b)) return JPEG_E_RESTART;
        if (b != 0xff) continue;
        // Skip fill bytes; 0xff 0x00 is still data of the interval.
        do {
            if (!ReadByte(&b)) return JPEG_E_RESTART;
        } while (b == 0xff);
        if (b != 0x00) break;
    }
    return b == 0xd0 + n ? TIFF_OK : JPEG_E_RESTART;
}
