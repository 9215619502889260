// The sound file reader: play time and sound format from an audio-only
// multimedia stream.
#pragma once

#include <windows.h>

#include <string>

#include "module/readers/MediumReader.h"
#include <amstream.h>

class CAudioReader : public CMediumReader {
public:
    CAudioReader() = default;
    ~CAudioReader() override;

    // Fills play time and sound format; the tags are not touched. Throws -1,
    // -5000 (a sound format that cannot be had) or -5001 (cannot be opened).
    int ReadInfo(std::string path, MediumInfo& info, CExifTagStore* pTags) override;

    // Opens the file once; later calls do nothing.
    void OpenAudioStream(const std::string& path);

private:
    IAMMultiMediaStream* m_pStream = nullptr;
};

// A new sound reader; throws READER_E_SYSTEM when memory is short.
CMediumReader* CreateAudioReader();
