// Kinds of media the host knows, by file extension.
#pragma once

#include <afxstr.h>

class CTRVMediumOperations {
public:
    // The medium types of the host's library (CQDRDataItem::GetMediumType).
    enum { TypeUnknown = 0, TypePhoto = 1, TypeMovie = 2, TypeSound = 3 };

    // Movies and sounds are played; photos are shown.
    static constexpr bool IsPlayable(int nType) { return nType == TypeMovie || nType == TypeSound; }

    // The type of the file by its extension, which is returned in upper case
    // without the dot (empty when the name has none).
    static int GetFileType(const char* pszPathName, CString& strExt);
};
