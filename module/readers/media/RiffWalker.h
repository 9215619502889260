// Navigation through the chunks of a RIFF file: 8-byte headers of a
// four-character code and a little-endian 32-bit data size, the data of
// "RIFF" and "LIST" chunks opening with a four-character list type, and a pad
// byte before any chunk that would start at an odd offset.
//
// Every failure is a thrown reader integer: -5002 for a structure that is not
// what was asked for or that leaves its bounds, -5001 for a file that reads
// short of its own size, and the file stream's codes as they come.
#pragma once

#include <windows.h>

#include "module/readerstream/ReaderFileStream.h"

class CRiffWalker {
public:
    // The stream must be seekable (else -5002). The walk starts at offset 0,
    // bounded by the stream's size.
    explicit CRiffWalker(CReaderStream& file);

    // Enters the first chunk of the file, which must be "RIFF" with the type.
    void EnterRiff(const char* pszType);
    // Searches the rest of the current chunk's data for a chunk with the code
    // and enters it; false when the parent ends first. *pnSize gets its data size.
    bool FindChunk(const char* pszCode, DWORD* pnSize = nullptr);
    // The same for a "LIST" chunk of the type; its data then starts after the type.
    bool FindList(const char* pszType);
    // Reads from the current chunk's data; a read past its end gives -5002.
    void Read(DWORD cb, void* pBuffer);
    // Leaves the current chunk, skipping what was not read of its data.
    void Leave();

    // File offset of the next byte of the current chunk's data.
    ULONGLONG GetPosition() const { return m_nPosition; }
    // Bytes of the current chunk's data not yet read.
    ULONGLONG GetRemaining() const { return m_anEnd[m_nDepth] - m_nPosition; }

private:
    static constexpr int kMaxDepth = 8;

    // Reads a chunk header in the current chunk; false at its end.
    bool NextHeader(char code[4], DWORD* pnSize);
    void Enter(DWORD nSize);
    void ReadAt(ULONGLONG position, DWORD cb, void* pBuffer);

    CReaderStream& m_file;
    IReaderSeekable* m_pSeek;
    ULONGLONG m_nPosition = 0;
    // End of each open chunk's data; level 0 is the file.
    ULONGLONG m_anEnd[kMaxDepth + 1] = {};
    int m_nDepth = 0;
};

// Little-endian 32-bit value at p.
inline DWORD RiffDword(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
