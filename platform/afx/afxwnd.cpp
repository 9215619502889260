// CWnd: the object map, attaching and subclassing, the window procedure with
// its exception barrier, and the thin wrappers over the window calls.
#include <cstdarg>
#include <cstdio>
#include <exception>

#include "afx/afxdlg.h"
#include "afx/afxdllx.h"
#include "afx/afxstate.h"

AfxPermanentMap<HWND, CWnd>& AfxWndMaps::Permanent() {
    // Objects with static lifetime still reach this map from their destructors through Detach, so
    // it is allocated once and never freed.
    static auto* map = new AfxPermanentMap<HWND, CWnd>; // outlives static destructors
    return *map;
}

// One state per thread keeps the object awaiting its window, the current message and the temporary
// wrappers of one thread out of another's way.
AfxThreadState& AfxGetThreadState() {
    thread_local AfxThreadState state;
    return state;
}

// Wrappers only borrow their handles. Each callback strips the handle, so that letting go of a
// wrapper does not touch the window, device context or GDI object behind it.
void AfxTempObjects::Clear() {
    windows.Clear([](CWnd& w) { w.m_hWnd = nullptr; });
    dcs.Clear([](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
    objects.Clear([](CGdiObject& o) { o.m_hObject = nullptr; });
}

void AfxTrace(const char* pszFormat, ...) {
    char buf[1024];
    va_list args;
    va_start(args, pszFormat);
    // Output longer than the buffer is cut to 1023 characters and still ends in a null.
    vsnprintf(buf, sizeof buf, pszFormat, args);
    va_end(args);
    OutputDebugStringA(buf);
}

// Must run while an exception is being handled, since a bare throw without one ends the program.
// Handlers match thrown arithmetic types exactly, so long and int each need their own; other types
// are traced without a value.
void AfxTraceHandlerException(const char* where, UINT message, HWND hWnd) {
    // Called inside a catch block: rethrow to learn what was thrown.
    try {
        throw;
    } catch (const std::exception& e) {
        AfxTrace("afx: exception in %s, message 0x%04X, window %p: %s\n", where, message,
                 static_cast<void*>(hWnd), e.what());
    } catch (long value) {
        AfxTrace("afx: exception in %s, message 0x%04X, window %p: long %ld\n", where, message,
                 static_cast<void*>(hWnd), value);
    } catch (int value) {
        AfxTrace("afx: exception in %s, message 0x%04X, window %p: int %d\n", where, message,
                 static_cast<void*>(hWnd), value);
    } catch (...) {
        AfxTrace("afx: exception in %s, message 0x%04X, window %p\n", where, message,
                 static_cast<void*>(hWnd));
    }
}

namespace {
CWnd* g_pMainWnd = nullptr;

const char kAfxWndClass[] = "AfxWnd";

bool RegisterAfxWndClass() {
    // The static runs the registration once, on first use, and later calls get the same answer,
    // including a failure.
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        // Without this style, windows of the class get no double-click messages.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = AfxWndProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kAfxWndClass;
        return RegisterClassExA(&wc) != 0;
    }();
    return registered;
}

// Tells whether WM_NCDESTROY will arrive through this object. Being in the map is not enough: a
// window that was only attached keeps its own procedure and fails the second test.
bool RoutedThroughObject(HWND hWnd, const CWnd* pWnd) {
    return AfxWndMaps::Permanent().Find(hWnd) == pWnd &&
           reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC)) == AfxWndProc;
}
} // namespace

CWnd* AfxGetMainWnd() {
    return g_pMainWnd;
}

void AfxSetMainWnd(CWnd* pWnd) {
    g_pMainWnd = pWnd;
}

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

CWnd::CWnd() = default;

// Marked temporary so that the destructor leaves the handle alone and Attach refuses the object.
CWnd::CWnd(HWND hWndMarker) : m_hWnd(hWndMarker), m_bTemporary(true) {}

