// The module's export: its results, the template it carries through the
// resource chain, a fresh dialog per call, and the print class members.
#include <type_traits>

#include "LargeViewFixture.h"
#include "module/host/TRVAppConfig.h"
#include "module/host/TRVPrintFactory.h"
#include "module/largeview/ImageDlgTemplate.h"
#include "module/largeview/LargeViewModule.h"

namespace {

using qvlt::test::LargeView;
namespace hl = qvlt::headless;

const RECT kRect{40, 30, 1040, 730};

TEST_F(LargeView, TheModuleStartedAndTheChainFindsTemplate6000InIt) {
    // The lookups below go through the module's own handle, so there is no point in going on if it
    // has not started.
    ASSERT_TRUE(TRVLargeViewModuleStarted());
    const HMODULE module = TRVLargeViewExtensionModule().hModule;
    EXPECT_NE(nullptr, module);
    // The resource chain is searched for the dialog template, and the handle it returns must be
    // the module's, not that of the application or another link of the chain.
    EXPECT_EQ(module, AfxFindResourceHandle(MAKEINTRESOURCE(6000), RT_DIALOG));
    HRSRC res = FindResourceA(module, MAKEINTRESOURCE(6000), RT_DIALOG);
    ASSERT_NE(nullptr, res);
    EXPECT_EQ(TRVLargeViewTemplateSize(), SizeofResource(module, res));
}

TEST_F(LargeView, BackReturns2AndTheHiddenButton6003Returns8) {
    struct Case {
        const char* name;
        // Runs as a step inside the modal loop, so g_pCurrentDlg points at the open dialog while
        // it is called.
        std::function<void(CTRVImageDlg&)> press;
        int expected;
    };
    const Case cases[] = {
        {"Back clicked", [](CTRVImageDlg& d) { hl::Click(d.m_btnBack.m_hWnd, 20, 15); }, 2},
        {"6003 pressed",
         [](CTRVImageDlg& d) {
             // A hidden button cannot be clicked with the pointer, so the message its click would
             // send goes straight to the dialog: id and notification code packed in wParam, the
             // button's handle in lParam.
             d.SendMessage(WM_COMMAND, MAKEWPARAM(6003, BN_CLICKED),
                           LPARAM(::GetDlgItem(d.m_hWnd, 6003)));
         },
         8},
        {"6001 and 6002 do nothing, then Back",
         [](CTRVImageDlg& d) {
             for (int id : {6001, 6002})
                 d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                               LPARAM(::GetDlgItem(d.m_hWnd, id)));
             // Back is clicked if the window survived both commands; the button's handle would be
             // stale otherwise.
             if (::IsWindow(d.m_hWnd)) hl::Click(d.m_btnBack.m_hWnd, 20, 15);
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = Show(m_leaves[1], kRect, {[&] { c.press(*g_pCurrentDlg); }});
        EXPECT_EQ(c.expected, result);
        // The global must be cleared when the call returns, since the dialog it pointed to has
        // ended.
        EXPECT_EQ(nullptr, g_pCurrentDlg);
    }
}

TEST_F(LargeView, TheWindowOpensAtTheHostsRectangleShowingItsNodesMedium) {
    CRect window;
    CString path;
    CTreeNode* node = nullptr;
    // The values are copied into locals while the dialog is open, because g_pCurrentDlg is null
    // again once Show returns.
    Show(m_leaves[1], kRect, {[&] {
             g_pCurrentDlg->GetWindowRect(&window);
             path = g_pCurrentDlg->m_strPathName;
             node = g_pCurrentDlg->m_pTreeNode;
             g_pCurrentDlg->EndDialog(2);
         }});
    EXPECT_EQ(CRect(kRect), window);
    EXPECT_EQ(m_leaves[1], node);
    EXPECT_EQ(m_leaves[1]->GetDataItem()->GetPathName(), path);
    EXPECT_EQ(m_leaves[1],
              CQDRDataManagerFactory::GetDataManager()->GetDateTreeModel()->GetFocusedTreeNode());
}

TEST_F(LargeView, ADialogThatCannotBeCreatedReturnsMinus1) {
    // A damaged template 6000 in the application's own resources comes first
    // in the chain.
    static const WORD damaged[4] = {1, 0xFFFF, 0, 0};
    HINSTANCE app = AfxGetResourceHandle();
    ASSERT_TRUE(
        QvltRegisterResource(app, RT_DIALOG, MAKEINTRESOURCE(6000), damaged, sizeof damaged));
    // No steps are passed, since a dialog that fails to open has no modal loop to run them.
    EXPECT_EQ(-1, Show(m_leaves[0], kRect, {}));
    EXPECT_EQ(nullptr, g_pCurrentDlg);
    // The module's own template again, so that later calls open.
    ASSERT_TRUE(QvltRegisterResource(app, RT_DIALOG, MAKEINTRESOURCE(6000), TRVLargeViewTemplate(),
                                     TRVLargeViewTemplateSize()));
    // A result of 2 shows that the failed call left nothing behind that keeps a later one from
    // opening.
    EXPECT_EQ(2, Show(m_leaves[0], kRect, {[] { g_pCurrentDlg->EndDialog(2); }}));
}

TEST_F(LargeView, ASecondCallStartsFromTheDefaultsWhileTheInformationSettingPersists) {
    CTRVAppConfig* config = CTRVAppConfig::GetInstance();
    // A known start value: the click on the information button below toggles it from 1 to 0.
    config->SetInfoVisible(1);
    int scale = 0, fileType = 0, labelWidth = 0;
    Show(m_leaves[0], kRect,
         {[] {
              // The scale 4 and the width 300 differ from the constructor's 1 and 44, so either of
              // them surviving into the second call would be noticed.
              g_pCurrentDlg->m_iScale = 4;
              g_pCurrentDlg->m_nLabelWidth[3] = 300;
              hl::Click(g_pCurrentDlg->m_btnInfo.m_hWnd, 5, 5);
          },
          [] { g_pCurrentDlg->EndDialog(2); }});
    EXPECT_EQ(0, config->GetInfoVisible());
    // Start values opposite to the expected ones, so that a step that never ran cannot pass.
    bool infoCaptionShown = false, dateCaptionShown = true;
    Show(m_leaves[0], kRect, {[&] {
             scale = g_pCurrentDlg->m_iScale;
             fileType = g_pCurrentDlg->m_nFileType;
             labelWidth = g_pCurrentDlg->m_nLabelWidth[3];
             infoCaptionShown = g_pCurrentDlg->m_stCaptionInfo.IsWindowVisible();
             dateCaptionShown = g_pCurrentDlg->m_stCaptionDate.IsWindowVisible();
             g_pCurrentDlg->EndDialog(2);
         }});
    EXPECT_EQ(1, scale);
    EXPECT_EQ(1, fileType);
    // This rules out the width left by the first call without fixing the exact number; the
    // constructor's 44 is checked in TheConstructorDefaults.
    EXPECT_GT(300, labelWidth);
    EXPECT_TRUE(infoCaptionShown);
    EXPECT_FALSE(dateCaptionShown);
    // The configuration is one shared instance, so the setting is put back for the tests that
    // follow.
    config->SetInfoVisible(1);
}

TEST_F(LargeView, TheConstructorDefaults) {
    // A non-null marker that points at no dialog and must not be dereferenced. It has to be set
    // before the constructor runs, so that the null found afterwards is known to be the
    // constructor's doing.
    g_pCurrentDlg = reinterpret_cast<CTRVImageDlg*>(this);
    CTRVImageDlg dlg;
    EXPECT_EQ(nullptr, g_pCurrentDlg);
    EXPECT_EQ(1, dlg.m_iScale);
    EXPECT_EQ(1, dlg.m_nFileType);
    EXPECT_EQ(0, dlg.m_bFailed);
    EXPECT_FALSE(dlg.m_bCommentDirty);
    EXPECT_EQ(nullptr, dlg.m_pMedia);
    EXPECT_EQ(nullptr, dlg.m_pImageProc);
    EXPECT_EQ(nullptr, dlg.m_pTreeNode);
    EXPECT_EQ(0, dlg.m_nScrollX + dlg.m_nScrollY + dlg.m_nViewWidth + dlg.m_nViewHeight);
    EXPECT_EQ(0, dlg.m_nImageWidth + dlg.m_nImageHeight);
    const int widths[4] = {73, 73, 73, 44};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(widths[i], dlg.m_nLabelWidth[i]) << i;
    EXPECT_EQ("TRV_TitleBar_LargeView", dlg.m_strTitleKey);
}

TEST_F(LargeView, ThePrintClassCopiesNothingAndKeepsItsVirtualTable) {
    // A class with a virtual function is never trivially copy constructible, so this stops
    // compiling if the class becomes plain data.
    static_assert(!std::is_trivially_copy_constructible_v<CTRVPrintFactory>);
    CTRVPrintFactory a;
    CTRVPrintFactory b(a);
    // Binding the result to a reference lets the next check see that assignment returns the
    // left-hand object itself and not a copy.
    CTRVPrintFactory& r = (b = a);
    EXPECT_EQ(&b, &r);
    // The copy's table is the class's: the same one the original has.
    EXPECT_EQ(*reinterpret_cast<void**>(&a), *reinterpret_cast<void**>(&b));
}

} // namespace
