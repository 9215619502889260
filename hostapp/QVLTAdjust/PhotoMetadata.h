// Shooting date and comment of a photo file through exiv2.
#pragma once

#include <string>

#include <windows.h>

namespace qvlt::host {

struct PhotoFacts {
    SYSTEMTIME stShot{};    // year 0 when the file has no shooting date
    std::string strComment; // UTF-8
};

// DateTimeOriginal (else DateTimeDigitized), and the comment: Exif
// UserComment, else XMP dc:description, else ImageDescription. False when
// the file cannot be read as an image exiv2 knows.
bool ReadPhotoFacts(const std::string& strPath, PhotoFacts& facts);

// The facts of a KRW raw file, from the Exif block of its JPEG preview
// (only the header and the preview are read).
bool ReadKrwFacts(const std::string& strPath, PhotoFacts& facts);

// The same for an image held in memory (a KRW preview, a file's bytes).
bool ReadPhotoFactsFromMemory(const std::string& data, PhotoFacts& facts);

// The Exif orientation code (1 when absent or out of range).
int ReadOrientation(const std::string& data);

// Metadata edits of an image held in memory; on success the edited file
// replaces data, and everything not named stays as it was.
// The comment as Exif UserComment (Unicode) and XMP dc:description.
bool WriteCommentInMemory(std::string& data, const std::string& strUtf8);
bool WriteOrientationInMemory(std::string& data, int nOrientation);
// After the pixels were turned by the orientation transform: Orientation 1,
// the pixel dimensions given, and the Exif thumbnail turned the same way.
bool AfterPhysicalRotation(std::string& data, int nOrientation, int nWidth, int nHeight);

// Gives an image held in memory the Exif, IPTC and XMP of the source file,
// for new pixels stored as seen (Orientation 1, the dimensions given, no
// Exif thumbnail).
bool TransplantMetadata(const std::string& source, std::string& data, int nWidth, int nHeight);

// "YYYY:MM:DD HH:MM:SS" with fields in range; false otherwise.
bool ParseExifDateTime(const std::string& strText, SYSTEMTIME& st);

// Exiv2 is told once, before any thread uses it, to stay quiet and to set up
// its XMP toolkit.
void InitialiseMetadataLibrary();

} // namespace qvlt::host
