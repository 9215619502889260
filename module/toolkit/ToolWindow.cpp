/*
 * Creates a Win32 window from stored settings, routes its messages and runs the message loop.
 * Create passes the object to WindowProc, which keeps it in GWLP_USERDATA and offers each message
 * first to DispatchHandlers, then to OnDefaultMessage and last to DefWindowProcW. RunLoop and
 * PumpPending fetch into the shared m_msg, which ProcessMessage dispatches and GetExitCode reads
 * afterwards. The setters mostly just store values, so those for the class and the window must be
 * called before Create. Cleanup cuts the tie between window and object but does not destroy the
 * window.
 */
#include "module/toolkit/ToolWindow.h"
#include <windowsx.h>

#include <algorithm>
#include <cstdint>

#include "module/runtime/TextConvert.h"
#include "module/runtime/WideApi.h"

namespace {

// Resize attempts of SetClientSize and ApplyMinClientSize before giving up
// (a size limit of the system may keep the client area from ever matching).
constexpr int kResizeAttempts = 8;

// Lower-case hexadecimal of a 64-bit value, least significant byte first.
std::string HexLittleEndian(uint64_t v) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(v >> (8 * i));
    // The value 0x1234 becomes 3412 followed by twelve zeros.
    return BytesToHex(bytes, sizeof bytes);
}

SIZE ClientSize(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

SIZE WindowSize(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

void Resize(HWND hwnd, int width, int height) {
    SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The system's ids of IDI_APPLICATION and IDC_ARROW.
constexpr WORD kApplicationIcon = 32512;
constexpr WORD kArrowCursor = 32512;

} // namespace

CToolWindow::CToolWindow() {
    // IDI_APPLICATION and IDC_ARROW follow UNICODE; the wide calls take the wide ids.
    m_hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(kApplicationIcon));
    m_hIconSm = LoadIconW(nullptr, MAKEINTRESOURCEW(kApplicationIcon));
    m_hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(kArrowCursor));
}

CToolWindow::~CToolWindow() {
    // A virtual call in a destructor runs this class's own Cleanup, not an override, so derived
    // classes must release their own resources themselves.
    Cleanup();
}

LRESULT CALLBACK CToolWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
            auto* self = cs ? static_cast<CToolWindow*>(cs->lpCreateParams) : nullptr;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            // Set this early so that handlers for messages sent during creation can already use
            // m_hWnd, before CreateWindowExU returns.
            if (self) self->m_hWnd = hwnd;
        }
        auto* self = reinterpret_cast<CToolWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Reached by messages that arrive before WM_NCCREATE and by those that arrive after
        // Cleanup has cleared the pointer.
        if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
        if (self->DispatchHandlers(hwnd, msg, wParam, lParam) == 0) return 0;
        if (self->OnDefaultMessage(hwnd, msg, wParam, lParam) == 0) return 0;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    } catch (long result) {
        // A handled message otherwise returns 0, so a handler that needs another result throws it
        // as a long. Other exception types are not caught here.
        return result;
    }
}

int CToolWindow::OnDefaultMessage(HWND, UINT msg, WPARAM, LPARAM) {
    // Only a window without a parent ends the message loop. A registered WM_DESTROY handler that
    // returns 0 keeps this from running.
    if (msg == WM_DESTROY && !m_hParent) {
        PostQuitMessage(0);
        return 0;
    }
    return 1;
}

int CToolWindow::DispatchHandlers(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    for (const HandlerEntry& e : m_handlers) {
        if (e.msg != msg) continue;
        LPARAM arg = lParam;
        // The handler owns this record and must delete it on each call, whatever it returns.
        if (e.context) arg = reinterpret_cast<LPARAM>(new HandlerRecord{lParam, e.context});
        // The first entry for a message decides alone; later entries for it are not tried even if
        // this one returns nonzero. The loop does not go on after the call, so a handler may add
        // or remove entries.
        return e.handler(hwnd, msg, wParam, arg) != 0 ? 1 : 0;
    }
    return 1;
}

int CToolWindow::ProcessMessage() {
    if (m_msg.message == WM_MOUSEWHEEL) {
        // Wheel messages carry screen coordinates, which can be negative with several monitors,
        // hence the sign-preserving macros.
        POINT pt{GET_X_LPARAM(m_msg.lParam), GET_Y_LPARAM(m_msg.lParam)};
        HWND under = WindowFromPoint(pt);
        // Windows posts the wheel to the focus window; this sends it to the child under the
        // pointer instead.
        if (under && IsChild(m_hWnd, under)) m_msg.hwnd = under;
        RECT client{};
        GetClientRect(m_hWnd, &client);
        POINT local = pt;
        ScreenToClient(m_hWnd, &local);
        // A wheel turn outside the client area is dropped.
        if (!m_hWnd || !PtInRect(&client, local)) return 0;
        return int(DispatchMessageW(&m_msg));
    }
    // Accelerators come first, then dialog keys. A message that either one consumes must not be
    // dispatched again.
    if (m_hAccel && TranslateAcceleratorW(m_hWnd, m_hAccel, &m_msg)) return 0;
    if (m_hDialog && IsWindow(m_hDialog) && IsDialogMessageW(m_hDialog, &m_msg)) return 0;
    TranslateMessage(&m_msg);
    return int(DispatchMessageW(&m_msg));
}

