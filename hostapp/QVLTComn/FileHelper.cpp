#include "module/host/FileHelper.h"

#include "hostapp/QVLTComn/HostFiles.h"

CString CFileHelper::GetParentPathName(const CString& strPathName) {
    std::string path = strPathName.str();
    // A trailing separator names the same folder: "a/b/" is "a/b".
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return CString(qvlt::host::FolderOf(path));
}
