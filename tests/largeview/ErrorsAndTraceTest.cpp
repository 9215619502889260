// The warning box of every error code, the blanked footer, and the trace
// points read back from the host's trace file at level 5.
#include <string>

#include "LargeViewFixture.h"
#include "module/host/TRVImageProc.h"
#include "module/host/TRVStringService.h"
#include "module/largeview/ImageDlgErrors.h"
#include "module/runtime/TextConvert.h"

namespace {

using qvlt::test::LargeView;
using qvlt::test::ReadTrace;
using qvlt::test::TraceLine;
namespace hl = qvlt::headless;

// Expected texts are fetched by key from the same host service, so the cases hold no wording of
// their own.
std::string Text(const char* key) {
    return CTRVStringService::GetInstance()->GetTextU(key);
}

// Builds the expected text on its own, without calling TRVFormatWithName: only the first "%s" is
// replaced, so "%s and %s" with "a.jpg" gives "a.jpg and %s". A text without "%s" comes back
// unchanged, and "%%" is not reduced to "%".
std::string WithName(std::string text, const std::string& name) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

struct Box {
    std::string text, caption;
    UINT type = 0;
};

class Errors : public LargeView {
protected:
    // The boxes shown while `act` runs in the open dialog of the middle medium.
    std::vector<Box> Boxes(std::function<void(CTRVImageDlg&)> act) {
        std::vector<Box> boxes;
        // The responder is installed before the dialog opens, so a box shown while it opens is
        // recorded too. It answers OK at once, so no box waits for a user.
        qvlt::user::SetMessageBoxResponder(
            [&](const std::u16string& text, const std::u16string& caption, UINT type) {
                boxes.push_back({AnsiFromWide(text), AnsiFromWide(caption), type});
                return IDOK;
            });
        CTRVImageDlg dlg;
        dlg.m_pTreeNode = m_leaves[1];
        dlg.m_rcHome = RECT{0, 0, 1000, 700};
        // Closing is a step of its own after `act`; without it the dialog would stay open and Run
        // would not come back.
        Run(dlg, {[&] { act(dlg); }, [&] { dlg.EndDialog(2); }});
        // The responder holds a reference to the local `boxes`, so it must be taken out before
        // this method returns.
        qvlt::user::SetMessageBoxResponder({});
        return boxes;
    }
    static std::string AnsiFromWide(const std::u16string& w) {
        std::string out;
        // UTF-16 to UTF-8 (the texts are compared in UTF-8).
        for (size_t i = 0; i < w.size(); ++i) {
            uint32_t c = w[i];
            // A high surrogate takes the next unit with it: D83D DE00 becomes 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. The length check comes first, so w[++i] stays inside the string.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size())
                c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                // The shift binds tighter than the "or": for U+00E9 the bytes are C0 | 3 = C3 and
                // 80 | 29 = A9.
                out += char(0xC0 | c >> 6);
                out += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                // U+20AC splits into 2, 02 and 2C, which gives the bytes E2 82 AC.
                out += char(0xE0 | c >> 12);
                out += char(0x80 | (c >> 6 & 0x3F));
                out += char(0x80 | (c & 0x3F));
            } else {
                // The joined pair 0x1F600 from above ends as F0 9F 98 80.
                out += char(0xF0 | c >> 18);
                out += char(0x80 | (c >> 12 & 0x3F));
                out += char(0x80 | (c >> 6 & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
};

TEST_F(Errors, EveryCodeShowsItsTextUnderTheWarningCaptionWithOnlyOk) {
    struct Case {
        int code;
        std::string expected;
    };
    const std::string name = "middle.jpg";
    // The codes -13, 0 and -1 have an empty expected text, yet they still count as cases: a box
    // must appear for them too, with caption and type as usual. Code -5 is compared with the plain
    // text, without a name put in.
    const Case cases[] = {
        {-2, WithName(Text("TRV_File_FileOpenFailed"), name)},
        {-3, WithName(Text("TRV_File_FileReadFailed"), name)},
        {-4, WithName(Text("TRV_File_FileWriteFailed"), name)},
        {-5, Text("TRV_File_FileReadOnly")},
        {-6, WithName(Text("TRV_File_FileNotExist"), name)},
        {-12, WithName(Text("EX_CAPTURE_VA7315"), name)},
        {-14, WithName(Text("TRV_Error_CannotRotate"), name)},
        {-15, WithName(Text("TRV_Rotate_NoneSelectedMediums"), name)},
        {-13, ""},
        {0, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each code gets a dialog of its own, so nothing left by one code can reach the next.
        const std::vector<Box> boxes = Boxes([&](CTRVImageDlg& d) { d.ShowErrorMessage(c.code); });
        // This has to stop the test, because boxes[0] below needs an element.
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(c.expected, boxes[0].text);
        EXPECT_EQ(Text("COMMON_Warning"), boxes[0].caption);
        // Comparing the whole type value, not single bits, is what rules out a second button or
        // another icon.
        EXPECT_EQ(UINT(MB_OK | MB_ICONEXCLAMATION), boxes[0].type);
        // WithName leaves a text without "%s" as it is, so the comparison above would pass even if
        // the name were nowhere in the box. This check closes that gap for the codes that name the
        // photo.
        if (c.code != -5 && !c.expected.empty()) {
            EXPECT_NE(std::string::npos, boxes[0].text.find(name));
        }
    }
}

// A host text takes the name in its first "%s" only; "%%" is one "%", and
// every other conversion, a later "%s" and a lone "%" at the end stay as
// written, so a translation can never make the box read a missing argument.
TEST(FormatWithName, OnlyTheFirstPercentSTakesTheName) {
    // In "%%s" the pair "%%" is consumed first, so the "s" after it is ordinary text and no name
    // goes in. In "%d then %s" the "%d" does not use up the name.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"Delete %s?", "Delete a.jpg?"},
        {"%s", "a.jpg"},
        {"%s and %s", "a.jpg and %s"},
        {"100%% of %s", "100% of a.jpg"},
        {"%%s", "%s"},
        {"%d %x %n", "%d %x %n"},
        {"%d then %s", "%d then a.jpg"},
        {"ends in %", "ends in %"},
        {"no name", "no name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, TRVFormatWithName(c.format, "a.jpg")) << c.format;
}

TEST_F(Errors, ReadOnlyShowsItsTextWithoutTheNameEvenWithAPlaceholder) {
    EXPECT_EQ(std::string::npos,
              Boxes([](CTRVImageDlg& d) { d.ShowErrorMessage(-5); })[0].text.find("middle.jpg"));
}

TEST_F(Errors, CodeOneIsTheProcessorsErrorAndShowsNothingWithoutOne) {
    // With the processor deleted, code 1 has no error to look up, and not even an empty box may
    // appear.
    EXPECT_TRUE(Boxes([](CTRVImageDlg& d) {
                    CTRVImageProcFactory::DeleteImageProcessor(&d.m_pImageProc);
                    d.ShowErrorMessage(1);
                }).empty());
    // The processor holds -6 while the dialog is given 1, so the text of -6 proves that the code
    // was taken from the processor. A failed assertion in here leaves only the lambda; the count
    // check after it then ends the test.
    const std::vector<Box> boxes = Boxes([](CTRVImageDlg& d) {
        ASSERT_NE(nullptr, d.m_pImageProc);
        d.m_pImageProc->SetError(-6);
        d.ShowErrorMessage(1);
    });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(WithName(Text("TRV_File_FileNotExist"), "middle.jpg"), boxes[0].text);
}

TEST_F(Errors, ShowErrorInfoBlanksTheFooterValuesAndTheComment) {
    std::vector<std::string> texts;
    Boxes([&](CTRVImageDlg& d) {
        // The values are first set to "x", so an empty text afterwards can only come from
        // ShowErrorInfo and not from a field that was empty already.
        CWnd* values[] = {&d.m_stDate, &d.m_edComment, &d.m_stName, &d.m_stSize, &d.m_stPath};
        for (CWnd* v : values)
            v->SetWindowText("x");
        d.ShowErrorInfo();
        for (CWnd* v : values) {
            CString t;
            v->GetWindowText(t);
            // The texts are copied out while the dialog is open, since its controls are gone when
            // the comparison runs.
            texts.push_back(t.GetString());
        }
    });
    EXPECT_EQ(std::vector<std::string>(5, ""), texts);
}

class Trace : public LargeView {};

TEST_F(Trace, EveryPointIsAPairOnConsecutiveLinesAtLevel5AndItsDetailLevel) {
    // The trace file may already hold lines of earlier work. Their count is taken first and that
    // many are erased below, so only the lines of this dialog are examined.
    const size_t before = ReadTrace().size();
    // Show makes the dialog itself, so the steps reach it through g_pCurrentDlg. ShowErrorInfo is
    // called directly to make sure its point is written.
    Show(m_leaves[1], RECT{0, 0, 1000, 700},
         {[] { g_pCurrentDlg->ShowErrorInfo(); }, [] { g_pCurrentDlg->EndDialog(2); }});
    std::vector<TraceLine> lines = ReadTrace();
    lines.erase(lines.begin(), lines.begin() + long(before));
    // Each entry gives the place, the text and the detail level expected beside the level 5 line.
    // A method with an Enter and a Leave point needs two entries.
    const std::vector<qvlt::test::TracePoint> points = {
        {"CTRVImageDlg::OnInitDialog", "Enter OnInitDialog ...", 2},
        {"CTRVImageDlg::OnInitDialog", "Leave OnInitDialog ...", 2},
        {"CTRVImageDlg::RecalcLayout", "Enter RecalcLayout ...", 3},
        {"CTRVImageDlg::RecalcLayout", "Leave RecalcLayout ...", 3},
        {"CTRVImageDlg::UpdateView", "Enter UpdateView ...", 3},
        {"CTRVImageDlg::UpdateView", "Leave UpdateView ...", 3},
        {"CTRVImageDlg::UpdateButtonState", "do UpdateButtonState ...", 2},
        {"CTRVImageDlg::GetPrevTreeNode", "do GetPrevTreeNode ...", 3},
        {"CTRVImageDlg::GetNextTreeNode", "do GetNextTreeNode ...", 3},
        {"CTRVImageDlg::ShowErrorInfo", "do ShowErrorInfo ...", 2},
    };
    qvlt::test::ExpectTracePairs(lines, points, GetCurrentThreadId());
}

TEST_F(Trace, ALayoutBeforeTheControlsExistIsAnErrorPointWithTheMethodName) {
    const size_t before = ReadTrace().size();
    {
        // The dialog is only constructed, never opened, so the layout finds no control windows.
        CTRVImageDlg dlg;
        // The last error is set directly before the call, so the number in the error line is
        // known.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        dlg.RecalcLayout();
    }
    std::vector<TraceLine> lines = ReadTrace();
    lines.erase(lines.begin(), lines.begin() + long(before));
    size_t at = 0;
    // Lines before the error point are skipped. If the text is missing, `at` ends at the size and
    // the assertion below fails before any element is read.
    while (at < lines.size() && lines[at].text != "Invalid window handler ...")
        ++at;
    // Two lines are needed: the level 5 text and the level 1 line that follows it with the error
    // details.
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(5, lines[at].level);
    EXPECT_EQ(1, lines[at + 1].level);
    EXPECT_EQ("CTRVImageDlg::RecalcLayout", lines[at + 1].place);
    EXPECT_EQ(lines[at].line + 1, lines[at + 1].line);
    EXPECT_EQ("error=" + std::to_string(ERROR_INVALID_WINDOW_HANDLE) + " method=RecalcLayout",
              lines[at + 1].tail);
    // Nothing was laid out.
    for (const TraceLine& l : lines)
        EXPECT_NE("Leave RecalcLayout ...", l.text);
}

} // namespace