HBRUSH CToolWindow::BackgroundBrush() const {
    switch (m_nBackground) {
    case 1:
        return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    case 2:
        return static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    case 3:
        return static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    case 4:
        return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    case 5:
        return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    case 6:
        return GetSysColorBrush(COLOR_BTNFACE);
    default:
        // Without a class brush Windows does not erase the background, so the window has to paint
        // all of it. The brushes above belong to the system and need no deleting.
        return nullptr;
    }
}

ATOM CToolWindow::RegisterWindowClass(const WNDCLASSEXW& wc) {
    if (IsNtPlatform()) return RegisterClassExW(&wc);
    // The ANSI names come from the members, not from wc, so wc must have been filled from the same
    // m_strClassName and m_strMenuName. Both strings have to live until RegisterClassExA returns.
    std::string cls = m_strClassName.empty() ? std::string() : Utf8ToAnsi(m_strClassName);
    std::string menu = m_strMenuName.empty() ? std::string() : Utf8ToAnsi(m_strMenuName);
    WNDCLASSEXA a{sizeof a,         wc.style,
                  wc.lpfnWndProc,   wc.cbClsExtra,
                  wc.cbWndExtra,    wc.hInstance,
                  wc.hIcon,         wc.hCursor,
                  wc.hbrBackground, wc.lpszMenuName ? menu.c_str() : nullptr,
                  cls.c_str(),      wc.hIconSm};
    return RegisterClassExA(&a);
}

HWND CToolWindow::Create(HINSTANCE instance, HWND parent, const std::string& text, int show) {
    m_hInstance = instance;
    m_hParent = parent;
    // The same text gives the same class name, so windows created with equal text share one class
    // unless SetClassName was called.
    if (m_strClassName.empty()) m_strClassName = "UTF8_" + StringToHex(text);
    WideString cls = Utf8ToWide(m_strClassName);
    WideString menu = Utf8ToWide(m_strMenuName);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = m_uClassStyle;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = m_hIcon;
    wc.hCursor = m_hCursor;
    wc.hbrBackground = BackgroundBrush();
    wc.lpszMenuName = m_strMenuName.empty() ? nullptr : menu.c_str();
    wc.lpszClassName = cls.c_str();
    wc.hIconSm = m_hIconSm;
    RegisterWindowClass(wc); // a class that exists already stays in use
    if (m_strTitle.empty()) m_strTitle = text;
    m_hWnd = CreateWindowExU(
        m_dwExStyle, m_strClassName, m_strTitle, m_dwStyle, m_nX, m_nY, m_nWidth, m_nHeight, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(m_nMenuId)), instance, this);
    if (!m_hWnd) return nullptr;
    // Growing to the minimum sizes comes before placement, so centring uses the final size, and
    // all of it happens before the window is shown. A child window keeps the position and size it
    // was given.
    if (!parent) {
        if (m_bKeepMinWindowSize) ApplyMinWindowSize();
        if (m_bKeepMinClientSize) ApplyMinClientSize();
        PlaceInWorkArea();
    }
    ShowWindow(m_hWnd, show);
    UpdateWindow(m_hWnd);
    return m_hWnd;
}

HWND CToolWindow::CreateUnique(HINSTANCE instance, HWND parent, int show) {
    uint64_t pid = GetCurrentProcessId();
    auto address = static_cast<uint64_t>(reinterpret_cast<intptr_t>(this));
    // Process id and object address together make the text unique among live objects. Create also
    // uses it as the title when none was set.
    return Create(instance, parent, HexLittleEndian(pid) + HexLittleEndian(address), show);
}

HWND CToolWindow::CreateTopLevel(HINSTANCE instance, const std::string& text, int show) {
    return Create(instance, nullptr, text, show);
}

