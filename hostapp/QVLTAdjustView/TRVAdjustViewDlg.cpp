/*
 * Runs the modal window in which a photo's brightness, contrast and saturation are set, previewed
 * and saved as a copy. TRVShowAdjustWindow opens the photo, hands its pixels to the dialog and
 * turns the dialog's result into a return code. OnInitDialog scales the picture down once; after
 * that, slider messages reach WindowProc, and UpdatePreview recomputes the preview from that
 * unadjusted small picture. Saving applies the same levels to the full-size pixels. The dialog
 * template and the extension module are registered during static initialisation, so the order of
 * those definitions matters.
 */
#include "hostapp/QVLTAdjustView/TRVAdjustViewDlg.h"

#include <algorithm>
#include <utility>

#include <resscript.h>

#include "afx/afxdllx.h"
#include "hostapp/QVLTAdjust/TRVImageProc.h"
#include "hostapp/QVLTAdjustView/AdjustedCopy.h"
#include "hostapp/QVLTComn/CodePageText.h"
#include "hostapp/QVLTComn/HostFiles.h"
#include "module/host/TRVAdjustView.h"
#include "module/host/TRVStringService.h"
#include "user/winctrl.h"

namespace {

using qvlt::host::BgrPicture;

// Layout in client pixels.
constexpr int kClientWidth = 660, kClientHeight = 520;
constexpr RECT kPreviewRect = {10, 10, 650, 370};
// The three rows start at 384, 414 and 444. The last one ends at 466, which leaves a gap above the
// buttons at 480.
constexpr int kRowTop = 384, kRowStep = 30, kRowHeight = 22;
constexpr int kLabelLeft = 10, kLabelWidth = 110;
constexpr int kSliderLeft = 130, kSliderWidth = 420;
constexpr int kValueLeft = 560, kValueWidth = 60;
constexpr int kButtonTop = 480, kButtonHeight = 28, kButtonWidth = 150;
constexpr COLORREF kPreviewGround = RGB(0x20, 0x20, 0x20);
constexpr int kPageStep = 10;

// The order is that of the sliders and must match the fields of AdjustLevels, which GetLevels
// fills by index.
const char* const kLevelKeys[kAdjustLevelCount] = {"ADJUST_Brightness", "ADJUST_Contrast",
                                                   "ADJUST_Saturation"};

// The string service delivers UTF-8, while the window text calls here take ANSI strings.
std::string Text(const char* pszKey) {
    return qvlt::host::Utf8ToAnsi(CTRVStringService::GetInstance()->GetTextU(pszKey));
}

// Sizes and texts are placeholders: OnInitDialog moves the controls to pixel positions, as
// template units depend on the font, and puts in the translated texts. The preview and the sliders
// are absent because OnInitDialog creates them itself.
qvlt::user::DialogTemplate MakeTemplate() {
    using qvlt::user::DialogTemplate;
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, kClientWidth,
                     kClientHeight, u"Adjust", u"MS Shell Dlg", 8);
    t.Add(u"BUTTON", IDC_ADJUST_SAVECOPY, u"Save copy", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 10, 10)
        .Add(u"BUTTON", IDC_ADJUST_CLOSEVIEWER, u"Close viewer", BS_PUSHBUTTON | WS_TABSTOP, 0, 0,
             10, 10)
        .Add(u"BUTTON", IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 10, 10);
    for (int i = 0; i < kAdjustLevelCount; ++i)
        t.Add(u"STATIC", IDC_ADJUST_LABEL + i, u"", SS_LEFT, 0, 0, 10, 10)
            .Add(u"STATIC", IDC_ADJUST_VALUE + i, u"0", SS_LEFT, 0, 0, 10, 10);
    return t;
}

AFX_EXTENSION_MODULE g_extension = {};

// The template joins the library's resources before the library joins the
// chain, so the chain never holds it without its template.
const bool g_templateRegistered = [] {
    // The template is never deleted, so the bytes handed over from Get() stay valid until the
    // process ends.
    static const qvlt::user::DialogTemplate* kept = new qvlt::user::DialogTemplate(MakeTemplate());
    return QvltRegisterResource(QvltModuleFromAddress(&g_extension), RT_DIALOG,
                                MAKEINTRESOURCE(IDD_TRV_ADJUSTVIEW), kept->Get(),
                                DWORD(kept->Size())) != FALSE;
}();

// Must stay below g_templateRegistered: within one source file, static objects are initialised in
// the order of their definitions.
CAfxExtensionModuleStart g_start(g_extension, &g_extension);

