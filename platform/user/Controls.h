// Shared pieces of the standard controls: per-window state kept beside the
// window table, the control's font and notifications to the parent.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "gdi/wingdi.h"
#include "user/winctrl.h"

namespace qvlt::user {

// State of one control kind, keyed by window; windows are used on their own
// thread, the map itself is shared.
template <class T> class ControlStates {
public:
    T* Get(HWND hwnd) {
        std::lock_guard g(m_);
        auto it = map_.find(hwnd);
        return it == map_.end() ? nullptr : it->second.get();
    }
    T* Make(HWND hwnd) {
        std::lock_guard g(m_);
        auto& p = map_[hwnd];
        p = std::make_unique<T>();
        return p.get();
    }
    void Erase(HWND hwnd) {
        std::lock_guard g(m_);
        map_.erase(hwnd);
    }

private:
    std::mutex m_;
    std::map<HWND, std::unique_ptr<T>> map_;
};

inline HFONT ControlFont(HFONT font) {
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Messages every control answers alike: its paint fills the background, the
// font lives in the control's state, a new text or enabled state repaints.
// True when msg was one of them, with the answer in result; a control that
// keeps its own text (ownText) answers WM_SETTEXT itself.
inline bool CommonControlMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, HFONT& font,
                                 LRESULT& result, bool ownText = false) {
    switch (msg) {
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_SETFONT:
        font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
        result = 0;
        return true;
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(font);
        return true;
    case WM_SETTEXT:
        if (ownText) return false;
        result = DefWindowProcW(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        result = 0;
        return true;
    }
    return false;
}

// WM_COMMAND with the control's id and a notification code to its parent.
inline void Notify(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                     reinterpret_cast<LPARAM>(hwnd));
}

// Asks the parent for the colours and brush of a control (WM_CTLCOLOR*).
inline HBRUSH ParentColours(HWND hwnd, UINT msg, HDC hdc) {
    HWND parent = GetParent(hwnd);
    LRESULT r = parent ? SendMessageW(parent, msg, reinterpret_cast<WPARAM>(hdc),
                                      reinterpret_cast<LPARAM>(hwnd))
                       : DefWindowProcW(hwnd, msg, reinterpret_cast<WPARAM>(hdc),
                                        reinterpret_cast<LPARAM>(hwnd));
    return reinterpret_cast<HBRUSH>(r);
}

// Registers a process-wide system class at start-up.
bool RegisterSystemClass(const char16_t* name, WNDPROC proc, HCURSOR cursor, UINT style = 0);

// A dialog window with its procedure attached (Dialog.cpp); r is in screen
// coordinates for popups. The font is deleted with the dialog when owned.
HWND CreateDialogWindow(DWORD exStyle, const char16_t* cls, const char16_t* title, DWORD style,
                        RECT r, HWND parent, HINSTANCE instance, DLGPROC proc, HFONT font,
                        bool ownFont);
// Shows the dialog, disables its owner and runs messages until EndDialog;
// destroys the dialog and returns its result (-1 when it went away).
INT_PTR RunModal(HWND hwnd, HWND owner);

} // namespace qvlt::user
