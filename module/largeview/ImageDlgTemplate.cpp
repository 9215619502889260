/*
 * Builds the dialog template of the large view in memory and hands out its address and size. Build
 * adds the controls one by one, and those the layout never resizes get their size from
 * g_TRVKeptSizes, so a change to a drawing's size belongs in that table. Template runs Build on
 * the first request and keeps the result, which makes both public functions speak of the same
 * object whichever is called first.
 */
#include "module/largeview/ImageDlgTemplate.h"

#include <resscript.h>

#include "module/largeview/ImageDlgLayout.h"
#include "module/largeview/TRVImageDlg.h"
#include "module/runtime/Compiler.h"

namespace {

using qvlt::user::DialogTemplate;

// The template's size of a control the layout keeps at its size.
SIZE KeptDlu(UINT id) {
    // The back button's 75 x 21 units come to 112.5 x 34.1 pixels, enough for its 112 x 34
    // drawing. An id without a row, such as the three hidden buttons, gets 10 x 10.
    for (const TRVKeptSize* k = g_TRVKeptSizes; k->id; ++k)
        if (k->id == id) return SIZE{k->dluX, k->dluY};
    return SIZE{10, 10};
}

DialogTemplate Build() {
    // At 6 x 13 base units the 612 x 347 units are about 918 x 564 pixels of client area.
    DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT, 0, 0, 612,
                     347, QVLT_WIDE_TEXT(""), QVLT_WIDE_TEXT("ＭＳ ゴシック"), 9);
    constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
    // Without WS_VISIBLE and disabled, these buttons neither show nor take input until other code
    // changes that.
    constexpr DWORD kHiddenOff = WS_CHILD | WS_DISABLED;
    constexpr DWORD kOwnerDraw = BS_OWNERDRAW | WS_TABSTOP;
    // The layout moves everything but the hidden buttons; the positions
    // here only matter before the first layout.
    auto button = [&](UINT id, const WCHAR* caption, DWORD style, int x, int y) {
        SIZE s = KeptDlu(id);
        t.AddAsWritten(QVLT_WIDE_TEXT("BUTTON"), int(id), caption, style, x, y, s.cx, s.cy);
    };
    button(IDC_BTN_BACK, QVLT_WIDE_TEXT("BackView"), kShown | kOwnerDraw, 5, 318);
    button(IDC_BTN_HIDDEN2, QVLT_WIDE_TEXT("Button2"), kHiddenOff | kOwnerDraw, 90, 318);
    button(IDC_BTN_HIDDEN3, QVLT_WIDE_TEXT("Button3"), kHiddenOff | kOwnerDraw, 110, 318);
    button(IDC_BTN_HIDDEN4, QVLT_WIDE_TEXT("Button4"), kHiddenOff | kOwnerDraw, 130, 318);
    button(IDC_BTN_PREV, QVLT_WIDE_TEXT("Prev"), kShown | kOwnerDraw, 255, 290);
    button(IDC_BTN_NEXT, QVLT_WIDE_TEXT("Next"), kShown | kOwnerDraw, 310, 290);
    button(IDC_BTN_ZOOMIN, QVLT_WIDE_TEXT("ZoomIn"), kShown | kOwnerDraw, 430, 290);
    button(IDC_BTN_ZOOMOUT, QVLT_WIDE_TEXT("ZoomOut"), kShown | kOwnerDraw, 375, 290);
    button(IDC_BTN_ROTATELEFT, QVLT_WIDE_TEXT("Left"), kShown | kOwnerDraw, 480, 314);
    button(IDC_BTN_ROTATERIGHT, QVLT_WIDE_TEXT("Right"), kShown | kOwnerDraw, 520, 314);
    button(IDC_BTN_DELETE, QVLT_WIDE_TEXT("Delete"), kShown | kOwnerDraw, 565, 314);
    // The one button here without the owner-draw style; its size still comes from the kept sizes.
    button(IDC_BTN_ADJUST, QVLT_WIDE_TEXT("Adjust"), kShown | BS_PUSHBUTTON | WS_TABSTOP, 435, 314);
    button(IDC_BTN_INFO, QVLT_WIDE_TEXT("I"), kShown | kOwnerDraw, 142, 321);
    struct Text {
        UINT id;
        const WCHAR* caption;
        DWORD style;
        int x, y, cx;
    };
    // Only the path value starts visible; the other captions and values stay hidden until they are
    // shown by code. Their widths serve until the layout sets measured ones.
    const Text texts[] = {
        {IDC_CAPTION_DATE, QVLT_WIDE_TEXT("撮  影  日:"), WS_CHILD | SS_LEFT, 163, 317, 49},
        {IDC_CAPTION_NAME, QVLT_WIDE_TEXT("ファイル名:"), WS_CHILD | SS_LEFT, 163, 326, 49},
        {IDC_CAPTION_SIZE, QVLT_WIDE_TEXT("サイズ:"), WS_CHILD | SS_LEFT, 329, 326, 29},
        {IDC_CAPTION_PATH, QVLT_WIDE_TEXT("保  存  先:"), WS_CHILD | SS_LEFT, 163, 335, 49},
        {IDC_CAPTION_INFO, QVLT_WIDE_TEXT("写真情報"), WS_CHILD | SS_CENTER, 161, 326, 44},
        {IDC_VALUE_DATE, QVLT_WIDE_TEXT("date"), WS_CHILD | SS_LEFT, 212, 317, 228},
        {IDC_VALUE_NAME, QVLT_WIDE_TEXT("name"), WS_CHILD | SS_LEFT, 212, 326, 118},
        {IDC_VALUE_SIZE, QVLT_WIDE_TEXT("size"), WS_CHILD | SS_LEFT, 358, 326, 90},
        {IDC_VALUE_PATH, QVLT_WIDE_TEXT("4"), kShown | SS_LEFT, 212, 335, 228},
    };
    // The common height of 9 units is 14.6 pixels, which covers the 14 the layout gives these
    // rows.
    for (const Text& x : texts)
        t.AddAsWritten(QVLT_WIDE_TEXT("STATIC"), int(x.id), x.caption, x.style, x.x, x.y, x.cx, 9);
    t.AddAsWritten(QVLT_WIDE_TEXT("STATIC"), IDC_PICTURE, QVLT_WIDE_TEXT(""),
                   kShown | SS_BLACKFRAME, 0, 0, 612, 285);
    t.AddAsWritten(QVLT_WIDE_TEXT("EDIT"), IDC_EDIT_COMMENT, QVLT_WIDE_TEXT(""),
                   kShown | ES_AUTOHSCROLL | ES_WANTRETURN | WS_TABSTOP, 50, 296, 199, 9);
    // Last, so below the captions and values in the z-order: they show over it.
    const SIZE footer = KeptDlu(IDC_FOOTER_DESC);
    t.AddAsWritten(QVLT_WIDE_TEXT("STATIC"), IDC_FOOTER_DESC, QVLT_WIDE_TEXT("Footer Desc"),
                   kShown | SS_LEFT, 136, 315, footer.cx, footer.cy);
    return t;
}

// Resources are not copied by their registration: the template lives as long
// as the library, reachable through this pointer.
const DialogTemplate* Template() {
    // The static is initialised once, on the first call, and the object is deliberately not
    // deleted: pointers handed out earlier stay valid.
    static const DialogTemplate* kept = new DialogTemplate(Build());
    return kept;
}

} // namespace

// The caller gets a pointer into the kept template and must not free it.
const DLGTEMPLATE* TRVLargeViewTemplate() {
    return Template()->Get();
}

// Belongs to the pointer above, for callers that need the length of the template as well as its
// address.
DWORD TRVLargeViewTemplateSize() {
    return DWORD(Template()->Size());
}