// Shrinks (nearest sample) to fit the box, never enlarging; the width is cut
// to a multiple of 4 so that the rows are DIB rows as they stand.
BgrPicture FitPreview(const BgrPicture& src, int nBoxWidth, int nBoxHeight) {
    BgrPicture out;
    if (src.nWidth <= 0 || src.nHeight <= 0) return out;
    // The tighter side decides, and 1.0 keeps small pictures at their size. A 4000 x 3000 photo in
    // the 640 x 360 box gets min(1, 0.16, 0.12) = 0.12 and becomes 480 x 360.
    double scale =
        std::min({1.0, double(nBoxWidth) / src.nWidth, double(nBoxHeight) / src.nHeight});
    // DIB rows are padded to 4 bytes, and a width divisible by 4 gives 3 * width bytes that need
    // no padding: 502 becomes 500, with rows of 1500 bytes. The lower limits keep a very narrow or
    // flat picture from vanishing; a width of 3 is drawn as 4 columns with one repeated.
    int w = std::max(4, int(src.nWidth * scale) & ~3);
    int h = std::max(1, int(src.nHeight * scale));
    out.nWidth = w;
    out.nHeight = h;
    out.bytes.resize(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // Multiplying before dividing keeps the mapping exact in whole numbers: with 3000 rows
        // shrunk to 360, row 100 reads source row 833. The wide type keeps the product from
        // overflowing.
        const long long sy = std::min<long long>(src.nHeight - 1, (long long)y * src.nHeight / h);
        for (int x = 0; x < w; ++x) {
            const long long sx = std::min<long long>(src.nWidth - 1, (long long)x * src.nWidth / w);
            const uint8_t* p = &src.bytes[size_t((sy * src.nWidth + sx) * 3)];
            std::copy(p, p + 3, &out.bytes[(size_t(y) * w + x) * 3]);
        }
    }
    return out;
}

// The processor's picture (24 bits, top-down or bottom-up) as plain rows.
bool TakePicture(const CDibBuffer& dib, BgrPicture& out) {
    // Anything but a filled 24-bit picture is refused, since the copy below counts on 3 bytes per
    // pixel.
    if (!dib.m_pPixels || !dib.m_pHeader || dib.m_nBitsPerPixel != 24 || dib.m_nWidth <= 0 ||
        dib.m_nHeight <= 0)
        return false;
    // In a DIB header a positive height means that the bottom row comes first. The rows are then
    // read in reverse, so the result is top-down either way.
    const bool bottomUp = dib.m_pHeader->biHeight > 0;
    out.nWidth = dib.m_nWidth;
    out.nHeight = dib.m_nHeight;
    const size_t row = size_t(dib.m_nWidth) * 3;
    out.bytes.resize(row * dib.m_nHeight);
    for (int y = 0; y < dib.m_nHeight; ++y) {
        const int sy = bottomUp ? dib.m_nHeight - 1 - y : y;
        // Source rows are m_nStride apart and may end in padding, while the result is packed. A
        // row 5 pixels wide has 15 bytes of colour, and only those are copied.
        const BYTE* p = dib.m_pPixels + size_t(sy) * dib.m_nStride;
        std::copy(p, p + row, &out.bytes[row * y]);
    }
    return true;
}

} // namespace