BOOL CToolWindow::Cleanup() {
    // The DC goes first, because a bitmap cannot be deleted while it is selected into a DC.
    if (m_hBackDC) DeleteDC(m_hBackDC);
    if (m_hBackBitmap) DeleteObject(m_hBackBitmap);
    m_hBackDC = nullptr;
    m_hBackBitmap = nullptr;
    // A window the owner has not destroyed must stop reaching this object.
    if (m_hWnd && IsWindow(m_hWnd) &&
        GetWindowLongPtrW(m_hWnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    m_hWnd = nullptr;
    if (m_strClassName.empty()) return FALSE;
    // This fails while a window of the class still exists, so destroy the window first. The name
    // is kept, so the object can register it again.
    if (IsNtPlatform()) return UnregisterClassW(Utf8ToWide(m_strClassName).c_str(), m_hInstance);
    return UnregisterClassA(Utf8ToAnsi(m_strClassName).c_str(), m_hInstance);
}

int CToolWindow::PumpPending() {
    if (m_bQuit) return 0;
    // Peeking without removing leaves the message to GetMessageW, whose result of 0 marks WM_QUIT.
    // The null window handle takes in messages for every window of this thread.
    while (PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
        BOOL got = GetMessageW(&m_msg, nullptr, 0, 0);
        if (got == 0) {
            m_bQuit = 1;
            return 0;
        }
        if (got == -1) return 0;
        ProcessMessage();
    }
    // The queue is empty and the program goes on; 0 means that it should stop.
    return 1;
}

int CToolWindow::RunLoop() {
    // WM_QUIT was already taken, perhaps by PumpPending, and waiting for another could block
    // forever.
    if (m_bQuit) return 1;
    for (;;) {
        BOOL got = GetMessageW(&m_msg, nullptr, 0, 0);
        if (got == -1) return -1;
        if (got == 0) {
            m_bQuit = 1;
            return 0;
        }
        ProcessMessage();
    }
}

WPARAM CToolWindow::GetExitCode() {
    // Valid once a loop has taken WM_QUIT, whose wParam holds the PostQuitMessage value. After
    // that m_bQuit keeps both loops from overwriting m_msg.
    return m_msg.wParam;
}

void CToolWindow::SetDialogWindow(HWND hwnd) {
    m_hDialog = hwnd;
}

void CToolWindow::AddHandler(UINT msg, MessageHandlerProc handler, void* context) {
    m_handlers.push_back({msg, handler, context});
}

// The context is not compared, so every registration of this pair goes, whatever its context.
void CToolWindow::RemoveHandler(UINT msg, MessageHandlerProc handler) {
    m_handlers.erase(
        std::remove_if(m_handlers.begin(), m_handlers.end(),
                       [&](const HandlerEntry& e) { return e.msg == msg && e.handler == handler; }),
        m_handlers.end());
}

int CToolWindow::ApplyClientSize() {
    // With a default size there is no target to reach, which counts as success. Create takes the
    // same two fields as the outer size, here they mean the client area.
    if (m_nWidth == CW_USEDEFAULT || m_nHeight == CW_USEDEFAULT) return 1;
    return SetClientSize(m_nWidth, m_nHeight);
}

int CToolWindow::SetClientSize(int width, int height) {
    if (!m_hWnd) return 0;
    int reached = 0;
    for (int i = 0; i < kResizeAttempts; ++i) {
        SIZE c = ClientSize(m_hWnd);
        if (c.cx == width && c.cy == height) {
            reached = 1;
            break;
        }
        SIZE w = WindowSize(m_hWnd);
        // Adds the missing client size to the outer size: a window 400 wide with a client area of
        // 384 needs 400 + 640 - 384 = 656 for a client width of 640. A menu bar may wrap
        // differently afterwards, so the result is measured again.
        Resize(m_hWnd, w.cx + width - c.cx, w.cy + height - c.cy);
    }
    // The loop does not measure after its last resize, so that is done here.
    if (!reached) {
        SIZE c = ClientSize(m_hWnd);
        reached = c.cx == width && c.cy == height;
    }
    PlaceInWorkArea();
    return reached;
}

BOOL CToolWindow::PlaceInWorkArea() {
    if (!m_hWnd) return FALSE;
    RECT work{}, win{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(m_hWnd, &win);
    int W = work.right - work.left, H = work.bottom - work.top;
    int w = win.right - win.left, h = win.bottom - win.top;
    int x = win.left, y = win.top;
    // Centring is on by default, so SetClientSize also moves the window back to the middle. In a
    // work area of 1920 by 1040 from 0,0, a window of 800 by 600 goes to 560,220.
    if (m_bCentered) {
        x = work.left + (W - w) / 2;
        y = work.top + (H - h) / 2;
    }
    if (x + w > W) x = W - w;
    if (y + h > H) y = H - h;
    // Done last, so a window larger than the work area keeps its top left corner visible.
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);
    return SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CToolWindow::ApplyMinWindowSize() {
    if (!m_hWnd) return 1;
    SIZE w = WindowSize(m_hWnd);
    int width = std::max<int>(w.cx, m_nMinWindowWidth);
    int height = std::max<int>(w.cy, m_nMinWindowHeight);
    if (width != w.cx || height != w.cy) Resize(m_hWnd, width, height);
    return 1;
}

int CToolWindow::ApplyMinClientSize() {
    if (!m_hWnd) return 1;
    for (int i = 0; i < kResizeAttempts; ++i) {
        SIZE c = ClientSize(m_hWnd);
        // Only a shortfall counts, so a larger client area is never shrunk and a minimum of 0 has
        // no effect.
        int growX = std::max<int>(0, m_nMinClientWidth - c.cx);
        int growY = std::max<int>(0, m_nMinClientHeight - c.cy);
        if (!growX && !growY) break;
        SIZE w = WindowSize(m_hWnd);
        Resize(m_hWnd, w.cx + growX, w.cy + growY);
    }
    return 1;
}

int CToolWindow::CreateBackBuffer() {
    if (m_hBackDC) DeleteDC(m_hBackDC);
    if (m_hBackBitmap) DeleteObject(m_hBackBitmap);
    HDC window = GetDC(m_hWnd);
    m_hBackDC = CreateCompatibleDC(window);
    // Made from the window's DC, since a new memory DC would give a monochrome bitmap. The size of
    // the primary screen lets the buffer outlast ordinary resizing of the window.
    m_hBackBitmap = CreateCompatibleBitmap(window, GetSystemMetrics(SM_CXSCREEN),
                                           GetSystemMetrics(SM_CYSCREEN));
    SelectObject(m_hBackDC, m_hBackBitmap);
    ReleaseDC(m_hWnd, window);
    return 1;
}

HDC CToolWindow::GetBackBufferDC() {
    return m_hBackDC;
}

int CToolWindow::DrawBackBuffer(HDC hdc) {
    if (!m_hBackDC) return 0;
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    return BitBlt(hdc, 0, 0, client.right, client.bottom, m_hBackDC, 0, 0, SRCCOPY);
}

HINSTANCE CToolWindow::GetInstance() {
    return m_hInstance;
}
HWND CToolWindow::GetHwnd() {
    return m_hWnd;
}
void CToolWindow::SetClassStyle(UINT style) {
    m_uClassStyle = style;
}
DWORD CToolWindow::GetStyle() {
    return m_dwStyle;
}
void CToolWindow::SetStyle(DWORD style) {
    m_dwStyle = style;
}
void CToolWindow::SetExStyle(DWORD exStyle) {
    m_dwExStyle = exStyle;
}
void CToolWindow::SetBackground(int code) {
    m_nBackground = code;
}
HICON CToolWindow::GetIcon() {
    return m_hIcon;
}
HICON CToolWindow::GetSmallIcon() {
    return m_hIconSm;
}
void CToolWindow::SetIcon(HICON icon) {
    m_hIcon = icon;
}
void CToolWindow::SetSmallIcon(HICON icon) {
    m_hIconSm = icon;
}
void CToolWindow::SetCursor(HCURSOR cursor) {
    m_hCursor = cursor;
}
void CToolWindow::SetMenuName(const std::string& name) {
    m_strMenuName = name;
}
// For a child window this value is its id, otherwise Windows takes it as a menu handle.
void CToolWindow::SetMenuId(int id) {
    m_nMenuId = id;
}
void CToolWindow::SetAccelerators(HACCEL accel) {
    // Read for each message, so unlike the creation settings it takes effect at once.
    m_hAccel = accel;
}
void CToolWindow::SetClassName(const std::string& name) {
    // Cleanup unregisters whatever name is stored here, so changing it after Create leaves the
    // first class registered.
    m_strClassName = name;
}
void CToolWindow::SetTitle(const std::string& title) {
    m_strTitle = title;
}
void CToolWindow::SetCentered(int centered) {
    m_bCentered = centered;
}
void CToolWindow::SetKeepMinWindowSize(int keep) {
    m_bKeepMinWindowSize = keep;
}
void CToolWindow::SetKeepMinClientSize(int keep) {
    m_bKeepMinClientSize = keep;
}
void CToolWindow::SetPosition(int x, int y) {
    m_nX = x;
    m_nY = y;
}
void CToolWindow::SetSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
}
void CToolWindow::SetMinWindowSize(int width, int height) {
    m_nMinWindowWidth = width;
    m_nMinWindowHeight = height;
}
void CToolWindow::SetMinClientSize(int width, int height) {
    m_nMinClientWidth = width;
    m_nMinClientHeight = height;
}
