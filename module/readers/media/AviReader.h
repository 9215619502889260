// The AVI reader: medium information from the multimedia stream, and the
// maker's directory block, which its movies carry in the stream-data chunk
// ("strd") of the video stream, marked by an "AVIF" head and followed by a
// stream name ("strn") "VELDRIAN AVI STREAM 0100".
#pragma once

#include <windows.h>

#include <string>

#include "module/readers/media/StreamReader.h"
#include "module/readerstream/ReaderFileStream.h"

class CAviReader : public CStreamReader {
public:
    // The embedded JPEG thumbnail; throws 0 when there is none.
    void LoadThumbnail(std::string path, CDibBuffer& picture) override;
    // The embedded directory's tags; 1 when the file has a block, else 0.
    int ReadTags(std::string path, CExifTagStore& tags) override;

    // Opens the stream and, the first time, searches the file for the block.
    bool LocateExif(const std::string& path);

    // Walks the RIFF structure for the block. Offset and size are cleared
    // first and set when a block is found; throws the readers' integers, and
    // -5002 after the last stream when there is no block.
    static void FindExifBlock(CReaderStream& file, int& nOffset, int& nSize);

    int m_nExifOffset = 0; // file offset of the block, 0 when none was found
    int m_nExifSize = 1;   // 1 before the search, 0 when it found no block
    std::string m_strPath; // the path last searched

private:
    bool SearchDue() const { return m_nExifSize != 0 && m_nExifOffset == 0; }
};

// A new AVI reader; throws READER_E_SYSTEM when memory is short.
CMediumReader* CreateAviReader();
