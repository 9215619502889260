/*
 * Accessors of one medium, which keeps its less used parts in an Extras block made on first use.
 * Its path lives in one of two places: split into a shared folder string and a packed name once
 * the catalogue's store holds it, or whole in Extras while the item stands alone. Small helpers
 * hide that choice from the path getters, which convert from UTF-8 to the system code page. A new
 * date or comment is passed on to the tree or catalogue the item belongs to.
 */
#include "module/host/QDRDataItem.h"

#include "hostapp/QVLTComn/CodePageText.h"
#include "hostapp/QVLTComn/HostFiles.h"
#include "hostapp/QVLTMediumManager/DataItemExtras.h"
#include "hostapp/QVLTMediumManager/QDRCatalogue.h"
#include "module/host/QDRDataManager.h"

CQDRDataItem::CQDRDataItem() {
    m_stDate.wYear = c_nInvalidYear;
}
CQDRDataItem::~CQDRDataItem() {
    delete m_pExtras;
}

CQDRDataItem::Extras& CQDRDataItem::GetExtras() const {
    if (!m_pExtras) m_pExtras = new Extras();
    return *m_pExtras;
}

// Folder and name are views into the store or into Extras, so they hold only until the path
// changes. The folder keeps its separator: /a/b.jpg gives /a/ and b.jpg, which joined give the
// path again.
std::string_view CQDRDataItem::FolderPart() const {
    if (m_pFolder) return *m_pFolder;
    if (!m_pExtras) return {};
    const std::string_view path = m_pExtras->strOwnPath;
    return path.substr(0, path.size() - qvlt::host::FileNamePart(path).size());
}

std::string_view CQDRDataItem::NamePart() const {
    if (m_pFolder) return m_pszName;
    if (!m_pExtras) return {};
    return qvlt::host::FileNamePart(m_pExtras->strOwnPath);
}

std::string CQDRDataItem::PathUtf8() const {
    if (!m_pFolder) return m_pExtras ? m_pExtras->strOwnPath : std::string();
    std::string path;
    path.reserve(m_pFolder->size() + std::char_traits<char>::length(m_pszName));
    path.append(*m_pFolder).append(m_pszName);
    return path;
}

// The item keeps the file-system path; callers see it in the system code
// page, as the platform's 8-bit file calls expect it.
CString CQDRDataItem::GetPathName() const {
    return CString(qvlt::host::Utf8ToAnsi(PathUtf8()));
}
CString CQDRDataItem::GetFileName() const {
    return CString(qvlt::host::Utf8ToAnsi(std::string(NamePart())));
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

// A filed medium's comment stays in the catalogue until it is asked for.
CString CQDRDataItem::GetComment() const {
    Extras& extras = GetExtras();
    if (!extras.bCommentKnown) {
        if (auto* catalogue = dynamic_cast<CQDRCatalogue*>(m_pCatalogue))
            extras.strComment = qvlt::host::Utf8ToAnsi(catalogue->ReadComment(m_nId));
        extras.bCommentKnown = true;
    }
    return extras.strComment;
}
CString CQDRDataItem::GetThumbnailPath() const {
    return m_pExtras ? m_pExtras->strThumbnail : CString();
}

void CQDRDataItem::SetDate(const SYSTEMTIME& stDate) {
    m_bDateAvailable = stDate.wYear != c_nInvalidYear;
    // A leaf in a tree moves with its date (the node stays the same).
    if (m_pTree)
        const_cast<CDateTreeModel*>(m_pTree)->Refile(this, stDate);
    else
        m_stDate = stDate;
}

void CQDRDataItem::SetPathName(const CString& strPathName) {
    Extras& extras = GetExtras();
    extras.strOwnPath = qvlt::host::AnsiToUtf8(strPathName.str());
    // With the folder pointer null, FolderPart and NamePart read the own path again.
    m_pFolder = nullptr;
    m_pszName = nullptr;
}
void CQDRDataItem::SetMediumType(int nType) {
    m_nMediumType = nType;
}
void CQDRDataItem::EnablePlay(BOOL bEnable) {
    m_bPlayEnabled = bEnable ? TRUE : FALSE;
}

void CQDRDataItem::SetComment(const CString& strComment) {
    Extras& extras = GetExtras();
    extras.strComment = strComment;
    // Set before the catalogue is told: UpdateComment calls GetComment, which would otherwise read
    // the old text from the row and store it back.
    extras.bCommentKnown = true;
    if (m_pCatalogue) m_pCatalogue->UpdateComment(this);
}

void CQDRDataItem::UnloadAllImages() {
    if (m_pExtras) m_pExtras->strThumbnail.Empty();
}