const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::~CWnd() {
    // Temporary objects and z-order markers do not own their handle, so they must not destroy it.
    if (m_bTemporary) return;
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        AfxTrace("afx: window %p destroyed by its object's destructor\n",
                 static_cast<void*>(m_hWnd));
        ::DestroyWindow(m_hWnd);
    }
    // A window routed through AfxWndProc has already detached during WM_NCDESTROY. What is left
    // here is a window that was only attached, or a handle that had died earlier; its map entry
    // must not outlive the object.
    if (m_hWnd) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd ? AfxWndMaps::Permanent().Find(hWnd) : nullptr;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) return nullptr;
    // The permanent map comes first, so a window attached after it was wrapped yields its real
    // object and not the older temporary.
    if (CWnd* p = AfxWndMaps::Permanent().Find(hWnd)) return p;
    auto& temps = AfxGetThreadState().temps.windows;
    if (CWnd* p = temps.Find(hWnd)) return p;
    if (!::IsWindow(hWnd)) return nullptr;
    // The handle and the flag are set by hand because make_unique cannot reach the private
    // constructor. The map takes ownership, so callers must not keep or delete the pointer.
    auto wnd = std::make_unique<CWnd>();
    wnd->m_hWnd = hWnd;
    wnd->m_bTemporary = true;
    return temps.Add(hWnd, std::move(wnd));
}

// Also drops the temporary device contexts and GDI objects, so pointers from GetDC and GetFont die
// here along with those from FromHandle.
void CWnd::DeleteTempMap() {
    AfxGetThreadState().temps.Clear();
}

int CWnd::GetTempObjectCount() {
    const AfxTempObjects& t = AfxGetThreadState().temps;
    return int(t.windows.Size() + t.dcs.Size() + t.objects.Size());
}

BOOL CWnd::Attach(HWND hWndNew) {
    if (!hWndNew || m_hWnd || m_bTemporary) return FALSE;
    // The map entry comes first: if it is refused, the object is still unattached.
    if (!AfxWndMaps::Permanent().Add(hWndNew, this)) return FALSE;
    m_hWnd = hWndNew;
    return TRUE;
}

// Only breaks the link between object and window. The window lives on and its procedure is not
// restored; UnsubclassWindow does both.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h && !m_bTemporary) AfxWndMaps::Permanent().Remove(h, this);
    m_hWnd = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // Attach has to precede the switch of procedure: from that moment messages reach AfxWndProc,
    // which must find this object in the map. Falling back on AfxWndProc itself would recurse
    // without end, hence the test below.
    if (!::IsWindow(hWnd) || !Attach(hWnd)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // A window of the framework's own class has no procedure to fall back on.
    m_pfnSuper = old == AfxWndProc ? nullptr : old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent) return FALSE;
    HWND hCtl = ::GetDlgItem(pParent->m_hWnd, int(nID));
    return hCtl ? SubclassWindow(hCtl) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    // The old procedure returns before the object detaches, so no message meets AfxWndProc without
    // an object. A window of the framework's own class keeps AfxWndProc.
    if (m_pfnSuper) SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

void CWnd::FinishNcDestroy() {
    // Kept in a local because Detach clears the member and the trace below may run after the
    // object has deleted itself.
    HWND h = m_hWnd;
    // If another procedure was installed on top later, writing the old one back would cut it out
    // of the chain.
    if (m_pfnSuper && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC)) == AfxWndProc)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    Detach();
    // This call lies outside the try block of AfxCallWndProc, so it needs its own barrier. It
    // comes last because the object may be gone afterwards.
    try {
        PostNcDestroy();
    } catch (...) {
        AfxTraceHandlerException("PostNcDestroy", WM_NCDESTROY, h);
    }
}

