/*
 * Picks a reader by file name extension and has it fill one information record. GetMediumType
 * turns the extension into a table row; GetMediumInfo makes that row's reader, gives it a local
 * record and a tag store, and adds the shot time from the tags before copying the record out.
 * Thrown integers and memory failures become -1, with the cause in the detail record. Row numbers
 * are the medium types themselves, so moving a row changes results, and "qbm" returns 3 without a
 * search.
 */
#include "module/readers/table/MediumTypeTable.h"

#include <new>
#include <utility>

#include "module/exif/ExifTagStore.h"
#include "module/exif/KnownTags.h"
#include "module/readers/BmpReader.h"
#include "module/readers/JpegReader.h"
#include "module/readers/TiffReader.h"
#include "module/readers/media/AudioReader.h"
#include "module/readers/media/AviReader.h"
#include "module/readers/media/KrwReader.h"
#include "module/readers/media/MpegReader.h"
#include "module/runtime/WideApi.h"

namespace {

constexpr const char* kJpegNames[] = {"JPG", "JPEG", ""};
constexpr const char* kTiffNames[] = {"TIF", "TIFF", ""};
constexpr const char* kKrwNames[] = {"KRW", ""};
constexpr const char* kBmpNames[] = {"BMP", ""};
constexpr const char* kAviNames[] = {"AVI", ""};
constexpr const char* kMovNames[] = {"MOV", ""};
constexpr const char* kMpegNames[] = {"MPG", "MPEG", ""};
constexpr const char* kAsfNames[] = {"ASF", ""};
constexpr const char* kWmvNames[] = {"WMV", ""};
constexpr const char* kWavNames[] = {"WAV", ""};
constexpr const char* kWmaNames[] = {"WMA", ""};
constexpr const char* kMp3Names[] = {"MP3", ""};

// Independent of the locale; the bytes of non-ASCII UTF-8 characters pass unchanged.
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
        // Testing b for its end first keeps the index inside b when a is longer; the check after
        // the loop rejects a when it is only the start of b, as "JP" is of "JPG".
        if (b[i] == '\0' || UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return b[i] == '\0';
}

// The text after the last "." of the file name part; the whole file name part
// when it has no ".". Both "\" and "/" separate.
std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot in a folder name does not count: "old.files\jpg" gives "jpg", which then matches like
    // an extension.
    if (dot == std::string::npos || dot < nameStart) return path.substr(nameStart);
    return path.substr(dot + 1);
}

} // namespace

// Row number = medium type; readers are one factory each.
constexpr MediumTypeRow g_MediumTypeTable[] = {
    {kJpegNames, &CreateJpegReader}, // 0
    {kTiffNames, &CreateTiffReader}, // 1
    {kKrwNames, &CreateKrwReader},   // 2
    {kBmpNames, &CreateBmpReader},   // 3
    {kAviNames, &CreateAviReader},   // 4
    {kMovNames, &CreatePlainReader}, // 5
    {kMpegNames, &CreateMpegReader}, // 6
    {kAsfNames, &CreateAsfReader},   // 7
    {kWmvNames, &CreateAsfReader},   // 8
    {kWavNames, &CreateAudioReader}, // 9
    {kWmaNames, &CreateAudioReader}, // 10
    {kMp3Names, &CreateAudioReader}, // 11
    {nullptr, nullptr},
};

int GetMediumType(const std::string& path) {
    const std::string extension = ExtensionOf(path);
    // Reached by names such as "clip." and by paths that end in a separator.
    if (extension.empty()) return -1;
    const DWORD attributes = GetFileAttributesU(path);
    // The invalid value has all bits set and would pass for a directory, so it is ruled out first.
    // A file whose attributes cannot be had is still typed by its name.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return -1;
    // The host's packed theme images are BMP files.
    if (EqualsNoCase(extension, "qbm")) return 3;
    for (int type = 0; g_MediumTypeTable[type].pExtensions != nullptr; ++type) {
        for (const char* const* pName = g_MediumTypeTable[type].pExtensions; **pName != '\0';
             ++pName) {
            if (EqualsNoCase(extension, *pName)) return type;
        }
    }
    return -1;
}

// Walks text and pattern together: a '9' takes a digit into the running number, and any other
// character must match and closes a field. In "2004:07:15 18:30:05" the first colon stores 2004;
// the seconds have no separator after them and are stored after the loop.
bool ParseExifDateTime(const char* text, size_t length, SYSTEMTIME& time) {
    static constexpr char kPattern[] = "9999:99:99 99:99:99";
    WORD fields[6] = {};
    int closed = 0;
    WORD running = 0;
    size_t i = 0;
    for (; kPattern[i] != '\0'; ++i) {
        if (i >= length) return false;
        const char c = text[i];
        if (kPattern[i] == '9') {
            if (c < '0' || c > '9') return false;
            running = static_cast<WORD>(running * 10 + (c - '0'));
        } else {
            if (c != kPattern[i]) return false;
            fields[closed++] = running;
            running = 0;
        }
    }
    // The text has to end where the pattern does.
    if (i < length && text[i] != '\0') return false;
    fields[closed] = running;
    // Also zeroes the weekday and milliseconds, which the text does not give.
    time = SYSTEMTIME{};
    time.wYear = fields[0];
    time.wMonth = fields[1];
    time.wDay = fields[2];
    time.wHour = fields[3];
    time.wMinute = fields[4];
    time.wSecond = fields[5];
    return true;
}

int GetMediumInfo(const std::string& path, MediumInfo& info, MediumInfoDetail* pDetail) {
    MediumInfoDetail detail;
    // With a stand-by record the code below need not test for null.
    if (pDetail == nullptr) pDetail = &detail;
    *pDetail = MediumInfoDetail{};
    CExifTagStore tags;
    const int type = GetMediumType(path);
    pDetail->nType = type;
    // bThrown is still false here, which tells an unmatched type from a reader that failed.
    if (type < 0) return -1;
    try {
        std::shared_ptr<CMediumReader> pReader(g_MediumTypeTable[type].pfnCreate());
        if (!pReader) return -1;
        MediumInfo local{};
        // Stays -1 unless the reader sets it; the stream readers' ReadInfo does not.
        local.nQuality = -1;
        (void)pReader->ReadInfo(path, local, &tags);

        const TagEntry* pDate = tags.m_tagsExif.Find(TAG_DATE_TIME_ORIGINAL);
        // The value is read as characters only when its type is ASCII. A date that does not parse
        // leaves the shot time zero.
        if (pDate != nullptr && pDate->type == TIFF_ASCII && pDate->pValue != nullptr)
            ParseExifDateTime(reinterpret_cast<const char*>(pDate->pValue), pDate->count,
                              local.stShotTime);

        local.bThumbnail = pReader->m_bThumbnail;
        local.bAdobeRgb = pReader->m_bAdobeRgb;
        info = local;

        // Quarter turns: report the size as the picture is to be seen.
        const int orientation = pReader->GetOrientation(path);
        pDetail->nOrientation = orientation;
        // A 1600 x 1200 picture with orientation 6 is reported as 1200 x 1600; 1 to 4 only mirror
        // or half-turn and keep the size.
        if (orientation >= 5 && orientation <= 8) std::swap(info.nWidth, info.nHeight);
    } catch (int code) {
        pDetail->bThrown = true;
        pDetail->nThrown = code;
        return -1;
    } catch (const std::bad_alloc&) {
        pDetail->bThrown = true;
        // The same integer the factories throw when memory is short.
        pDetail->nThrown = -1;
        return -1;
    }
    return 0;
}
