/*
 * Sorts a path into photo, movie, sound or unknown by its extension alone, without opening the
 * file. The text after the last dot of the file name is upper-cased, handed back to the caller and
 * looked up in a fixed table.
 */
#include "module/host/TRVMediumOperations.h"

#include <cstring>

namespace {

struct TypeRow {
    const char* pszExt; // upper case, no dot
    int nType;
};

constexpr int kPhoto = CTRVMediumOperations::TypePhoto;
constexpr int kMovie = CTRVMediumOperations::TypeMovie;
constexpr int kSound = CTRVMediumOperations::TypeSound;
constexpr int kNone = CTRVMediumOperations::TypeUnknown;

// Ended by the row with a null extension.
constexpr TypeRow kTypes[] = {
    {"JPG", kPhoto},  {"JPEG", kPhoto}, {"TIF", kPhoto}, {"TIFF", kPhoto},
    {"BMP", kPhoto},  {"KRW", kPhoto},  {"AVI", kMovie}, {"MPG", kMovie},
    {"MPEG", kMovie}, {"ASF", kMovie},  {"WMV", kMovie}, {"MOV", kMovie},
    {"WAV", kSound},  {"WMA", kSound},  {"MP3", kSound}, {nullptr, kNone},
};

} // namespace

int CTRVMediumOperations::GetFileType(const char* pszPathName, CString& strExt) {
    strExt.Empty();
    if (!pszPathName) return TypeUnknown;
    CString path(pszPathName);
    int slash = path.ReverseFind('/');
    int back = path.ReverseFind('\\');
    int nameStart = (slash > back ? slash : back) + 1;
    int dot = path.ReverseFind('.');
    // A dot in a folder name does not count: in "a.b/file" the dot is at 1 and the name starts at
    // 4, so strExt stays empty.
    if (dot < nameStart) return TypeUnknown;
    strExt = path.Mid(dot + 1);
    strExt.MakeUpper();
    // An extension missing from the table still comes back in strExt, with the unknown type.
    for (const TypeRow* row = kTypes; row->pszExt; ++row)
        if (strExt == row->pszExt) return row->nType;
    return TypeUnknown;
}
