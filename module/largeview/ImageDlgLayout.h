// The footer layout of the large view: where each control goes for a client
// size of W x H, and the sizes the template gives the controls the layout
// keeps at their size.
#pragma once

#include <windows.h>

// The footer below the picture frame.
constexpr int TRV_PICTURE_FOOTER_HEIGHT = 93;
constexpr int TRV_FOOTER_DESC_HEIGHT = 42;
// The strip repainted when the information is shown or hidden.
constexpr int TRV_FOOTER_STRIP_LEFT = 204;
constexpr int TRV_FOOTER_STRIP_RIGHT = 675;

// How a coordinate is anchored in the client area.
enum TRVAnchor { TRV_FROM_LEFT, TRV_FROM_RIGHT, TRV_FROM_CENTRE };

// One control of the layout. x = anchor + dx (+ the width of caption
// `xLabel` when it is >= 0); y = H - dyFromBottom. The size is kept (the
// template's) when cx is 0; else cx x cy, less the width of caption `cxLabel`
// when that is >= 0, or exactly the width of caption `sizeIsLabel` when that
// is >= 0. Caption indexes are those of m_nLabelWidth: 6026, 6028, 5044, 6029.
struct TRVLayoutRow {
    UINT id;
    TRVAnchor anchor;
    int dx;
    int xLabel;
    int dyFromBottom;
    int cx;
    int cy;
    int cxLabel;
    int sizeIsLabel;
};

// Ended by a row of id 0.
extern const TRVLayoutRow g_TRVLayout[];

struct TRVLayoutRect {
    int x, y, cx, cy;
    bool kept; // keeps its size, and is shown
};

TRVLayoutRect TRVLayoutPlace(const TRVLayoutRow& row, int W, int H, const int labelWidth[4]);

// The template's sizes of the controls the layout keeps, in pixels and in
// the dialog units of the template font that give them.
struct TRVKeptSize {
    UINT id;
    const char* drawing; // the theme drawing the control shows
    int cx, cy;          // pixels
    int dluX, dluY;      // dialog units
};
extern const TRVKeptSize g_TRVKeptSizes[]; // ended by a row of id 0
