// The large view's warning box keyed by error codes, and the blanked footer.
#include <string>

#include "module/host/QDRDataItem.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVStringService.h"
#include "module/host/TreeNode.h"
#include "module/largeview/ImageDlgErrors.h"
#include "module/largeview/ImageDlgTrace.h"
#include "module/largeview/TRVImageDlg.h"
#include "module/runtime/TextConvert.h"
#include "module/runtime/WideApi.h"

// clang-format off
const TRVErrorText g_TRVErrorTexts[] = {
    {-2,  "TRV_File_FileOpenFailed",        true},
    {-3,  "TRV_File_FileReadFailed",        true},
    {-4,  "TRV_File_FileWriteFailed",       true},
    {-5,  "TRV_File_FileReadOnly",          false},
    {-6,  "TRV_File_FileNotExist",          true},
    {-12, "EX_CAPTURE_VA7315",              true},
    {-14, "TRV_Error_CannotRotate",         true},
    {-15, "TRV_Rotate_NoneSelectedMediums", true},
    {0, nullptr, false},
};
// clang-format on

const TRVErrorText* TRVFindErrorText(int nCode) {
    // The null key ends the search, not the code, so looking up 0 returns null like any other
    // unknown code.
    for (const TRVErrorText* e = g_TRVErrorTexts; e->key; ++e)
        if (e->code == nCode) return e;
    return nullptr;
}

std::string TRVFormatWithName(const std::string& format, const std::string& name) {
    // The text is the host's; only its one "%s" takes the name, so a stray
    // conversion in a translation cannot read arguments that were not passed.
    std::string out;
    // Later "%s" pairs are copied as they stand: "%s: 100%% %s" with the name a.jpg gives "a.jpg:
    // 100% %s". The inserted name is not scanned again, so a percent sign in it stays as it is.
    bool named = false;
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%" that ends the text has no partner to look at and is copied as an ordinary
        // character.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !named) {
                out += name;
                named = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::string TRVErrorMessageText(int nCode, const std::string& fileNameUtf8) {
    const TRVErrorText* e = TRVFindErrorText(nCode);
    if (!e) return std::string();
    const std::string text = CTRVStringService::GetInstance()->GetTextU(e->key);
    // A row without withName returns the host text untouched, so "%%" stays doubled there.
    return e->withName ? TRVFormatWithName(text, fileNameUtf8) : text;
}

void CTRVImageDlg::ShowErrorMessage(int nCode) {
    // Code 1 is no error itself but stands for the one last stored in m_pImageProc. Without that
    // object there is nothing to report, and no box appears.
    if (nCode == 1) {
        if (!m_pImageProc) return;
        nCode = m_pImageProc->GetError();
    }
    // Stays empty when no leaf is current; the message then has a gap where the name would go.
    std::string name;
    if (auto* leaf = dynamic_cast<CDataNode*>(m_pTreeNode))
        name = AnsiToUtf8(leaf->GetDataItem()->GetFileName().GetString());
    const std::string caption = CTRVStringService::GetInstance()->GetTextU("COMMON_Warning");
    MessageBoxU(m_hWnd, TRVErrorMessageText(nCode, name), caption, MB_OK | MB_ICONEXCLAMATION);
}

void CTRVImageDlg::ShowErrorInfo() {
    TRV_TRACE(5, "ShowErrorInfo", "do ShowErrorInfo ...");
    TRV_TRACE(2, "ShowErrorInfo", "do ShowErrorInfo ...");
    // Emptied instead of hidden; a control whose window does not exist yet is passed over.
    CWnd* blanked[] = {&m_stDate, &m_edComment, &m_stName, &m_stSize, &m_stPath};
    for (CWnd* c : blanked)
        if (c->m_hWnd) c->SetWindowText("");
}
