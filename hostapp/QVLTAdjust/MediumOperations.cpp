#include "module/host/TRVMediumOperations.h"

#include <cstring>

namespace {

struct TypeRow {
    const char* pszExt; // upper case, no dot
    int nType;
};

// Ended by the row with a null extension.
constexpr TypeRow kTypes[] = {
    {"JPG", 1}, {"JPEG", 1}, {"TIF", 1},  {"TIFF", 1},  {"BMP", 1}, {"KRW", 1},
    {"AVI", 2}, {"MPG", 2},  {"MPEG", 2}, {"ASF", 2},   {"WMV", 2}, {"MOV", 2},
    {"WAV", 3}, {"WMA", 3},  {"MP3", 3},  {nullptr, 0},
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
    if (dot < nameStart) return TypeUnknown;
    strExt = path.Mid(dot + 1);
    strExt.MakeUpper();
    for (const TypeRow* row = kTypes; row->pszExt; ++row)
        if (strExt == row->pszExt) return row->nType;
    return TypeUnknown;
}
