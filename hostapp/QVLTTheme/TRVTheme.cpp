/*
 * Loads the bitmaps and fonts for the dialogs and keeps them in three singletons, each created at
 * its first Get. The large view theme hands out bitmaps only after a successful LoadTheme, while
 * the view dialog theme loads itself on first request from the configured path. A load is all or
 * nothing: one bad file releases the whole set. Callers borrow the handles, and those of bitmaps
 * die with the next LoadTheme or ReleaseTheme.
 */
#include "module/host/TRVTheme.h"

#include "module/host/TRVAppConfig.h"

#include "ThemeBitmap.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Drawn sizes of the artwork in art/, one row a drawing.
const TRVThemeBitmapSize g_TRVThemeBitmapSizes[] = {
    {"Back", 112, 34},
    {"Prev", 64, 34},
    {"Next", 64, 34},
    {"ZoomIn", 64, 34},
    {"ZoomOut", 64, 34},
    {"RotateLeft", 52, 40},
    {"RotateRight", 52, 40},
    {"Delete", 52, 40},
    {"Adjust", 60, 40},
    {"Info", 24, 24},
    {"FooterDescHidden", 471, 46},
    {"FooterDescShown", 471, 46},
    {nullptr, 0, 0},
};

namespace {

// This order is also that of the handles in each button's row of bitmaps.
const char* const kStateNames[TRV_BUTTON_STATES] = {"normal", "hover", "pressed", "disabled"};

// A file that can't be opened leaves the vector empty, which comes back as a null bitmap.
HBITMAP LoadThemeBitmap(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    return qvlt::host::ThemeBitmapFromBmp(file.data(), file.size());
}

// Accepts a path with or without a closing separator: "themes/a" gives "themes/a/LargeView/". Null
// or empty gives the relative "LargeView/".
std::string Folder(const char* themePath) {
    std::string folder = themePath ? themePath : "";
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder + "LargeView/";
}

// Loads the four states of each named button; on any failure frees what it
// loaded and gives false.
template <size_t N>
bool LoadButtons(const std::string& folder, const char* const (&names)[N],
                 HBITMAP (&bitmaps)[N][TRV_BUTTON_STATES]) {
    // File names are put together as in "Back_hover.bmp". On failure the handles loaded so far are
    // still in the array, and the calling LoadTheme frees them through ReleaseTheme.
    for (size_t b = 0; b < N; ++b)
        for (int s = 0; s < TRV_BUTTON_STATES; ++s)
            if (!(bitmaps[b][s] =
                      LoadThemeBitmap(folder + names[b] + "_" + kStateNames[s] + ".bmp")))
                return false;
    return true;
}

// Clearing each handle lets a release run again, as it does before every load, without deleting
// anything twice.
void Free(HBITMAP* bitmaps, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bitmaps[i]) DeleteObject(bitmaps[i]);
        bitmaps[i] = nullptr;
    }
}

// Positions here must match the Button values: the name at index b fills the row that GetBitmaps
// returns for button b.
const char* const kLargeViewNames[CTRVLargeViewDlgTheme::ButtonCount] = {
    "Back", "RotateLeft", "RotateRight", "Delete", "ZoomIn", "ZoomOut", "Prev", "Next"};
const char* const kViewNames[CTRVViewDlgTheme::ButtonCount] = {"Adjust", "Info"};
const char* const kFooterNames[CTRVViewDlgTheme::FooterCount] = {"FooterDescHidden",
                                                                 "FooterDescShown"};

} // namespace

// Never destroyed: the platform's object tables may already be gone at exit,
// and the process gives everything back then anyway.
CTRVLargeViewDlgTheme* CTRVLargeViewDlgTheme::Get() {
    static CTRVLargeViewDlgTheme* theme = new CTRVLargeViewDlgTheme;
    return theme;
}

CTRVLargeViewDlgTheme::~CTRVLargeViewDlgTheme() {
    CTRVLargeViewDlgTheme::ReleaseTheme();
}

