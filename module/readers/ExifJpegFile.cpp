/*
 * Walks the segments of a JPEG stream up to SOS, sending the Exif block to the directory model,
 * noting where APP2 data lies and leaving other markers to the marker parser. All of them work
 * over one borrowed stream, so each step of the loop has to leave it at the next marker. Tags,
 * pictures and orientations are answered from what a successful Parse gathered.
 */
#include "module/readers/ExifJpegFile.h"

#include "module/exif/ByteStream.h"
#include "module/exif/ExifTagStore.h"
#include "module/exif/Ifd.h"
#include "module/exif/KnownTags.h"
#include "module/exif/TiffIo.h"
#include "module/jpeg/JpegStatus.h"
#include "module/readers/ExifThumbnail.h"

#include <cstring>

namespace {

constexpr WORD kApp1 = 0xffe1;
constexpr WORD kApp2 = 0xffe2;
constexpr WORD kSos = 0xffda;

int OrientationOf(const CIfd* pIfd) {
    if (!pIfd) return 1;
    const IfdEntry* pEntry = pIfd->Find(TAG_ORIENTATION);
    if (!pEntry || pEntry->type != TIFF_SHORT || pEntry->count != 1) return 1;
    return pEntry->value.words[0];
}

} // namespace

CExifJpegFile::CExifJpegFile(CByteStream* pStream) : m_pStream(pStream), m_parser(pStream) {}

CExifJpegFile::~CExifJpegFile() = default;

int CExifJpegFile::Parse() {
    const int status = ParseExif();
    if (status != TIFF_OK) Drop();
    return status;
}

void CExifJpegFile::Drop() {
    // Released from user to used: the structure was loaded through m_spIo, which in turn points at
    // m_spWindow.
    m_tiff.Clear();
    m_spIo.reset();
    m_spWindow.reset();
    m_parser.Clear();
    m_nApp2 = 0;
}

int CExifJpegFile::ParseExif() {
    m_parser.Clear();
    int status = m_parser.Prescan(); // leaves the stream after SOI
    if (status != TIFF_OK) return status;
    for (;;) {
        WORD wMarker = 0;
        status = m_parser.ReadMarkerCode(&wMarker);
        if (status != TIFF_OK) return status;
        if (wMarker == 0xffff) {
            // A fill byte: the second 0xff may start the marker.
            const LONGLONG nPos = m_pStream->Tell();
            // For the bytes ff ff e1, stepping back one makes the next read see ffe1.
            if (nPos < 1 || nPos > m_pStream->GetSize() || m_pStream->Seek(DWORD(nPos - 1)) != 0)
                return JPEG_E_NOT_JPEG;
            continue;
        }
        if (wMarker == kApp1) {
            status = ReadExifSegment();
        } else if (wMarker == kApp2) {
            BYTE ab[2];
            const LONGLONG nPos = m_pStream->Tell();
            if (m_pStream->Read(2, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
            const DWORD nLength = DWORD(ab[0] << 8 | ab[1]);
            if (nLength == 0 || m_nApp2 == kMaxApp2) return TIFF_E_RANGE;
            // The length counts its own two bytes: a field at 100 holding 16 gives position 102,
            // length 14 and the next marker at 116.
            m_aApp2[m_nApp2++] = {DWORD(nPos + 2), nLength >= 2 ? nLength - 2 : 0};
            status = m_pStream->Seek(DWORD(nPos + nLength));
        } else {
            status = m_parser.HandleMarker(wMarker);
        }
        if (status != TIFF_OK) return status;
        // Tested only after HandleMarker, so the parser has taken in the SOS segment too.
        if (wMarker == kSos) break;
    }
    status = m_parser.CheckFrameTables();
    if (status != TIFF_OK) return status;
    // m_spIo doubles as the "Exif found" flag; a sound JPEG without Exif fails here, and Parse
    // then drops it.
    return m_spIo ? TIFF_OK : TIFF_E_NOT_EXIF;
}

// Only the first APP1 segment that carries Exif is used.
int CExifJpegFile::ReadExifSegment() {
    const LONGLONG nStart = m_pStream->Tell();
    BYTE ab[6];
    if (nStart < 0 || m_pStream->Read(2, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
    const DWORD nLength = DWORD(ab[0] << 8 | ab[1]);
    // Two length bytes and six signature bytes make 8, so a longer segment is needed to hold any
    // structure.
    if (!m_spIo && nLength > 8) {
        if (m_pStream->Read(6, ab) != TIFF_OK) return JPEG_E_NOT_JPEG;
        if (std::memcmp(ab, "Exif\0", 5) == 0) {
            // Made while the stream stands just past the signature, where the TIFF structure
            // begins.
            m_spWindow = std::make_unique<CWindowStream>(m_pStream);
            m_spIo = std::make_unique<CTiffIo>(m_spWindow.get());
            const int status = m_tiff.Load(m_spIo.get());
            if (status != TIFF_OK) {
                m_spIo.reset();
                m_spWindow.reset();
                return status;
            }
        }
    }
    // Counted from the length field, since loading may have left the stream anywhere; other APP1
    // segments are skipped the same way.
    return m_pStream->Seek(DWORD(nStart + nLength)) == TIFF_OK ? TIFF_OK : JPEG_E_NOT_JPEG;
}

int CExifJpegFile::LoadTags(CExifTagStore& tags) {
    tags.Load(m_tiff);
    return 1;
}

void CExifJpegFile::DecodePicture(CDibBuffer& picture) {
    // Uses the frame and tables already parsed, so Parse must have succeeded first.
    DecodeParsedJpeg(m_parser, picture);
}

void CExifJpegFile::DecodeThumbnail(CDibBuffer& thumbnail) {
    // Without a thumbnail directory this returns quietly and leaves the caller's picture as it
    // was.
    DecodeStructureThumbnail(m_tiff, thumbnail);
}

void CExifJpegFile::CheckThumbnail() {
    // A JPEG thumbnail is only checked, while one in strips is read into a temporary picture.
    CheckStructureThumbnail(m_tiff);
}

int CExifJpegFile::GetOrientation() const {
    return OrientationOf(m_tiff.GetIfd(TIFF_IFD_PRIMARY));
}

int CExifJpegFile::GetThumbnailOrientation() const {
    return OrientationOf(m_tiff.GetIfd(TIFF_IFD_THUMBNAIL));
}
