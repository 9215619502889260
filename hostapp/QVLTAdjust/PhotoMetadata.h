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

// "YYYY:MM:DD HH:MM:SS" with fields in range; false otherwise.
bool ParseExifDateTime(const std::string& strText, SYSTEMTIME& st);

// Exiv2 is told once, before any thread uses it, to stay quiet and to set up
// its XMP toolkit.
void InitialiseMetadataLibrary();

} // namespace qvlt::host
