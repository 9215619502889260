/*
 * Opens a sound file as an audio-only multimedia stream, once per reader, and fills the medium
 * information with play time and sound format from that same stream.
 */
#include "module/readers/media/AudioReader.h"

#include "module/readers/MediumReaderFactories.h"
#include "module/readers/media/StreamReader.h"
#include "module/readerstream/ReaderStatus.h"
#include "module/runtime/TextConvert.h"

CAudioReader::~CAudioReader() {
    if (m_pStream) m_pStream->Release();
}

void CAudioReader::OpenAudioStream(const std::string& path) {
    if (m_pStream) return;
    const WideString wide = Utf8ToWide(path);
    CComPtr<IAMMultiMediaStream> stream;
    stream.Attach(CreateReadingStream());
    if (FAILED(stream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr)))
        throw READER_E_SYSTEM;
    // Nothing plays while the stream is only read, so the volume is left alone.
    if (FAILED(stream->OpenFile(wide.c_str(), 0))) throw READER_E_DAMAGED;
    // The member takes over the reference only after the file opened; after a failure it stays
    // null, so a later call tries again.
    m_pStream = stream.Detach();
}

int CAudioReader::ReadInfo(std::string path, MediumInfo& info, CExifTagStore*) {
    OpenAudioStream(path);
    ReadStreamDuration(m_pStream, info);
    ReadStreamAudio(m_pStream, info);
    return 1;
}

CMediumReader* CreateAudioReader() {
    return NewMediumReader<CAudioReader>();
}
