#include "module/host/QDRDataItem.h"

#include "hostapp/QVLTComn/CodePageText.h"
#include "hostapp/QVLTComn/HostFiles.h"
#include "module/host/QDRDataManager.h"

CQDRDataItem::CQDRDataItem() {
    m_stDate.wYear = c_nInvalidYear;
}
CQDRDataItem::~CQDRDataItem() = default;

// The item keeps the file-system path; callers see it in the system code
// page, as the platform's 8-bit file calls expect it.
CString CQDRDataItem::GetPathName() const {
    return CString(qvlt::host::Utf8ToAnsi(m_strPathName.str()));
}
CString CQDRDataItem::GetFileName() const {
    return CString(qvlt::host::Utf8ToAnsi(qvlt::host::FileNameOf(m_strPathName.str())));
}
void CQDRDataItem::GetDate(SYSTEMTIME& stDate) const {
    stDate = m_stDate;
}
BOOL CQDRDataItem::IsDateAvailable() const {
    return m_bDateAvailable;
}
int CQDRDataItem::GetMediumType() const {
    return m_nMediumType;
}
BOOL CQDRDataItem::IsPlayEnabled() const {
    return m_bPlayEnabled;
}
CString CQDRDataItem::GetComment() const {
    return m_strComment;
}
CString CQDRDataItem::GetThumbnailPath() const {
    return m_strThumbnail;
}

void CQDRDataItem::SetDate(const SYSTEMTIME& stDate) {
    m_stDate = stDate;
    m_bDateAvailable = stDate.wYear != c_nInvalidYear;
}

void CQDRDataItem::SetPathName(const CString& strPathName) {
    m_strPathName = qvlt::host::AnsiToUtf8(strPathName.str());
}
void CQDRDataItem::SetMediumType(int nType) {
    m_nMediumType = nType;
}
void CQDRDataItem::EnablePlay(BOOL bEnable) {
    m_bPlayEnabled = bEnable ? TRUE : FALSE;
}

void CQDRDataItem::SetComment(const CString& strComment) {
    m_strComment = strComment;
    if (m_pCatalogue) m_pCatalogue->UpdateComment(this);
}

void CQDRDataItem::UnloadAllImages() {
    m_strThumbnail.Empty();
}
