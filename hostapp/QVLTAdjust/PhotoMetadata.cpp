#include "hostapp/QVLTAdjust/PhotoMetadata.h"

#include <cstdio>
#include <mutex>

#include <exiv2/exiv2.hpp>

namespace qvlt::host {

void InitialiseMetadataLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

bool ParseExifDateTime(const std::string& strText, SYSTEMTIME& st) {
    int y, mo, d, h, mi, s;
    char tail;
    if (strText.size() < 19) return false;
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
    st.wSecond = static_cast<WORD>(s > 59 ? 59 : s);
    return true;
}

namespace {

std::string TrimNul(std::string s) {
    while (!s.empty() && (s.back() == '\0' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

bool ReadPhotoFacts(const std::string& strPath, PhotoFacts& facts) {
    facts = PhotoFacts{};
    InitialiseMetadataLibrary();
    try {
        auto image = Exiv2::ImageFactory::open(strPath, false);
        if (!image.get()) return false;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
            auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it != exif.end() && ParseExifDateTime(it->toString(), facts.stShot)) break;
        }
        auto uc = exif.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
        if (uc != exif.end()) {
            if (auto* cv = dynamic_cast<const Exiv2::CommentValue*>(&uc->value()))
                facts.strComment = TrimNul(cv->comment());
        }
        if (facts.strComment.empty()) {
            const Exiv2::XmpData& xmp = image->xmpData();
            auto it = xmp.findKey(Exiv2::XmpKey("Xmp.dc.description"));
            if (it != xmp.end()) {
                if (auto* lv = dynamic_cast<const Exiv2::LangAltValue*>(&it->value()))
                    facts.strComment = lv->toString(0);
                else
                    facts.strComment = it->toString();
            }
        }
        if (facts.strComment.empty()) {
            auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
            if (it != exif.end()) facts.strComment = TrimNul(it->toString());
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qvlt::host
