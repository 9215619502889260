#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "module/host/TRVAppConfig.h"
#include "module/host/TRVTheme.h"
#include "tests/hostapp/HostFixtures.h"

namespace {

namespace fs = std::filesystem;

// The build tree's theme folder, which the configuration names by default.
std::string ThemePath() {
    return CTRVAppConfig::GetInstance()->GetThemePath().GetString();
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> bgr; // rows as the DIB section holds them
};

Pixels Read(HBITMAP bitmap) {
    DIBSECTION ds{};
    Pixels p;
    if (!bitmap || GetObjectW(bitmap, sizeof ds, &ds) != int(sizeof ds) || !ds.dsBm.bmBits)
        return p;
    p.width = ds.dsBm.bmWidth;
    p.height = ds.dsBm.bmHeight;
    const auto* bits = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    p.bgr.assign(bits, bits + size_t(ds.dsBm.bmWidthBytes) * p.height);
    return p;
}

// Share of the pixels where two pictures of one size differ.
double Differing(const Pixels& a, const Pixels& b) {
    size_t n = 0, differ = 0;
    for (size_t i = 0; i + 2 < a.bgr.size() && i + 2 < b.bgr.size(); i += 3, ++n)
        differ += std::memcmp(&a.bgr[i], &b.bgr[i], 3) != 0;
    return n ? double(differ) / double(n) : 0;
}

int SizeRow(const char* name) {
    for (int i = 0; g_TRVThemeBitmapSizes[i].name; ++i)
        if (std::strcmp(g_TRVThemeBitmapSizes[i].name, name) == 0) return i;
    return -1;
}

void ExpectStatesOfButton(HBITMAP* states, const char* sizeName) {
    ASSERT_NE(nullptr, states) << sizeName;
    int row = SizeRow(sizeName);
    ASSERT_GE(row, 0) << sizeName;
    Pixels p[TRV_BUTTON_STATES];
    for (int s = 0; s < TRV_BUTTON_STATES; ++s) {
        p[s] = Read(states[s]);
        EXPECT_EQ(g_TRVThemeBitmapSizes[row].width, p[s].width) << sizeName << " state " << s;
        EXPECT_EQ(g_TRVThemeBitmapSizes[row].height, p[s].height) << sizeName << " state " << s;
    }
    // Every state is plainly different from every other: a good part of the
    // button changes, not a stray pixel.
    for (int a = 0; a < TRV_BUTTON_STATES; ++a)
        for (int b = a + 1; b < TRV_BUTTON_STATES; ++b)
            EXPECT_GT(Differing(p[a], p[b]), 0.10) << sizeName << " states " << a << " and " << b;
}

TEST(LargeViewTheme, LoadsFourPlainlyDifferentStatesForEachButton) {
    CTRVLargeViewDlgTheme* theme = CTRVLargeViewDlgTheme::Get();
    ASSERT_TRUE(theme->LoadTheme(ThemePath().c_str()));
    const struct {
        CTRVLargeViewDlgTheme::Button button;
        const char* drawing;
    } buttons[] = {
        {CTRVLargeViewDlgTheme::Back, "Back"},         {CTRVLargeViewDlgTheme::Left, "RotateLeft"},
        {CTRVLargeViewDlgTheme::Right, "RotateRight"}, {CTRVLargeViewDlgTheme::Delete, "Delete"},
        {CTRVLargeViewDlgTheme::ZoomIn, "ZoomIn"},     {CTRVLargeViewDlgTheme::ZoomOut, "ZoomOut"},
        {CTRVLargeViewDlgTheme::Prev, "Prev"},         {CTRVLargeViewDlgTheme::Next, "Next"}};
    for (const auto& b : buttons)
        ExpectStatesOfButton(theme->GetBitmaps(b.button), b.drawing);
    // Rotating left and right are mirror images, not the same drawing.
    EXPECT_GT(Differing(Read(theme->GetBitmaps(CTRVLargeViewDlgTheme::Left)[0]),
                        Read(theme->GetBitmaps(CTRVLargeViewDlgTheme::Right)[0])),
              0.02);
    theme->ReleaseTheme();
    EXPECT_EQ(nullptr, theme->GetBitmaps(CTRVLargeViewDlgTheme::Back));
}

TEST(LargeViewTheme, AFolderWithAMissingOrDamagedBitmapLoadsNothing) {
    std::string root = qvlt::test::MakeTempFolder("theme");
    fs::copy(ThemePath(), root, fs::copy_options::recursive);
    CTRVLargeViewDlgTheme* theme = CTRVLargeViewDlgTheme::Get();
    ASSERT_TRUE(theme->LoadTheme(root.c_str()));

    // A file cut short inside its rows.
    fs::path next = fs::path(root) / "LargeView" / "Next_pressed.bmp";
    fs::resize_file(next, fs::file_size(next) - 10);
    EXPECT_FALSE(theme->LoadTheme(root.c_str()));
    EXPECT_EQ(nullptr, theme->GetBitmaps(CTRVLargeViewDlgTheme::Back));

    fs::remove(next);
    EXPECT_FALSE(theme->LoadTheme(root.c_str()));
    EXPECT_FALSE(theme->LoadTheme(nullptr));
    EXPECT_TRUE(theme->LoadTheme(ThemePath().c_str()));
    theme->ReleaseTheme();
}

TEST(ViewTheme, LoadsTheSharedButtonsAndTheTwoFooterStripsOnFirstUse) {
    CTRVViewDlgTheme* theme = CTRVViewDlgTheme::Get();
    ExpectStatesOfButton(theme->GetBitmaps(CTRVViewDlgTheme::Adjust), "Adjust");
    ExpectStatesOfButton(theme->GetBitmaps(CTRVViewDlgTheme::Info), "Info");
    HBITMAP* footer = theme->GetFooterDescBitmaps();
    ASSERT_NE(nullptr, footer);
    Pixels hidden = Read(footer[CTRVViewDlgTheme::FOOTER_INFO_HIDDEN]);
    Pixels shown = Read(footer[CTRVViewDlgTheme::FOOTER_INFO_SHOWN]);
    EXPECT_EQ(471, hidden.width);
    EXPECT_EQ(46, shown.height);
    // The shown strip's panel is the captions' background colour (0x7A7A1E as
    // a COLORREF), so a caption's own background blends into it. Rows are
    // bottom-up: (300, 23) of the strip is row 22 from the bottom.
    const size_t stride = (size_t(shown.width) * 3 + 3) & ~size_t(3);
    const uint8_t* px = &shown.bgr[22 * stride + 300 * 3];
    EXPECT_EQ(0x7A, px[0]);
    EXPECT_EQ(0x7A, px[1]);
    EXPECT_EQ(0x1E, px[2]);
    // The hidden strip has no panel there: the dialog's colour 0xD6D6AD.
    px = &hidden.bgr[22 * stride + 300 * 3];
    EXPECT_EQ(0xD6, px[0]);
    EXPECT_EQ(0xD6, px[1]);
    EXPECT_EQ(0xAD, px[2]);
}

TEST(UiFontTheme, BothFooterFontsAreTheDialogFaceAtNinePoints) {
    CTRVUIFontTheme* fonts = CTRVUIFontTheme::Get();
    HFONT footer = fonts->GetFooterFont(), measure = fonts->GetCaptionMeasureFont();
    ASSERT_NE(nullptr, footer);
    ASSERT_NE(nullptr, measure);
    EXPECT_EQ(footer, fonts->GetFooterFont());
    for (HFONT font : {footer, measure}) {
        LOGFONTW lf{};
        ASSERT_EQ(int(sizeof lf), GetObjectW(font, sizeof lf, &lf));
        EXPECT_EQ(-12, lf.lfHeight);
        EXPECT_EQ(std::u16string(u"ＭＳ ゴシック"), std::u16string(lf.lfFaceName));
    }
    // The face's metrics: ASCII is half the em, 6 pixels a character.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, measure);
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Size:", 5, &extent));
    EXPECT_EQ(30, extent.cx);
    SelectObject(dc, old);
    DeleteDC(dc);
}

} // namespace
