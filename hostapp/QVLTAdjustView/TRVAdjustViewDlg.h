// The adjust window: the photo's preview, a slider per level and the three
// commands.
#pragma once

#include <string>

#include "afx/afxwin.h"
#include "hostapp/QVLTAdjust/PictureCodecs.h"
#include "hostapp/QVLTAdjustView/AdjustSlider.h"
#include "hostapp/QVLTAdjustView/PixelAdjust.h"

constexpr UINT IDD_TRV_ADJUSTVIEW = 6100;
constexpr int IDC_ADJUST_SAVECOPY = 6101;
constexpr int IDC_ADJUST_CLOSEVIEWER = 6102;
constexpr int IDC_ADJUST_PREVIEW = 6103;
// Label, slider and value of each level follow from these, one per level.
constexpr int IDC_ADJUST_LABEL = 6110;
constexpr int IDC_ADJUST_SLIDER = 6120;
constexpr int IDC_ADJUST_VALUE = 6130;
constexpr int kAdjustLevelCount = 3; // brightness, contrast, saturation

// The dialog's own results; TRVShowAdjustWindow turns them into 1 and 2.
constexpr int kAdjustResultSaved = 100;
constexpr int kAdjustResultCloseViewer = 101;

// Paints the adjusted preview centred on a dark ground.
class CAdjustPreview : public CWnd {
public:
    qvlt::host::BgrPicture m_picture; // width a multiple of 4: rows need no padding

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CTRVAdjustViewDlg : public CDialog {
public:
    // The photo's bytes and its picture as seen; bHasMetadata for formats
    // whose Exif is carried into the copy.
    CTRVAdjustViewDlg(std::string strPath, std::string strOriginal, bool bHasMetadata,
                      qvlt::host::BgrPicture seen);

    BOOL OnInitDialog() override;
    void OnOK() override; // Return is consumed: nothing here is a default
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    qvlt::host::AdjustLevels GetLevels() const;
    const std::string& GetSavedPath() const { return m_strSaved; }
    // Test view of the controls.
    CAdjustSlider& Slider(int nLevel) { return m_sliders[nLevel]; }
    CAdjustPreview& Preview() { return m_preview; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void UpdatePreview();
    void OnSaveCopy();

    std::string m_strPath;
    std::string m_strOriginal;
    bool m_bHasMetadata;
    qvlt::host::BgrPicture m_seen;
    qvlt::host::BgrPicture m_previewSource;
    CAdjustSlider m_sliders[kAdjustLevelCount];
    CAdjustPreview m_preview;
    std::string m_strSaved;
};
