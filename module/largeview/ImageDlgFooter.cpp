// The information footer of a photo or a played medium: shooting date, file name, size and
// storage location. Texts of the string service go into the controls in
// the system code page.
#include <algorithm>
#include <string>

#include "module/host/FileHelper.h"
#include "module/host/QDRDataItem.h"
#include "module/host/TRVAppConfig.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVStringService.h"
#include "module/host/TreeNode.h"
#include "module/largeview/ImageDlgTrace.h"
#include "module/largeview/TRVImageDlg.h"
#include "module/readers/table/MediumTypeTable.h"
#include "module/runtime/DibBuffer.h"
#include "module/runtime/TextConvert.h"

namespace {

constexpr LCID kUserDefaultLocale = 0x400;

std::string HostText(const char* key) {
    return Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU(key));
}

// The date and the time as the system formats them for the user's locale.
std::string DateText(const SYSTEMTIME& st) {
    // Zeroed and one byte longer than the length passed on, so a format call that fails leaves an
    // empty part and the result is still terminated.
    char date[256] = {}, time[256] = {};
    const DWORD form = CTRVAppConfig::GetInstance()->GetDateMode() ? DATE_LONGDATE : DATE_SHORTDATE;
    ::GetDateFormatA(kUserDefaultLocale, form, &st, nullptr, date, 255);
    CTRVAppConfig::GetInstance()->GetTimeMode(); // the time keeps the system's default form
    ::GetTimeFormatA(kUserDefaultLocale, 0, &st, nullptr, time, 255);
    return std::string(date) + " " + time;
}

// The file's length in whole KB; 0 when it is not found.
long long FileSizeKB(const CString& path) {
    CFileFind find;
    if (!find.FindFile(path.GetString())) return 0;
    // CFileFind fills in the details of the found file only after FindNextFile, so GetLength must
    // come after it. The division rounds down: 1536 bytes give 1, and 1023 bytes give 0.
    find.FindNextFile();
    return static_cast<long long>(find.GetLength() / 1024);
}

} // namespace

// Gives the folder of a file relative to the parent of the repository, with the separators
// replaced by the host's hyphen text. The result starts with the repository's own folder name.
CString TRVStorageLocation(const CString& strPathName) {
    CString path = strPathName;
    path.Trim();
    HostText("QVLTL_Common_RepositoryAlias"); // fetched, and takes no part
    const CString repository =
        CFileHelper::GetParentPathName(CTRVAppConfig::GetInstance()->GetRepositoryPath());
    const CString folder = CFileHelper::GetParentPathName(path);
    // Works by lengths alone and so relies on the file lying below the repository's parent; the 1
    // is the separator between them. With the parent "D:\Pics" (7) and the folder
    // "D:\Pics\Lib\2004\May" (20), 12 characters stay: "Lib\2004\May". Zero or less gives an empty
    // location.
    const int keep = folder.GetLength() - repository.GetLength() - 1;
    std::string rest = keep > 0 ? folder.Right(keep).GetString() : "";
    const std::string hyphen = HostText("QVLTL_Common_HyphenPath");
    std::string out;
    for (char c : rest)
        if (c == '\\' || c == '/')
            out += hyphen;
        else
            out += c;
    return CString(out.c_str());
}

void CTRVImageDlg::ShowImageInfo() {
    auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode);
    if (!m_pImageProc || !leaf) return;
    TRV_TRACE(5, "ShowImageInfo", "do ShowImageInfo ...");
    TRV_TRACE(2, "ShowImageInfo", "do ShowImageInfo ...");
    // Zeroed, so a read that fills in no date leaves year 0 and the unknown-year text stands.
    SYSTEMTIME own{};
    CString comment;
    m_pImageProc->ReadDateAndComment(&own, &comment);
    std::string date = HostText("QVLTL_Common_UnknownYear");
    // The photo's own date only decides whether a date is shown; the text comes from the date
    // filed with the item. A photo of 2004 filed under 2005 shows 2005, and an invalid filed year
    // keeps the unknown-year text.
    if (own.wYear != 0) {
        SYSTEMTIME filed{};
        leaf->GetDataItem()->GetDate(filed);
        if (filed.wYear != CQDRDataItem::c_nInvalidYear) date = DateText(filed);
    }
    m_stDate.SetWindowText(date.c_str());
    m_edComment.SetWindowText(comment.GetString());
    const CDibBuffer* picture = m_pImageProc->GetImage(2);
    // The rotate commands test these two members, so they must follow each change of picture. No
    // picture gives 0 x 0, which the size test refuses.
    m_nImageWidth = picture ? picture->m_nWidth : 0;
    m_nImageHeight = picture ? picture->m_nHeight : 0;
    CString name(FileNamePart(m_strPathName.GetString()).c_str());
    m_stName.SetWindowText(SetLongText(name, IDC_VALUE_NAME, 0).GetString());
    // A 1600 x 1200 photo of 358400 bytes reads "1600x1200 (350" followed by the host's unit text
    // and ")".
    const std::string size =
        FormatString("%dx%d (%lld%s)", m_nImageWidth, m_nImageHeight, FileSizeKB(m_strPathName),
                     HostText("QVLTL_Common_KB").c_str());
    m_stSize.SetWindowText(size.c_str());
    CString location = TRVStorageLocation(m_strPathName);
    m_stPath.SetWindowText(SetLongText(location, IDC_VALUE_PATH, 0).GetString());
}

// Returns -1 without a leaf, otherwise the result of GetMediumInfo. A negative result does not
// stop the footer: date, name, size and location are filled in all the same.
int CTRVImageDlg::ShowMediumInfo() {
    auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode);
    if (!leaf) return -1;
    TRV_TRACE(5, "ShowMediumInfo", "do ShowMediumInfo ...");
    MediumInfo info{};
    const int result = GetMediumInfo(AnsiToUtf8(m_strPathName.GetString()), info);
    SYSTEMTIME filed{};
    leaf->GetDataItem()->GetDate(filed);
    m_stDate.SetWindowText(DateText(filed).c_str());
    // A failed read or a negative dimension counts as 0, so an unreadable movie shows "0x0" before
    // its file size.
    const int width = result < 0 ? 0 : std::max(info.nWidth, 0);
    const int height = result < 0 ? 0 : std::max(info.nHeight, 0);
    CString name(FileNamePart(m_strPathName.GetString()).c_str());
    m_stName.SetWindowText(SetLongText(name, IDC_VALUE_NAME, 0).GetString());
    const std::string kb = HostText("QVLTL_Common_KB");
    const long long sizeKB = FileSizeKB(m_strPathName);
    // Only a movie has pixels worth showing; a sound shows its length alone.
    const std::string size = m_nFileType == 2
                                 ? FormatString("%dx%d (%lld%s)", width, height, sizeKB, kb.c_str())
                                 : FormatString("%lld%s", sizeKB, kb.c_str());
    m_stSize.SetWindowText(size.c_str());
    CString location = TRVStorageLocation(m_strPathName);
    m_stPath.SetWindowText(SetLongText(location, IDC_VALUE_PATH, 0).GetString());
    return result;
}