void CWnd::PostNcDestroy() {}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam) {
    if (m_hWnd) return FALSE;
    if (!lpszClassName) {
        if (!RegisterAfxWndClass()) return FALSE;
        lpszClassName = kAfxWndClass;
    }
    AfxThreadState& state = AfxGetThreadState();
    // CreateWindowExA sends messages before it returns the handle, so AfxWndProc finds the object
    // through pWndInit. The earlier value is put back afterwards, which lets one creation run
    // inside another.
    CWnd* previous = state.pWndInit;
    state.pWndInit = this;
    HWND h = ::CreateWindowExA(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, nWidth,
                               nHeight, hWndParent, nIDorHMenu, AfxGetInstanceHandle(), lpParam);
    state.pWndInit = previous;
    if (!h) {
        // Creation can fail after the first message has attached the object; the map must not keep
        // that handle.
        if (m_hWnd) Detach();
        return FALSE;
    }
    // A window of another class meets its object once creation has returned.
    if (!m_hWnd && !SubclassWindow(h)) return FALSE;
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    HWND h = m_hWnd;
    if (!h) return FALSE;
    // A routed window detaches at WM_NCDESTROY, where a self-owned object may
    // delete itself: do not touch `this` afterwards.
    const bool routed = RoutedThroughObject(h, this);
    BOOL ok = ::DestroyWindow(h);
    // The routed test must come first, since it stops the line before it reads a member of an
    // object that may be deleted. A window that was only attached is detached here, once it is
    // really gone.
    if (!routed && m_hWnd == h && !::IsWindow(h)) Detach();
    return ok;
}

