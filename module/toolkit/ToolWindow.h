// CToolWindow: one Win32 window whose behaviour comes from message handlers
// registered at run time, each with a context pointer; with its own class
// registration, creation parameters, sizing operations and a screen-sized
// back buffer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// 0 = handled, anything else = not handled. A handler registered with a
// context receives a heap HandlerRecord in place of the LPARAM and frees it.
typedef int (*MessageHandlerProc)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct HandlerRecord {
    LPARAM value;  // the message's LPARAM
    void* context; // the pointer registered with the handler
};

class CToolWindow {
public:
    CToolWindow();

    virtual int OnDefaultMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int DispatchHandlers(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    virtual int ProcessMessage();
    virtual ~CToolWindow();
    virtual HWND Create(HINSTANCE instance, HWND parent, const std::string& text, int show);
    virtual HWND CreateUnique(HINSTANCE instance, HWND parent, int show);
    virtual HWND CreateTopLevel(HINSTANCE instance, const std::string& text, int show);
    virtual BOOL Cleanup();
    virtual int PumpPending();
    virtual int RunLoop();
    virtual WPARAM GetExitCode();
    virtual void SetDialogWindow(HWND hwnd);
    virtual void AddHandler(UINT msg, MessageHandlerProc handler, void* context);
    virtual void RemoveHandler(UINT msg, MessageHandlerProc handler);
    virtual int ApplyClientSize();
    virtual int SetClientSize(int width, int height);
    virtual BOOL PlaceInWorkArea();
    virtual int ApplyMinWindowSize();
    virtual int ApplyMinClientSize();
    virtual int CreateBackBuffer();
    virtual HDC GetBackBufferDC();
    virtual int DrawBackBuffer(HDC hdc);
    virtual HINSTANCE GetInstance();
    virtual HWND GetHwnd();
    virtual void SetClassStyle(UINT style);
    virtual DWORD GetStyle();
    virtual void SetStyle(DWORD style);
    virtual void SetExStyle(DWORD exStyle);
    virtual void SetBackground(int code);
    virtual HICON GetIcon();
    virtual HICON GetSmallIcon();
    virtual void SetIcon(HICON icon);
    virtual void SetSmallIcon(HICON icon);
    virtual void SetCursor(HCURSOR cursor);
    virtual void SetMenuName(const std::string& name);
    virtual void SetMenuId(int id);
    virtual void SetAccelerators(HACCEL accel);
    virtual void SetClassName(const std::string& name);
    virtual void SetTitle(const std::string& title);
    virtual void SetCentered(int centered);
    virtual void SetKeepMinWindowSize(int keep);
    virtual void SetKeepMinClientSize(int keep);
    virtual void SetPosition(int x, int y);
    virtual void SetSize(int width, int height);
    virtual void SetMinWindowSize(int width, int height);
    virtual void SetMinClientSize(int width, int height);

    // The window procedure of every class this object registers.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    CToolWindow(const CToolWindow&) = delete;
    CToolWindow& operator=(const CToolWindow&) = delete;

protected:
    struct HandlerEntry {
        UINT msg;
        MessageHandlerProc handler;
        void* context;
    };

    // Registers the class for Create and CreateUnique of derived classes.
    ATOM RegisterWindowClass(const WNDCLASSEXW& wc);
    HBRUSH BackgroundBrush() const;

    MSG m_msg{};
    HWND m_hWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    HWND m_hParent = nullptr;
    int m_bCentered = 1;
    int m_nX = CW_USEDEFAULT;
    int m_nY = CW_USEDEFAULT;
    int m_nWidth = CW_USEDEFAULT;
    int m_nHeight = CW_USEDEFAULT;
    int m_nBackground = 0;
    DWORD m_dwStyle = WS_CAPTION | WS_SYSMENU;
    DWORD m_dwExStyle = 0;
    HICON m_hIcon = nullptr;
    HICON m_hIconSm = nullptr;
    HCURSOR m_hCursor = nullptr;
    std::string m_strMenuName;
    std::string m_strTitle;
    int m_nMenuId = 0;
    HACCEL m_hAccel = nullptr;
    std::string m_strClassName;
    UINT m_uClassStyle = CS_DBLCLKS;
    HWND m_hDialog = nullptr;
    int m_bQuit = 0;
    int m_bKeepMinWindowSize = 0;
    int m_bKeepMinClientSize = 1;
    int m_nMinWindowWidth = 0;
    int m_nMinWindowHeight = 0;
    int m_nMinClientWidth = 0;
    int m_nMinClientHeight = 0;
    HDC m_hBackDC = nullptr;
    HBITMAP m_hBackBitmap = nullptr;
    std::vector<HandlerEntry> m_handlers;
};