LRESULT CAdjustPreview::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The paint handler fills the background itself, so a separate erase would only cause flicker.
    if (message == WM_ERASEBKGND) return 1;
    if (message != WM_PAINT) return CWnd::WindowProc(message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    CRect rc;
    GetClientRect(&rc);
    HBRUSH ground = CreateSolidBrush(kPreviewGround);
    FillRect(dc, &rc, ground);
    DeleteObject(ground);
    if (m_picture.nWidth > 0) {
        BITMAPINFO info{};
        // The negative height marks the rows as top-down, as FitPreview and TakePicture leave
        // them; a positive one would show the picture upside down.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER),
                          m_picture.nWidth,
                          -m_picture.nHeight,
                          1,
                          24,
                          BI_RGB,
                          0,
                          0,
                          0,
                          0,
                          0};
        // Centres the picture: one 480 wide in a client area of 640 starts at x 80, with the
        // ground showing on both sides.
        const int x = (rc.Width() - m_picture.nWidth) / 2;
        const int y = (rc.Height() - m_picture.nHeight) / 2;
        SetDIBitsToDevice(dc, x, y, m_picture.nWidth, m_picture.nHeight, 0, 0, 0, m_picture.nHeight,
                          m_picture.bytes.data(), &info, DIB_RGB_COLORS);
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

// The strings and the picture come by value and are moved into the members, so a caller that moves
// them in avoids copying the full-size pixels.
CTRVAdjustViewDlg::CTRVAdjustViewDlg(std::string strPath, std::string strOriginal,
                                     bool bHasMetadata, BgrPicture seen)
    : CDialog(IDD_TRV_ADJUSTVIEW), m_strPath(std::move(strPath)),
      m_strOriginal(std::move(strOriginal)), m_bHasMetadata(bHasMetadata), m_seen(std::move(seen)) {
}

BOOL CTRVAdjustViewDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(Text("ADJUST_Title").c_str());
    // The layout is in client pixels: the frame and caption come on top.
    RECT frame{0, 0, kClientWidth, kClientHeight};
    // The call widens the rectangle around the client area, which makes left and top negative. The
    // window size is therefore the difference of the edges, not right and bottom alone.
    AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
    MoveWindow(0, 0, frame.right - frame.left, frame.bottom - frame.top);
    // Over the photo: centred on the work area, where the large view is.
    RECT work{};
    // If the work area cannot be read, the window stays at the top left corner, where the move
    // above put it.
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        CRect rc;
        GetWindowRect(&rc);
        MoveWindow(work.left + (work.right - work.left - rc.Width()) / 2,
                   work.top + (work.bottom - work.top - rc.Height()) / 2, rc.Width(), rc.Height());
    }

    m_preview.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, kPreviewRect.left, kPreviewRect.top,
                       kPreviewRect.right - kPreviewRect.left,
                       kPreviewRect.bottom - kPreviewRect.top, m_hWnd,
                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_ADJUST_PREVIEW)));
    // Scaling happens once here, so a slider move costs only the pixels of the preview, at most
    // 640 x 360, however large the photo is.
    m_previewSource = FitPreview(m_seen, kPreviewRect.right - kPreviewRect.left,
                                 kPreviewRect.bottom - kPreviewRect.top);
    for (int i = 0; i < kAdjustLevelCount; ++i) {
        const int top = kRowTop + i * kRowStep;
        if (CWnd* label = GetDlgItem(IDC_ADJUST_LABEL + i)) {
            label->MoveWindow(kLabelLeft, top + 3, kLabelWidth, kRowHeight - 4);
            label->SetWindowText(Text(kLevelKeys[i]).c_str());
        }
        if (CWnd* value = GetDlgItem(IDC_ADJUST_VALUE + i))
            value->MoveWindow(kValueLeft, top + 3, kValueWidth, kRowHeight - 4);
        m_sliders[i].Create(RECT{kSliderLeft, top, kSliderLeft + kSliderWidth, top + kRowHeight},
                            this, IDC_ADJUST_SLIDER + i);
        m_sliders[i].SetRange(qvlt::host::kAdjustLevelMin, qvlt::host::kAdjustLevelMax);
        m_sliders[i].SetPageSize(kPageStep);
        // SetPos does not notify the parent, so no preview update runs while the later sliders are
        // still to be created.
        m_sliders[i].SetPos(0);
    }
    // The third button is placed from the right edge: 660 - 10 - 150 puts it at 500.
    const struct {
        int nId;
        const char* pszKey;
        int nLeft;
    } buttons[] = {{IDC_ADJUST_SAVECOPY, "ADJUST_SaveCopy", 10},
                   {IDC_ADJUST_CLOSEVIEWER, "ADJUST_CloseViewer", 170},
                   {IDCANCEL, "ADJUST_Cancel", kClientWidth - 10 - kButtonWidth}};
    for (const auto& b : buttons)
        if (CWnd* button = GetDlgItem(b.nId)) {
            button->MoveWindow(b.nLeft, kButtonTop, kButtonWidth, kButtonHeight);
            button->SetWindowText(Text(b.pszKey).c_str());
        }
    // Comes after the loop because it reads all three sliders and fills the value fields.
    UpdatePreview();
    m_sliders[0].SetFocus();
    return FALSE; // the focus is set
}

// Enter in a dialog arrives as IDOK even without such a button, and the default handler would
// close the window. Doing nothing keeps it open.
void CTRVAdjustViewDlg::OnOK() {}

qvlt::host::AdjustLevels CTRVAdjustViewDlg::GetLevels() const {
    return {m_sliders[0].GetPos(), m_sliders[1].GetPos(), m_sliders[2].GetPos()};
}

