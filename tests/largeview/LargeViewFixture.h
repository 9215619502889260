// A small date tree of three media and the modal runs of the large view on
// the headless backend.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/headless.h"
#include "module/host/QDRDataManager.h"
#include "module/host/TRVImageProc.h"
#include "module/largeview/TRVImageDlg.h"
#include "tests/support/TraceLog.h"

namespace qvlt::test {

// The trace file's lines so far (the suite traces at level 5).
std::vector<TraceLine> ReadTrace();

// A processor that decodes as the host's does but whose rotations or
// comment writes fail with a write error, as a full disk would make them.
class FailingProcessor : public ITRVImageProc {
public:
    FailingProcessor(ITRVImageProc* inner, bool rotations, bool comments = false)
        : m_inner(inner), m_rotations(rotations), m_comments(comments) {}
    ~FailingProcessor() override { CTRVImageProcFactory::DeleteImageProcessor(&m_inner); }
    BOOL Open(const CString& path) override { return m_inner->Open(path); }
    BOOL RotateLeft(int mode) override { return m_rotations ? Fail() : m_inner->RotateLeft(mode); }
    BOOL RotateRight(int mode) override {
        return m_rotations ? Fail() : m_inner->RotateRight(mode);
    }
    CDibBuffer* GetImage(int kind) override { return m_inner->GetImage(kind); }
    BOOL WriteComment(CString* comment) override {
        return m_comments ? Fail() : m_inner->WriteComment(comment);
    }
    BOOL ReadDateAndComment(SYSTEMTIME* date, CString* comment) override {
        return m_inner->ReadDateAndComment(date, comment);
    }
    BOOL IsLoaded() override { return m_inner->IsLoaded(); }
    BOOL IsDrawable() override { return m_inner->IsDrawable(); }
    void SetError(int error) override { m_inner->SetError(error); }
    int GetError() override { return m_inner->GetError(); }

private:
    BOOL Fail() {
        m_inner->SetError(-4);
        return FALSE;
    }
    ITRVImageProc* m_inner;
    bool m_rotations, m_comments;
};

class LargeView : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the dialog modally, one step per idle turn; DoModal's result.
    static INT_PTR Run(CTRVImageDlg& dlg, std::vector<std::function<void()>> steps);
    // The same through the module's export, the steps finding the dialog in
    // g_pCurrentDlg.
    static int Show(CTreeNode* node, RECT rc, std::vector<std::function<void()>> steps);
    // A control's rectangle in the dialog's client coordinates.
    static CRect ClientRectOf(CWnd& dlg, UINT id);

    // The three leaves in date order: first.jpg, middle.jpg, last.jpg, photos
    // of 320 x 240 pixels.
    std::vector<CDataNode*> m_leaves;
    std::string m_folder;
};

} // namespace qvlt::test
