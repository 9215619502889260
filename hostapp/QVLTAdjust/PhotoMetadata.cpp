/*
 * Reads shooting time, comment and orientation from picture files through Exiv2, and edits that
 * metadata in files held in memory. The fact readers end in FactsOf; the KRW one first cuts the
 * embedded preview out of the raw file and treats it as a picture of its own. The writers pass a
 * callback to EditInMemory, which parses the bytes, applies the change and replaces the caller's
 * string once the new file is complete. Exceptions that Exiv2 raises while parsing or writing
 * become a false result, or orientation 1.
 */
#include "hostapp/QVLTAdjust/PhotoMetadata.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "hostapp/QVLTAdjust/PictureCodecs.h"

#include <exiv2/exiv2.hpp>

namespace qvlt::host {

// Each public function that uses Exiv2 calls this first. Setting up the XMP parser is not
// thread-safe, so call_once makes simultaneous first callers wait for a single run.
void InitialiseMetadataLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// Accepts the Exif form "2024:05:06 07:08:09", 19 characters. st is written after all checks have
// passed, so a failed attempt leaves it as it was and FactsOf can try the next tag.
bool ParseExifDateTime(const std::string& strText, SYSTEMTIME& st) {
    int y, mo, d, h, mi, s;
    char tail;
    if (strText.size() < 19) return false;
    // Six converted fields are enough; the seventh, tail, merely takes up a following character,
    // so text after the seconds is tolerated.
    if (sscanf(strText.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) < 6)
        return false;
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 60)
        return false;
    st = SYSTEMTIME{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    // A leap second, 60, passes the check above but is stored as 59, because SYSTEMTIME seconds
    // end there.
    st.wSecond = static_cast<WORD>(s > 59 ? 59 : s);
    return true;
}

namespace {

// Exif text fields are often padded to a fixed length with NULs or blanks; both are cut from the
// end.
std::string TrimNul(std::string s) {
    while (!s.empty() && (s.back() == '\0' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

namespace {

// Returns true once the metadata has been read, even if it holds neither a date nor a comment;
// those fields then keep their defaults. Exiv2 errors pass through as exceptions, which the
// callers catch.
bool FactsOf(Exiv2::Image& img, PhotoFacts& facts) {
    Exiv2::Image* image = &img;
    {
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        // The time of taking is preferred; the time of digitizing is used when the first is absent
        // or does not parse.
        for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
            auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it != exif.end() && ParseExifDateTime(it->toString(), facts.stShot)) break;
        }
        // The first of the three that is present wins, even when empty: a
        // comment cleared by the user must not bring the camera's
        // ImageDescription back.
        auto uc = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
        if (uc != exif.end()) {
            // comment() decodes the text according to its character-set prefix, which toString()
            // would leave in the result.
            if (auto* cv = dynamic_cast<const Exiv2::CommentValue*>(&uc->value()))
                facts.strComment = TrimNul(cv->comment());
            return true;
        }
        const Exiv2::XmpData& xmp = image->xmpData();
        auto xd = xmp.findKey(Exiv2::XmpKey("Xmp.dc.description"));
        if (xd != xmp.end()) {
            // toString(0) gives the bare text, while the form without an index would put the
            // language qualifier in front of it.
            if (auto* lv = dynamic_cast<const Exiv2::LangAltValue*>(&xd->value()))
                facts.strComment = lv->toString(0);
            else
                facts.strComment = xd->toString();
            return true;
        }
        auto id = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
        if (id != exif.end()) facts.strComment = TrimNul(id->toString());
        return true;
    }
}

// The image can refer to the string's bytes without copying them, so data must outlive it and stay
// unchanged while it is in use. Callers limit the size to 0x7FFFFFFF before coming here.
Exiv2::Image::AutoPtr OpenMemory(const std::string& data) {
    return Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data.data()),
                                     static_cast<long>(data.size()));
}

// The image's whole file after writeMetadata.
bool TakeBytes(Exiv2::Image& image, std::string& data) {
    Exiv2::BasicIo& io = image.io();
    // Opening the memory file again moves its position back to the start; without that the read
    // could begin where the writing stopped.
    if (io.open() != 0) return false;
    const long size = static_cast<long>(io.size());
    std::string out(static_cast<size_t>(size), '\0');
    const long got = size ? io.read(reinterpret_cast<Exiv2::byte*>(out.data()), size) : 0;
    io.close();
    if (got != size) return false;
    // The caller's string is swapped after a complete read, so a short one leaves it untouched.
    data.swap(out);
    return true;
}

// The shared frame of the writers. edit changes the parsed image and returns false to give up;
// data is replaced at the very end, so after any failure it still holds the old file.
template <typename Edit> bool EditInMemory(std::string& data, Edit edit) {
    InitialiseMetadataLibrary();
    if (data.size() > 0x7FFFFFFF) return false;
    try {
        auto image = OpenMemory(data);
        if (!image.get()) return false;
        // writeMetadata writes out the image's whole metadata sets, so the existing ones must be
        // loaded first or the tags that edit does not touch would be lost.
        image->readMetadata();
        if (!edit(*image)) return false;
        image->writeMetadata();
        return TakeBytes(*image, data);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool ReadPhotoFacts(const std::string& strPath, PhotoFacts& facts) {
    facts = PhotoFacts{};
    InitialiseMetadataLibrary();
    try {
        // The false keeps Exiv2 from using curl for the path.
        auto image = Exiv2::ImageFactory::open(strPath, false);
        return image.get() && FactsOf(*image, facts);
    } catch (const std::exception&) {
        return false;
    }
}

// Reads just the 148-byte header and the front of the preview, not the whole raw file. A file too
// short for the header, or one IsKrw rejects, gives false.
bool ReadKrwFacts(const std::string& strPath, PhotoFacts& facts) {
    facts = PhotoFacts{};
    int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string header(148, '\0');
    bool ok = pread(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
              IsKrw(header);
    std::string preview;
    if (ok) {
        // Header fields 84 (offset) and 88 (length), big-endian.
        auto be32 = [&](size_t at) {
            // char may be signed, so each byte goes through uint8_t first; otherwise 0x80 and
            // above would spread ones into the higher bits. The bytes 00 00 12 34 give 0x1234 =
            // 4660.
            return static_cast<uint32_t>(static_cast<uint8_t>(header[at])) << 24 |
                   static_cast<uint32_t>(static_cast<uint8_t>(header[at + 1])) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(header[at + 2])) << 8 |
                   static_cast<uint8_t>(header[at + 3]);
        };
        const uint32_t off = be32(84), len = be32(88);
        // The Exif block sits at the start of the preview; 1 MiB holds it.
        const size_t want = std::min<uint32_t>(len, 1u << 20);
        preview.resize(want);
        // A preview cut off by the end of the file is still tried with the bytes that were read. A
        // length of 0 reads nothing and counts as a failure.
        const ssize_t got = want ? pread(fd, preview.data(), want, off) : 0;
        ok = got > 0;
        preview.resize(ok ? static_cast<size_t>(got) : 0);
    }
    close(fd);
    return ok && ReadPhotoFactsFromMemory(preview, facts);
}

bool ReadPhotoFactsFromMemory(const std::string& data, PhotoFacts& facts) {
    facts = PhotoFacts{};
    InitialiseMetadataLibrary();
    if (data.size() > 0x7FFFFFFF) return false;
    try {
        auto image = OpenMemory(data);
        return image.get() && FactsOf(*image, facts);
    } catch (const std::exception&) {
        return false;
    }
}

// Gives 1, the upright orientation, whenever the tag is missing, out of the range 1 to 8 or
// unreadable, so callers need no error path.
int ReadOrientation(const std::string& data) {
    InitialiseMetadataLibrary();
    if (data.size() > 0x7FFFFFFF) return 1;
    try {
        auto image = OpenMemory(data);
        if (!image.get()) return 1;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it == exif.end() || it->count() < 1) return 1;
        const long v = it->toLong();
        return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

// The comment goes into both Exif and XMP so that programs reading either one see the same text.
// ReadPhotoFacts looks at UserComment first.
bool WriteCommentInMemory(std::string& data, const std::string& strUtf8) {
    return EditInMemory(data, [&](Exiv2::Image& image) {
        // Exiv2 takes the "charset=Unicode " prefix as the encoding to store and does not keep it
        // as part of the comment.
        image.exifData()["Exif.Photo.UserComment"] = "charset=Unicode " + strUtf8;
        Exiv2::XmpData& xmp = image.xmpData();
        auto old = xmp.findKey(Exiv2::XmpKey("Xmp.dc.description"));
        // The old description is removed first, because add() appends an entry and does not
        // replace one.
        if (old != xmp.end()) xmp.erase(old);
        // An empty comment is an empty UserComment and no description.
        if (strUtf8.empty()) return true;
        Exiv2::LangAltValue value;
        value.read("lang=x-default " + strUtf8);
        xmp.add(Exiv2::XmpKey("Xmp.dc.description"), &value);
        return true;
    });
}

// nOrientation is not range-checked here; the caller must pass 1 to 8. The XMP copy is updated
// when it exists but is not created.
bool WriteOrientationInMemory(std::string& data, int nOrientation) {
    return EditInMemory(data, [&](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(nOrientation);
        Exiv2::XmpData& xmp = image.xmpData();
        auto xo = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (xo != xmp.end()) xo->setValue(std::to_string(nOrientation));
        return true;
    });
}

// Call this after the pixels have been turned: nOrientation is the orientation that was applied to
// them, and nWidth and nHeight are the sizes after the turn.
bool AfterPhysicalRotation(std::string& data, int nOrientation, int nWidth, int nHeight) {
    return EditInMemory(data, [&](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        if (exif.empty()) return true;
        // The pixels are upright now, so a leftover orientation would make viewers turn them
        // again. The cast selects Exif's 16-bit type for the tag.
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
        for (const char* key : {"Exif.Photo.PixelXDimension", "Exif.Image.ImageWidth"}) {
            auto it = exif.findKey(Exiv2::ExifKey(key));
            // Size tags are corrected where they exist and not added elsewhere.
            if (it != exif.end()) it->setValue(std::to_string(nWidth));
        }
        for (const char* key : {"Exif.Photo.PixelYDimension", "Exif.Image.ImageLength"}) {
            auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it != exif.end()) it->setValue(std::to_string(nHeight));
        }
        Exiv2::XmpData& xmp = image.xmpData();
        auto xo = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (xo != xmp.end()) xo->setValue("1");
        // The thumbnail is small: decode, turn, encode again.
        Exiv2::ExifThumb thumb(exif);
        Exiv2::DataBuf old = thumb.copy();
        if (old.size_ > 0 && std::string(thumb.mimeType()) == "image/jpeg") {
            BgrPicture small;
            std::string bytes(reinterpret_cast<const char*>(old.pData_),
                              static_cast<size_t>(old.size_));
            std::string encoded;
            // The thumbnail gets the same turn as the picture, so the two keep matching.
            if (DecodeJpeg(bytes, small) && EncodeJpeg(Orient(small, nOrientation), 85, encoded)) {
                thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(encoded.data()),
                                       static_cast<long>(encoded.size()));
            } else {
                // A thumbnail that cannot be turned would show the old view.
                thumb.erase();
            }
        }
        return true;
    });
}

// Gives newly encoded pixels in data the metadata of source. The three sets are copied into local
// objects first because the source image is gone by the time the edit runs.
bool TransplantMetadata(const std::string& source, std::string& data, int nWidth, int nHeight) {
    InitialiseMetadataLibrary();
    if (source.size() > 0x7FFFFFFF) return false;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    try {
        auto from = OpenMemory(source);
        if (!from.get()) return false;
        from->readMetadata();
        exif = from->exifData();
        iptc = from->iptcData();
        xmp = from->xmpData();
    } catch (const std::exception&) {
        return false;
    }
    return EditInMemory(data, [&](Exiv2::Image& image) {
        // The new pixels are stored as seen, and the old thumbnail would show
        // the picture before the change.
        if (!exif.empty()) {
            // ExifThumb works on the exif object it is given, so this temporary removes the
            // thumbnail tags from the local copy, and source stays unchanged.
            Exiv2::ExifThumb(exif).erase();
            exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
            for (const char* key : {"Exif.Photo.PixelXDimension", "Exif.Image.ImageWidth"}) {
                auto it = exif.findKey(Exiv2::ExifKey(key));
                if (it != exif.end()) it->setValue(std::to_string(nWidth));
            }
            for (const char* key : {"Exif.Photo.PixelYDimension", "Exif.Image.ImageLength"}) {
                auto it = exif.findKey(Exiv2::ExifKey(key));
                if (it != exif.end()) it->setValue(std::to_string(nHeight));
            }
        }
        auto xo = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
        if (xo != xmp.end()) xo->setValue("1");
        // These calls replace whatever metadata data had; a set that is empty in source ends up
        // empty in the result too.
        image.setExifData(exif);
        image.setIptcData(iptc);
        image.setXmpData(xmp);
        return true;
    });
}

} // namespace qvlt::host
