/*
 * Turns a client size and four measured caption widths into the position and size of each footer
 * control. The tables hold the numbers, and TRVLayoutPlace evaluates one row at a time without
 * touching a window, so its result depends on its arguments alone. A caller walks g_TRVLayout up
 * to the row of id 0. Controls marked as kept take their size from the dialog template, which
 * draws on g_TRVKeptSizes.
 */
#include "module/largeview/ImageDlgLayout.h"

#include "module/largeview/TRVImageDlg.h"

namespace {
// These index labelWidth, so their order must match the order in which the caption widths are
// stored. kNone is negative because TRVLayoutPlace tests for >= 0.
enum { kDate = 0, kName = 1, kPath = 2, kSize = 3, kNone = -1 };
} // namespace

// clang-format off
const TRVLayoutRow g_TRVLayout[] = {
    // id                  anchor           dx    xLabel dy  cx   cy  cxLabel sizeIsLabel
    {IDC_BTN_BACK,         TRV_FROM_LEFT,     8,  kNone, 42,   0,  0, kNone, kNone},
    {IDC_FOOTER_DESC,      TRV_FROM_LEFT,   204,  kNone, 48,   0,  0, kNone, kNone},
    {IDC_CAPTION_DATE,     TRV_FROM_LEFT,   244,  kNone, 45,   1, 14, kNone, kDate},
    {IDC_CAPTION_NAME,     TRV_FROM_LEFT,   244,  kNone, 31,   1, 14, kNone, kName},
    {IDC_CAPTION_INFO,     TRV_FROM_LEFT,   241,  kNone, 31,  66, 14, kNone, kNone},
    {IDC_CAPTION_PATH,     TRV_FROM_LEFT,   244,  kNone, 17,   1, 14, kNone, kPath},
    {IDC_VALUE_DATE,       TRV_FROM_LEFT,   244,  kDate, 45, 415, 14, kDate, kNone},
    {IDC_VALUE_NAME,       TRV_FROM_LEFT,   244,  kName, 31, 250, 14, kName, kNone},
    {IDC_VALUE_PATH,       TRV_FROM_LEFT,   244,  kPath, 17, 415, 14, kPath, kNone},
    {IDC_CAPTION_SIZE,     TRV_FROM_LEFT,   494,  kNone, 31,   1, 14, kNone, kSize},
    {IDC_VALUE_SIZE,       TRV_FROM_LEFT,   494,  kSize, 31, 179, 14, kSize, kNone},
    {IDC_BTN_DELETE,       TRV_FROM_RIGHT,  -71,  kNone, 48,   0,  0, kNone, kNone},
    {IDC_BTN_ADJUST,       TRV_FROM_RIGHT, -262,  kNone, 48,   0,  0, kNone, kNone},
    {IDC_BTN_ROTATERIGHT,  TRV_FROM_RIGHT, -137,  kNone, 48,   0,  0, kNone, kNone},
    {IDC_BTN_ROTATELEFT,   TRV_FROM_RIGHT, -196,  kNone, 48,   0,  0, kNone, kNone},
    {IDC_BTN_ZOOMIN,       TRV_FROM_CENTRE, 190,  kNone, 87,   0,  0, kNone, kNone},
    {IDC_BTN_ZOOMOUT,      TRV_FROM_CENTRE, 110,  kNone, 87,   0,  0, kNone, kNone},
    {IDC_BTN_NEXT,         TRV_FROM_CENTRE,   5,  kNone, 87,   0,  0, kNone, kNone},
    {IDC_BTN_PREV,         TRV_FROM_CENTRE, -75,  kNone, 87,   0,  0, kNone, kNone},
    {IDC_EDIT_COMMENT,     TRV_FROM_CENTRE,-385,  kNone, 76, 299, 13, kNone, kNone},
    {IDC_BTN_INFO,         TRV_FROM_LEFT,   213,  kNone, 39,   0,  0, kNone, kNone},
    {0, TRV_FROM_LEFT, 0, kNone, 0, 0, 0, kNone, kNone},
};

// Sizes chosen so that each theme bitmap fits whole. Template units of the
// 9 pt dialog face, whose base units are 6 x 13 pixels: 4 units per 6
// pixels across, 8 units per 13 pixels down, rounded up.
const TRVKeptSize g_TRVKeptSizes[] = {
    {IDC_BTN_BACK,        "Back",             112, 34,  75, 21},
    {IDC_BTN_PREV,        "Prev",              64, 34,  43, 21},
    {IDC_BTN_NEXT,        "Next",              64, 34,  43, 21},
    {IDC_BTN_ZOOMIN,      "ZoomIn",            64, 34,  43, 21},
    {IDC_BTN_ZOOMOUT,     "ZoomOut",           64, 34,  43, 21},
    {IDC_BTN_ROTATELEFT,  "RotateLeft",        52, 40,  35, 25},
    {IDC_BTN_ROTATERIGHT, "RotateRight",       52, 40,  35, 25},
    {IDC_BTN_DELETE,      "Delete",            52, 40,  35, 25},
    {IDC_BTN_ADJUST,      "Adjust",            60, 40,  40, 25},
    {IDC_BTN_INFO,        "Info",              24, 24,  16, 15},
    {IDC_FOOTER_DESC,     "FooterDescShown",  471, 46, 314, 29},
    {0, nullptr, 0, 0, 0, 0},
};
// clang-format on

TRVLayoutRect TRVLayoutPlace(const TRVLayoutRow& row, int W, int H, const int labelWidth[4]) {
    TRVLayoutRect r{};
    // For W = 1000 the centre is 500, so the previous button (dx -75) starts at 425, and the
    // delete button (dx -71 from the right) starts at 929. An odd width rounds the centre down.
    const int origin = row.anchor == TRV_FROM_LEFT ? 0 : row.anchor == TRV_FROM_RIGHT ? W : W / 2;
    // A value starts where its caption ends: with a name caption 60 wide, the file name goes to
    // 244 + 60 = 304.
    r.x = origin + row.dx + (row.xLabel >= 0 ? labelWidth[row.xLabel] : 0);
    r.y = H - row.dyFromBottom;
    // The captions carry a cx of 1 for this test: it is not used as a width, but a 0 would mark
    // them as kept and their measured width would be ignored.
    r.kept = row.cx == 0;
    if (r.kept) return r;
    r.cy = row.cy;
    if (row.sizeIsLabel >= 0)
        r.cx = labelWidth[row.sizeIsLabel];
    else
        r.cx = row.cx - (row.cxLabel >= 0 ? labelWidth[row.cxLabel] : 0);
    return r;
}
