// Path helpers of the host. "/" and "\" both separate.
#pragma once

#include <afxstr.h>

class CFileHelper {
public:
    // The folder that holds a path, without a trailing separator; "/" for an
    // entry of the root folder; empty when the path has no folder part.
    static CString GetParentPathName(const CString& strPathName);
};