// The old set goes before the new one is read, so after a failure there are no bitmaps at all
// rather than the previous ones.
BOOL CTRVLargeViewDlgTheme::LoadTheme(const char* pszThemePath) {
    ReleaseTheme();
    if (!LoadButtons(Folder(pszThemePath), kLargeViewNames, m_hBitmaps)) {
        ReleaseTheme();
        return FALSE;
    }
    m_bLoaded = true;
    return TRUE;
}

void CTRVLargeViewDlgTheme::ReleaseTheme() {
    Free(&m_hBitmaps[0][0], std::size(m_hBitmaps) * TRV_BUTTON_STATES);
    m_bLoaded = false;
}

// Points to TRV_BUTTON_STATES handles that the theme still owns.
HBITMAP* CTRVLargeViewDlgTheme::GetBitmaps(Button button) {
    if (!m_bLoaded || button < 0 || button >= ButtonCount) return nullptr;
    return m_hBitmaps[button];
}

CTRVViewDlgTheme* CTRVViewDlgTheme::Get() {
    static CTRVViewDlgTheme* theme = new CTRVViewDlgTheme;
    return theme;
}

CTRVViewDlgTheme::~CTRVViewDlgTheme() {
    CTRVViewDlgTheme::ReleaseTheme();
}

BOOL CTRVViewDlgTheme::LoadTheme(const char* pszThemePath) {
    ReleaseTheme();
    std::string folder = Folder(pszThemePath);
    bool ok = LoadButtons(folder, kViewNames, m_hBitmaps);
    // Stops at the first footer that fails; the later entries are still null from the release
    // above.
    for (int i = 0; ok && i < FooterCount; ++i)
        ok = (m_hFooter[i] = LoadThemeBitmap(folder + kFooterNames[i] + ".bmp")) != nullptr;
    if (!ok) {
        ReleaseTheme();
        return FALSE;
    }
    m_bLoaded = true;
    return TRUE;
}

void CTRVViewDlgTheme::ReleaseTheme() {
    Free(&m_hBitmaps[0][0], std::size(m_hBitmaps) * TRV_BUTTON_STATES);
    Free(m_hFooter, FooterCount);
    m_bLoaded = false;
}

// A failed load is not remembered, so each later request reads the files again until one succeeds.
bool CTRVViewDlgTheme::EnsureLoaded() {
    if (!m_bLoaded) {
        CString path = CTRVAppConfig::GetInstance()->GetThemePath();
        LoadTheme(path.GetString());
    }
    return m_bLoaded;
}

// The range is checked first, so a bad button never starts a load.
HBITMAP* CTRVViewDlgTheme::GetBitmaps(Button button) {
    if (button < 0 || button >= ButtonCount || !EnsureLoaded()) return nullptr;
    return m_hBitmaps[button];
}

HBITMAP* CTRVViewDlgTheme::GetFooterDescBitmaps() {
    return EnsureLoaded() ? m_hFooter : nullptr;
}

CTRVUIFontTheme* CTRVUIFontTheme::Get() {
    static CTRVUIFontTheme* theme = new CTRVUIFontTheme;
    return theme;
}

namespace {
// The dialog face at 9 pt on a 96 dpi screen: 12 pixels of em height.
HFONT DialogFace9pt() {
    // The negative height asks for character height instead of cell height: 9 * 96 / 72 = 12.
    return CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, u"ＭＳ ゴシック");
}
} // namespace

CTRVUIFontTheme::~CTRVUIFontTheme() {
    if (m_hFooter) DeleteObject(m_hFooter);
    if (m_hMeasure) DeleteObject(m_hMeasure);
}

// Made on first use and kept until the destructor, so callers must not delete it. If creation
// fails, the next call tries again.
HFONT CTRVUIFontTheme::GetFooterFont() {
    if (!m_hFooter) m_hFooter = DialogFace9pt();
    return m_hFooter;
}

// A handle of its own, though made with the same settings as the footer font; the destructor
// deletes each separately.
HFONT CTRVUIFontTheme::GetCaptionMeasureFont() {
    if (!m_hMeasure) m_hMeasure = DialogFace9pt();
    return m_hMeasure;
}
