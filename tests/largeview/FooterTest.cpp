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
    // The configuration is one shared instance, so a changed repository or date mode would carry
    // over into later tests.
    void TearDown() override {
        CTRVAppConfig::GetInstance()->SetRepositoryPath(m_savedRepository);
        CTRVAppConfig::GetInstance()->SetDateMode(m_savedDateMode);
        LargeView::TearDown();
    }
    // These initialisers run when the fixture is constructed, before any test body, so they hold
    // the settings as they were before a change.
    CString m_savedRepository = CTRVAppConfig::GetInstance()->GetRepositoryPath();
    int m_savedDateMode = CTRVAppConfig::GetInstance()->GetDateMode();
};

TEST_F(Footer, TheLocationIsTheFolderBelowTheRepositorysParentJoinedByTheHyphenText) {
    const std::string hyphen =
        Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU("QVLTL_Common_HyphenPath"));
    struct Case {
        const char* repository;
        const char* photo;
        std::string expected;
    };
    // For "/R/Library" the parent is "/R", so "Library/2004/05/x.jpg" remains; the file name is
    // dropped and the folders are joined. Blanks around the path are ignored, and both slashes
    // separate folders, even mixed. In the fourth case the parent is "/R/Library/deeper", which
    // does not contain "/R/x.jpg", so the location is empty.
    const Case cases[] = {
        {"/R/Library", "/R/Library/2004/05/x.jpg", "Library" + hyphen + "2004" + hyphen + "05"},
        {"/R/Library", "/R/Library/x.jpg", "Library"},
        {"/R/Library", "  /R/Library/2004/x.jpg  ", "Library" + hyphen + "2004"},
        {"/R/Library/deeper/still", "/R/x.jpg", ""},
        {"C:\\R\\Library", "C:\\R\\Library\\2004\\05\\x.jpg",
         "Library" + hyphen + "2004" + hyphen + "05"},
        {"/R/Library", "/R/Library/2004\\05/x.jpg", "Library" + hyphen + "2004" + hyphen + "05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        // TRVStorageLocation is given only the photo; the repository reaches it through the
        // configuration and must be set before the call.
        CTRVAppConfig::GetInstance()->SetRepositoryPath(c.repository);
        EXPECT_EQ(c.expected, std::string(TRVStorageLocation(c.photo).GetString()));
    }
}

TEST_F(Footer, ThePhotosSizeTextHasItsPixelsAndWholeKilobytes) {
    std::string size;
    CTRVImageDlg dlg;
    dlg.m_pTreeNode = m_leaves[1];
    dlg.m_rcHome = RECT{0, 0, 1000, 700};
    // The text is read in a step because the control exists only while the dialog is open.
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
    // The division drops the remainder: a file of 5000 bytes shows as 4, not 5, in front of the
    // unit text.
    EXPECT_EQ("320x240 (" + std::to_string(bytes / 1024) + kb + ")", size);
}

// The catalogue's date and time as the system writes them for the user.
std::string UsersDate(const SYSTEMTIME& st, DWORD form) {
    // The buffers are zeroed and one byte longer than the size passed on, so they end in a zero
    // even if a call writes nothing.
    char date[256] = {}, time[256] = {};
    ::GetDateFormatA(0x400, form, &st, nullptr, date, 255);
    ::GetTimeFormatA(0x400, 0, &st, nullptr, time, 255);
    return std::string(date) + " " + time;
}

TEST_F(Footer, TheDateIsTheCataloguesInTheUsersFormUnlessThePhotoHasNoDateOfItsOwn) {
    SYSTEMTIME filed{};
    filed.wYear = 2004;
    filed.wMonth = 5;
    filed.wDay = 11;
    filed.wHour = 10;
    filed.wMinute = 20;
    const SYSTEMTIME undated{}; // the catalogue's invalid year
    const std::string unknown =
        Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU("QVLTL_Common_UnknownYear"));
    const std::string shortForm = UsersDate(filed, DATE_SHORTDATE);
    const std::string longForm = UsersDate(filed, DATE_LONGDATE);
    // If the user's short and long forms were equal, the two date mode cases could not be told
    // apart.
    ASSERT_NE(shortForm, longForm);
    struct Case {
        const char* name;
        bool fileHasDate;
        SYSTEMTIME catalogue;
        int dateMode;
        std::string expected;
    };
    // The file's date is 2001 and the catalogue's 2004, so the expected texts show which one is
    // displayed: the catalogue's, but only if the file has a date at all. If either is missing,
    // the text for an unknown year appears.
    const Case cases[] = {
        {"no date in the file", false, filed, 0, unknown},
        {"short form", true, filed, 0, shortForm},
        {"long form", true, filed, 1, longForm},
        {"no date in the catalogue", true, undated, 0, unknown},
    };
    const std::string path = m_folder + "/middle.jpg";
    CQDRDataItem* item = m_leaves[1]->GetDataItem();
    SYSTEMTIME original{};
    // The item's own date is kept here and put back after the loop, as every case overwrites it.
    item->GetDate(original);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The photo is written anew for each case, so a date tag from the case before cannot
        // remain in it.
        ASSERT_TRUE(qvlt::test::WriteJpeg(path, qvlt::test::QuadrantPicture(320, 240)));
        if (c.fileHasDate) {
            ASSERT_TRUE(
                qvlt::test::SetExifTag(path, "Exif.Photo.DateTimeOriginal", "2001:02:03 04:05:06"));
        }
        // Date and mode are set before the dialog opens, because the footer is read in its first
        // step.
        item->SetDate(c.catalogue);
        CTRVAppConfig::GetInstance()->SetDateMode(c.dateMode);
        std::string date;
        CTRVImageDlg dlg;
        dlg.m_pTreeNode = m_leaves[1];
        dlg.m_rcHome = RECT{0, 0, 1000, 700};
        Run(dlg, {[&] {
                CString text;
                dlg.m_stDate.GetWindowText(text);
                date = text.GetString();
                dlg.EndDialog(2);
            }});
        EXPECT_EQ(c.expected, date);
    }
    item->SetDate(original);
}

} // namespace
