// The large view's themes and fonts (host library QVLTTheme). The bitmaps and
// fonts belong to the theme: callers use them and never delete them.
#pragma once

#include <windows.h>

// The four bitmaps of a themed button, in the order the buttons take them.
enum TRVButtonState {
    TRV_STATE_NORMAL,
    TRV_STATE_HOVER,
    TRV_STATE_PRESSED,
    TRV_STATE_DISABLED,
    TRV_BUTTON_STATES
};

// The large view's own buttons, loaded from <theme path>/LargeView.
class CTRVLargeViewDlgTheme {
public:
    enum Button { Back, Left, Right, Delete, ZoomIn, ZoomOut, Prev, Next, ButtonCount };

    static CTRVLargeViewDlgTheme* Get();
    virtual ~CTRVLargeViewDlgTheme();

    // Loads every bitmap; FALSE, with nothing held, when one is missing or
    // unreadable. Loading again first releases what is held.
    virtual BOOL LoadTheme(const char* pszThemePath);
    virtual void ReleaseTheme();

    // The button's four bitmaps (TRVButtonState order), or null while not loaded.
    HBITMAP* GetBitmaps(Button button);

protected:
    CTRVLargeViewDlgTheme() = default;

private:
    HBITMAP m_hBitmaps[ButtonCount][TRV_BUTTON_STATES] = {};
    bool m_bLoaded = false;
};

// The viewer's shared buttons and the footer strips. Loaded from the
// configured theme path on first use, or explicitly.
class CTRVViewDlgTheme {
public:
    enum Button { Adjust, Info, ButtonCount };
    // The footer description strip while the information is hidden, then shown.
    enum { FOOTER_INFO_HIDDEN, FOOTER_INFO_SHOWN, FooterCount };

    static CTRVViewDlgTheme* Get();
    virtual ~CTRVViewDlgTheme();

    virtual BOOL LoadTheme(const char* pszThemePath);
    virtual void ReleaseTheme();

    HBITMAP* GetBitmaps(Button button);
    // The two footer strips, adjacent, in the order above.
    HBITMAP* GetFooterDescBitmaps();

protected:
    CTRVViewDlgTheme() = default;

private:
    bool EnsureLoaded();

    HBITMAP m_hBitmaps[ButtonCount][TRV_BUTTON_STATES] = {};
    HBITMAP m_hFooter[FooterCount] = {};
    bool m_bLoaded = false;
};

// Fonts of the footer: the dialog face at 9 pt, once for the texts and once
// for measuring the captions.
class CTRVUIFontTheme {
public:
    static CTRVUIFontTheme* Get();
    ~CTRVUIFontTheme();

    HFONT GetFooterFont();
    HFONT GetCaptionMeasureFont();

private:
    CTRVUIFontTheme() = default;

    HFONT m_hFooter = nullptr;
    HFONT m_hMeasure = nullptr;
};

// Pixel sizes of the themed bitmaps, for laying out the controls that show them.
struct TRVThemeBitmapSize {
    const char* name;
    int width;
    int height;
};
extern const TRVThemeBitmapSize g_TRVThemeBitmapSizes[];
