// Message boxes: a modal dialog with the text, an optional exclamation sign
// and OK / OK + Cancel / Yes + No buttons; or the answer of a responder.
#include <algorithm>
#include <mutex>
#include <vector>

#include "kernel/Text.h"
#include "user/Controls.h"
#include "user/UserInternal.h"

namespace qvlt::user {
namespace {

// Shows a message and returns the id of the chosen button. MessageBoxW first offers the call to an
// installed responder; without one it measures the text, sizes a window around it, adds the
// buttons and runs the window modally until BoxProc calls EndDialog. The type flags travel to
// BoxProc in the window's user data. The responder is shared state guarded by g_mutex. A static
// initializer at the end registers the message box and dialog functions as USER32 exports.
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGap = 12;

std::mutex g_mutex;
MessageBoxResponder g_responder;

// MessageBoxW gives types other than OK + Cancel and Yes + No a single OK, so this is the one
// layout with a Cancel to report.
bool HasCancel(UINT type) {
    return (type & MB_TYPEMASK) == MB_OKCANCEL;
}

void PaintIcon(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    // A null DC means BeginPaint found no window, so there is nothing to pair with EndPaint.
    if (!hdc) return;
    // A yellow sign with a black border and an exclamation mark.
    RECT sign{kGap, kGap, kGap + kIconSize, kGap + kIconSize};
    HBRUSH yellow = CreateSolidBrush(RGB(0xFF, 0xD7, 0x00));
    FillRect(hdc, &sign, yellow);
    // The yellow brush is made for each paint and must be deleted here; stock brushes are not
    // deleted.
    DeleteObject(yellow);
    FrameRect(hdc, &sign, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Both marks are 4 wide and centred, 14 + 4 + 14 = 32. With the sign at 12..44, the bar covers
    // x 26..30 and y 18..33, the dot y 36..40.
    RECT bar{sign.left + 14, sign.top + 6, sign.left + 18, sign.top + 21};
    RECT dot{sign.left + 14, sign.top + 24, sign.left + 18, sign.top + 28};
    FillRect(hdc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    FillRect(hdc, &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(hwnd, &ps);
}

// TRUE tells the dialog code that the message is handled, FALSE leaves it to the default handling.
INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
    // The type is stored after CreateDialogWindow returns, so messages sent during creation do not
    // see it yet.
    UINT type = UINT(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_PAINT:
        if ((type & MB_ICONMASK) == MB_ICONEXCLAMATION) {
            PaintIcon(hwnd);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        int t = int(type & MB_TYPEMASK);
        // IDCANCEL has no branch here, so Escape does not close a Yes + No box: the user has to
        // choose.
        if (t == MB_YESNO) {
            if (id == IDOK) id = IDYES; // Return picks the default button
            if (id == IDYES || id == IDNO) EndDialog(hwnd, id);
        } else if (id == IDOK) {
            EndDialog(hwnd, IDOK);
        } else if (id == IDCANCEL) {
            EndDialog(hwnd, HasCancel(type) ? IDCANCEL : IDOK); // Escape on a lone OK
        }
        return TRUE;
    }
    }
    return FALSE;
}

} // namespace

// An empty responder brings the dialog back. A call that has already copied the old one still uses
// it.
void SetMessageBoxResponder(MessageBoxResponder responder) {
    std::lock_guard g(g_mutex);
    g_responder = std::move(responder);
}

} // namespace qvlt::user

using namespace qvlt::user;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::u16string body = text ? text : u"";
    std::u16string title = caption ? caption : u"Error";
    MessageBoxResponder responder;
    {
        // The responder is copied under the lock and called outside it, so it may itself replace
        // the responder or take long without blocking others.
        std::lock_guard g(g_mutex);
        responder = g_responder;
    }
    if (responder) return responder(body, title, type);