// --- The window procedure ----------------------------------------------------------

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    AfxThreadState& state = AfxGetThreadState();
    // Handlers send messages that arrive here again. Saving and restoring lets Default in the
    // outer handler see its own message after an inner one has finished.
    const MSG saved = state.lastSentMsg;
    state.lastSentMsg = MSG{hWnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT result = 0;
    try {
        result = pWnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        AfxTraceHandlerException("message handler", message, hWnd);
        // A failed creation refuses the window; a failed paint must not be
        // asked for again and again.
        result = message == WM_CREATE ? -1 : 0;
        if (message == WM_PAINT) ::ValidateRect(hWnd, nullptr);
    }
    // The handler may have detached or deleted the object, so the pointer is only compared with
    // the map entry before it is used.
    if (message == WM_NCDESTROY && AfxWndMaps::Permanent().Find(hWnd) == pWnd)
        pWnd->FinishNcDestroy();
    state.lastSentMsg = saved;
    return result;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = AfxWndMaps::Permanent().Find(hWnd);
    if (!pWnd) {
        // The first message of a window that CreateEx is making.
        AfxThreadState& state = AfxGetThreadState();
        pWnd = state.pWndInit;
        // With no object waiting, or one that cannot attach, the message gets the system's default
        // handling.
        if (!pWnd || !pWnd->Attach(hWnd)) return ::DefWindowProcW(hWnd, message, wParam, lParam);
        // Cleared at once, so a child window created while this message is handled is not taken
        // for the same object.
        state.pWndInit = nullptr;
    }
    return AfxCallWndProc(pWnd, hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // FALSE means no handler took the message; only then does the default procedure run and supply
    // the result.
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The saved value may be a system handle and not a real function address, so it has to go
    // through CallWindowProcW.
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Replays the message with its original parameters; changes a handler made to its own decoded
// arguments have no effect.
LRESULT CWnd::Default() {
    const MSG& m = AfxGetThreadState().lastSentMsg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

const MSG* CWnd::GetCurrentMessage() {
    // Points into the live thread state, which nested messages overwrite for a while; copy the MSG
    // to keep it.
    return &AfxGetThreadState().lastSentMsg;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    if (!pMsg) return FALSE;
    // For an edit in a panel in the dialog hWndStop, the order is edit, panel, dialog: the stop
    // window is offered the message too. The first TRUE ends the walk.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* p = FromHandlePermanent(h))
            if (p->PreTranslateMessage(pMsg)) return TRUE;
        // A popup's parent is its owner, which is not part of this tree.
        if (h == hWndStop || !(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

// --- Data exchange -------------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    if (!m_hWnd) return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    AfxThreadState& state = AfxGetThreadState();
    HWND previous = state.hLockoutNotifyWindow;
    state.hLockoutNotifyWindow = m_hWnd;
    // The destructor puts the previous lockout window back even when DoDataExchange throws, and
    // nested calls unwind in order. TRUE means only that the exchange returned normally.
    struct Restore {
        AfxThreadState& state;
        HWND previous;
        ~Restore() { state.hLockoutNotifyWindow = previous; }
    } restore{state, previous};
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// --- Window state --------------------------------------------------------------------

DWORD CWnd::GetStyle() const {
    return DWORD(::GetWindowLongW(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const {
    return DWORD(::GetWindowLongW(m_hWnd, GWL_EXSTYLE));
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = GetStyle();
    // Bits are removed before others are added, so a bit in both masks ends up set: style 6,
    // remove 2, add 1 gives 5.
    DWORD next = (style & ~dwRemove) | dwAdd;
    if (style == next) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, LONG(next));
    // The caller's flags, such as SWP_FRAMECHANGED, are applied with size, position, z-order and
    // activation held fixed.
    if (nFlags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* pWndNewParent) {
    // A null parent makes the desktop the new parent; the result is the former one.
    return FromHandle(::SetParent(m_hWnd, pWndNewParent ? pWndNewParent->m_hWnd : nullptr));
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    // Stops at the first window that is not a child, so a popup is its own top level and its owner
    // is not followed.
    while (h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD))
        h = ::GetParent(h);
    return FromHandle(h);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

CWnd* CWnd::GetActiveWindow() {
    return FromHandle(::GetActiveWindow());
}

CWnd* CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}

CWnd* CWnd::GetCapture() {
    return FromHandle(::GetCapture());
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    // Win32 wants a size, not a far corner: (10, 20, 110, 70) becomes 100 by 50 at (10, 20). Null
    // does nothing.
    if (lpRect)
        ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                     lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // A null pointer passes the same value as wndTop, so without SWP_NOZORDER the window goes to
    // the top.
    return ::SetWindowPos(m_hWnd, pWndInsertAfter ? pWndInsertAfter->m_hWnd : nullptr, x, y, cx, cy,
                          nFlags);
}

void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect) {
    ::ValidateRect(m_hWnd, lpRect);
}

void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, HRGN hrgn, UINT flags) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgn, flags);
}

void CWnd::SetWindowText(LPCSTR lpszString) {
    ::SetWindowTextA(m_hWnd, lpszString ? lpszString : "");
}

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const {
    // The 8-bit length can exceed the UTF-16 length: room for 4 bytes a unit.
    int units = ::GetWindowTextLengthW(m_hWnd);
    // Three UTF-16 units reserve 13 bytes, the last for the terminator.
    std::string buf(size_t(units) * 4 + 1, '\0');
    int n = ::GetWindowTextA(m_hWnd, buf.data(), int(buf.size()));
    // The count excludes the terminator; zero, for no text or a failure, leaves an empty string.
    buf.resize(n > 0 ? size_t(n) : 0);
    rString = buf;
}

// Measures the converted 8-bit text, not UTF-16 units, so it agrees with GetWindowText. A caller's
// buffer needs one more byte for the terminator.
int CWnd::GetWindowTextLength() const {
    CString s;
    GetWindowText(s);
    return s.GetLength();
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}

void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->m_hObject : nullptr),
                   bRedraw);
}

CFont* CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
    // RECT stores left, top, right, bottom in sequence, so each corner can be converted in place
    // as a POINT.
    if (!lpRect) return;
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
    if (!lpRect) return;
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect),
                      2);
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}

// Pair with ReleaseDC on the same window before the temporary objects are cleared; clearing drops
// the wrapper's handle without releasing the device context.
CDC* CWnd::GetDC() {
    return CDC::FromHandle(::GetDC(m_hWnd));
}

CDC* CWnd::GetWindowDC() {
    return CDC::FromHandle(::GetWindowDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* pDC) {
    if (!pDC || !pDC->m_hDC) return 0;
    return ::ReleaseDC(m_hWnd, pDC->m_hDC);
}

int CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    return ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) {
    if (!lpScrollInfo) return FALSE;
    // Size and mask are overwritten here, so the caller need not set them; only the fields chosen
    // by nMask are filled in.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

BOOL CWnd::BringWindowToTop() {
    return ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption ? lpszCaption : "", nType);
}

// --- The wait cursor -------------------------------------------------------------------

CWaitCursor::CWaitCursor() {
    // The destructor takes back this one count, so nested objects balance even when a scope is
    // left by an exception.
    AfxDoWaitCursor(1);
}

CWaitCursor::~CWaitCursor() {
    AfxDoWaitCursor(-1);
}

void CWaitCursor::Restore() {
    // Zero leaves the count unchanged, so Restore may be called any number of times.
    AfxDoWaitCursor(0);
}
