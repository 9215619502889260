// The photo footer: the storage location below the repository's parent and
// the size text.
#include <string>

#include "LargeViewFixture.h"
#include "module/host/TRVAppConfig.h"
#include "module/host/TRVStringService.h"
#include "module/runtime/TextConvert.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

using qvlt::test::LargeView;

class Footer : public LargeView {
protected:
    void TearDown() override {
        CTRVAppConfig::GetInstance()->SetRepositoryPath(m_savedRepository);
        LargeView::TearDown();
    }
    CString m_savedRepository = CTRVAppConfig::GetInstance()->GetRepositoryPath();
};

TEST_F(Footer, TheLocationIsTheFolderBelowTheRepositorysParentJoinedByTheHyphenText) {
    const std::string hyphen =
        Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU("QVLTL_Common_HyphenPath"));
    struct Case {
        const char* repository;
        const char* photo;
        std::string expected;
    };
    const Case cases[] = {
        {"/R/Library", "/R/Library/2004/05/x.jpg", "Library" + hyphen + "2004" + hyphen + "05"},
        {"/R/Library", "/R/Library/x.jpg", "Library"},
        {"/R/Library", "  /R/Library/2004/x.jpg  ", "Library" + hyphen + "2004"},
        {"/R/Library/deeper/still", "/R/x.jpg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        CTRVAppConfig::GetInstance()->SetRepositoryPath(c.repository);
        EXPECT_EQ(c.expected, std::string(TRVStorageLocation(c.photo).GetString()));
    }
}

TEST_F(Footer, ThePhotosSizeTextHasItsPixelsAndWholeKilobytes) {
    std::string size;
    CTRVImageDlg dlg;
    dlg.m_pTreeNode = m_leaves[1];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    Run(dlg, {[&] {
            CString text;
            dlg.m_stSize.GetWindowText(text);
            size = text.GetString();
            dlg.EndDialog(2);
        }});
    const long long bytes =
        static_cast<long long>(qvlt::test::ReadBytes(m_folder + "/middle.jpg").size());
    const std::string kb =
        Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU("QVLTL_Common_KB"));
    EXPECT_EQ("320x240 (" + std::to_string(bytes / 1024) + kb + ")", size);
}

} // namespace