    // The label below gets this same font; measuring with another one would make the text area too
    // small or too large.
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC hdc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, font);
    // Text wraps at 400 pixels. DT_CALCRECT draws nothing and writes the needed size back into
    // textRect.
    RECT textRect{0, 0, 400, 0};
    DrawTextW(hdc, body.c_str(), int(body.size()), &textRect, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(hdc, old);
    ReleaseDC(nullptr, hdc);

    bool icon = (type & MB_ICONMASK) == MB_ICONEXCLAMATION;
    int t = int(type & MB_TYPEMASK);
    std::vector<std::pair<int, const char16_t*>> buttons;
    if (t == MB_OKCANCEL)
        buttons = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
    else if (t == MB_YESNO)
        buttons = {{IDYES, u"Yes"}, {IDNO, u"No"}};
    else
        buttons = {{IDOK, u"OK"}};

    // The text starts at 12, or at 12 + 32 + 12 = 56 beside the sign.
    int textLeft = kGap + (icon ? kIconSize + kGap : 0);
    int textW = std::max<int>(textRect.right - textRect.left, 1);
    // With a sign the text row is at least 32 high, so that a single line of text does not let the
    // buttons overlap the sign.
    int textH = std::max<int>(textRect.bottom - textRect.top, icon ? kIconSize : 1);
    int buttonsW = int(buttons.size()) * kButtonWidth + (int(buttons.size()) - 1) * 6;
    // The wider of text and button row wins. Two buttons need 2 * 75 + 6 = 156, with margins 180;
    // a text 60 wide without a sign needs just 84, so the client area becomes 180 wide.
    int clientW = std::max(textLeft + textW + kGap, buttonsW + 2 * kGap);
    int clientH = kGap + textH + kGap + kButtonHeight + kGap;

    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT r{0, 0, clientW, clientH};
    // The rectangle grows outwards from client to window size, so left and top can turn negative
    // and the size has to be taken as a difference.
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_DLGMODALFRAME);
    int w = r.right - r.left, h = r.bottom - r.top;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + (work.right - work.left - w) / 2;
    int y = work.top + (work.bottom - work.top - h) / 2;
    HWND hwnd = CreateDialogWindow(WS_EX_DLGMODALFRAME, u"#32770", title.c_str(), style,
                                   {x, y, x + w, y + h}, owner, nullptr, BoxProc, font, false);
    if (!hwnd) return 0;
    // Must be set before the modal loop runs, because BoxProc chooses the sign and the accepted
    // buttons by it.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(type));
    HWND label = CreateWindowExW(0, u"STATIC", body.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                                 textLeft, kGap, textW, textH, hwnd, nullptr, nullptr, nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Centres the row: a client width of 300 with 156 of buttons starts at 72, and the second
    // button at 72 + 75 + 6 = 153.
    int bx = (clientW - buttonsW) / 2;
    HWND first = nullptr;
    for (auto& [id, name] : buttons) {
        // The first button is the default and gets the focus. For Yes + No that is Yes, which
        // matches how BoxProc translates IDOK.
        DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (first ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON);
        // For a child window the menu argument carries the control id, which comes back in
        // WM_COMMAND.
        HWND b = CreateWindowExW(
            0, u"BUTTON", name, bs, bx, clientH - kGap - kButtonHeight, kButtonWidth, kButtonHeight,
            hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (!first) first = b;
        bx += kButtonWidth + 6;
    }
    if (first) SetFocus(first);
    return int(RunModal(hwnd, owner));
}

// Null pointers are passed on as null, so that MessageBoxW still puts in its default caption; an
// empty caption stays empty.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::u16string wtext = text ? qvlt::AnsiToWide(text) : std::u16string();
    std::u16string wcaption = caption ? qvlt::AnsiToWide(caption) : std::u16string();
    return MessageBoxW(owner, text ? wtext.c_str() : nullptr, caption ? wcaption.c_str() : nullptr,
                       type);
}

namespace {

// Gives functions of different signatures one pointer type for the export table. The pointer must
// be cast back to the real signature before it is called.
template <class F> FARPROC Proc(F f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

// The value is not read; initializing it is what runs the registrations.
const bool g_exports = [] {
    QvltRegisterBuiltinExport("USER32.DLL", "MessageBoxW", Proc(&MessageBoxW));
    QvltRegisterBuiltinExport("USER32.DLL", "MessageBoxA", Proc(&MessageBoxA));
    QvltRegisterBuiltinExport("USER32.DLL", "GetDlgItemTextW", Proc(&GetDlgItemTextW));
    QvltRegisterBuiltinExport("USER32.DLL", "SetDlgItemTextW", Proc(&SetDlgItemTextW));
    QvltRegisterBuiltinExport("USER32.DLL", "DialogBoxParamW", Proc(&DialogBoxParamW));
    QvltRegisterBuiltinExport("USER32.DLL", "DialogBoxIndirectParamW",
                              Proc(&DialogBoxIndirectParamW));
    QvltRegisterBuiltinExport("USER32.DLL", "CreateDialogParamW", Proc(&CreateDialogParamW));
    QvltRegisterBuiltinExport("USER32.DLL", "CreateDialogIndirectParamW",
                              Proc(&CreateDialogIndirectParamW));
    QvltRegisterBuiltinExport("USER32.DLL", "SendDlgItemMessageW", Proc(&SendDlgItemMessageW));
    QvltRegisterBuiltinExport("USER32.DLL", "DefDlgProcW", Proc(&DefDlgProcW));
    return true;
}();

} // namespace
