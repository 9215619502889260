/*
 * Walks nested chunks with one file position and a stack of end offsets, one per open chunk.
 * FindChunk and FindList step over siblings with NextHeader and push the match with Enter; Leave
 * pops it and lands on its end. Searches only go forward, so chunks must be asked for in file
 * order.
 */
#include "module/readers/media/RiffWalker.h"

#include "module/readerstream/ReaderStatus.h"

#include <cstring>

namespace {

constexpr ReaderCode kNotRiff = READER_E_NOT_KIND;
constexpr ReaderCode kShortFile = READER_E_DAMAGED;

} // namespace

CRiffWalker::CRiffWalker(CReaderStream& file) : m_file(file), m_pSeek(file.GetSeekable()) {
    if (!m_pSeek) throw kNotRiff;
    m_anEnd[0] = m_pSeek->SeekToEnd();
}

void CRiffWalker::ReadAt(ULONGLONG position, DWORD cb, void* pBuffer) {
    if (m_pSeek->SeekFromStart(static_cast<DWORD>(position)) != position) throw kShortFile;
    if (m_file.Read(cb, pBuffer) != cb) throw kShortFile;
}

void CRiffWalker::Read(DWORD cb, void* pBuffer) {
    // Keeps the position from passing the chunk's end, on which the unsigned subtractions here
    // rely.
    if (cb > GetRemaining()) throw kNotRiff;
    ReadAt(m_nPosition, cb, pBuffer);
    m_nPosition += cb;
}

bool CRiffWalker::NextHeader(char code[4], DWORD* pnSize) {
    const ULONGLONG end = m_anEnd[m_nDepth];
    if (m_nPosition & 1) {
        // The pad byte after odd-sized data must lie inside the parent and
        // cannot be its last byte.
        if (end - m_nPosition == 1) throw kNotRiff;
        if (end == m_nPosition) return false;
        ++m_nPosition;
    }
    if (end - m_nPosition < 8) return false;
    BYTE header[8];
    ReadAt(m_nPosition, 8, header);
    m_nPosition += 8;
    std::memcpy(code, header, 4);
    *pnSize = RiffDword(header + 4);
    // Holds each child inside its parent, so skipping or entering it cannot leave the bounds.
    if (*pnSize > end - m_nPosition) throw kNotRiff;
    return true;
}

void CRiffWalker::Enter(DWORD nSize) {
    if (m_nDepth == kMaxDepth) throw kNotRiff;
    m_anEnd[++m_nDepth] = m_nPosition + nSize;
}

void CRiffWalker::EnterRiff(const char* pszType) {
    char code[4];
    DWORD nSize = 0;
    if (m_nDepth != 0 || m_nPosition != 0) throw kNotRiff;
    if (!NextHeader(code, &nSize) || std::memcmp(code, "RIFF", 4) != 0 || nSize < 4) throw kNotRiff;
    Enter(nSize);
    char type[4];
    Read(4, type);
    if (std::memcmp(type, pszType, 4) != 0) throw kNotRiff;
}

bool CRiffWalker::FindChunk(const char* pszCode, DWORD* pnSize) {
    char code[4];
    DWORD nSize = 0;
    while (NextHeader(code, &nSize)) {
        if (std::memcmp(code, pszCode, 4) == 0) {
            Enter(nSize);
            if (pnSize) *pnSize = nSize;
            return true;
        }
        m_nPosition += nSize;
    }
    return false;
}

bool CRiffWalker::FindList(const char* pszType) {
    char code[4];
    DWORD nSize = 0;
    while (NextHeader(code, &nSize)) {
        // A list too short for its type never matches.
        if (std::memcmp(code, "LIST", 4) == 0 && nSize >= 4) {
            char type[4];
            // ReadAt does not move the walk, so a list of another type is still skipped by its
            // full size.
            ReadAt(m_nPosition, 4, type);
            if (std::memcmp(type, pszType, 4) == 0) {
                // Enter comes before the type is stepped over, since the size counts the type: 100
                // bytes at offset 20 end at 120, with reading from 24.
                Enter(nSize);
                m_nPosition += 4;
                return true;
            }
        }
        m_nPosition += nSize;
    }
    return false;
}

void CRiffWalker::Leave() {
    if (m_nDepth == 0) return;
    m_nPosition = m_anEnd[m_nDepth--];
}