void CTRVAdjustViewDlg::UpdatePreview() {
    // Each update starts again from the unadjusted picture. Adjusting the previous result would
    // add the levels up and lose whatever was already clamped to 0 or 255.
    m_preview.m_picture = m_previewSource;
    qvlt::host::AdjustPixels(m_preview.m_picture.bytes.data(), m_preview.m_picture.bytes.size() / 3,
                             GetLevels());
    for (int i = 0; i < kAdjustLevelCount; ++i) {
        const int pos = m_sliders[i].GetPos();
        // Positive values get an explicit sign, so the field reads +30, 0 or -30.
        SetDlgItemText(IDC_ADJUST_VALUE + i,
                       (pos > 0 ? "+" + std::to_string(pos) : std::to_string(pos)).c_str());
    }
    if (m_preview.m_hWnd) m_preview.Invalidate(FALSE);
}

void CTRVAdjustViewDlg::OnSaveCopy() {
    std::string saved;
    // Works on m_seen, not on the preview, so the copy has the photo's full size. The path is kept
    // and the window closed only when writing succeeded.
    if (qvlt::host::WriteAdjustedCopy(m_strPath, m_strOriginal, m_bHasMetadata, m_seen, GetLevels(),
                                      saved) == 0) {
        m_strSaved = saved;
        EndDialog(kAdjustResultSaved);
        return;
    }
    // The window stays: the user may change the levels or cancel.
    std::string text = Text("TRV_File_FileWriteFailed");
    const std::string name = qvlt::host::Utf8ToAnsi(qvlt::host::FileNameOf(m_strPath));
    // The name is put in by plain replacement, so a percent sign in a file name has no effect, and
    // a text without %s is shown unchanged.
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    MessageBox(text.c_str(), Text("COMMON_Warning").c_str(), MB_OK | MB_ICONWARNING);
}

// Only the two buttons with their own results are handled here. Cancel goes on to CDialog, which
// ends the window with IDCANCEL.
BOOL CTRVAdjustViewDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_ADJUST_SAVECOPY:
            OnSaveCopy();
            return TRUE;
        case IDC_ADJUST_CLOSEVIEWER:
            EndDialog(kAdjustResultCloseViewer);
            return TRUE;
        default:
            break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CTRVAdjustViewDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HSCROLL) {
        // The action and position in the message are not needed: the slider stores its new
        // position before sending, and UpdatePreview reads all three sliders.
        UpdatePreview();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

// Returns 1 when a copy was saved, 2 when the user asked to close the viewer, and 0 for everything
// else: cancelling, a null path, a failed registration or a photo that cannot be opened or read.
int TRVShowAdjustWindow(const char* pszPath, CString* pOut, int /*nFlags*/) {
    if (!pszPath || !g_start.Started() || !g_templateRegistered) return 0;
    // The caller's path is ANSI and goes to the processor as it is; the file functions and the
    // dialog use the UTF-8 form.
    const std::string path = qvlt::host::AnsiToUtf8(pszPath);
    // A photo that cannot be opened shows no window: the caller has already
    // warned about a missing file, and there is nothing to adjust. The
    // processor's size limits apply before the bytes are read again here.
    CTRVImageProc proc;
    BgrPicture seen;
    if (!proc.Open(CString(pszPath)) || !proc.GetImage(2) || !TakePicture(*proc.GetImage(2), seen))
        return 0;
    // For other formats the original bytes stay empty, and WriteAdjustedCopy then skips carrying
    // over metadata.
    const bool hasMetadata = proc.GetFormat() == CTRVImageProc::FormatJpeg ||
                             proc.GetFormat() == CTRVImageProc::FormatTiff;
    std::string original;
    // Without these bytes a save would have no metadata to carry over, so a failed read ends here,
    // before a window appears.
    if (hasMetadata && !qvlt::host::ReadWholeFile(path, original)) return 0;
    CTRVAdjustViewDlg dlg(path, std::move(original), hasMetadata, std::move(seen));
    switch (dlg.DoModal()) {
    case kAdjustResultSaved:
        // The output string is set only for a saved copy, converted back to the caller's ANSI
        // text, and the caller may pass null if the new path is of no interest.
        if (pOut) *pOut = CString(qvlt::host::Utf8ToAnsi(dlg.GetSavedPath()).c_str());
        return 1;
    case kAdjustResultCloseViewer:
        return 2;
    default:
        return 0;
    }
}
