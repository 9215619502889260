// Readers whose medium information comes from the multimedia-stream probe:
// play time, frame size, frame rate and sound format. Stream times are
// 100-nanosecond units; the record takes hundredths of a second, whole frames
// per second and samples per second / 100.
#pragma once

#include <windows.h>

#include <string>

#include "module/readers/MediumReader.h"
#include <amstream.h>
#include <atlbase.h>

// A new stream object initialised for reading with no graph thread of its
// own, owned by the caller; -1 when it cannot be made.
IAMMultiMediaStream* CreateReadingStream();
// nDuration from the stream's play time, -1 when it is not known.
void ReadStreamDuration(IAMMultiMediaStream* pStream, MediumInfo& info);
// Channels, bits and rate of the primary audio stream; left 0 without one.
// A stream whose format cannot be had throws -5000.
void ReadStreamAudio(IAMMultiMediaStream* pStream, MediumInfo& info);

// The movie readers' base: one stream object with video and, when the file
// has it, audio, opened silent on first use and kept for the reader's life.
class CStreamReader : public CMediumReader {
public:
    CStreamReader() = default;
    ~CStreamReader() override;

    // The first video frame, 24 bits per pixel.
    void LoadPicture(std::string path, CDibBuffer& picture) override;
    // Fills play time, frame size, frame rate and sound format; the tags are
    // not touched. Throws -1, -5000 (no video) or -5001 (cannot be opened).
    int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) override;

    // Opens the file once; later calls do nothing.
    void OpenStream(const std::string& path);

protected:
    IAMMultiMediaStream* m_pStream = nullptr;
};
