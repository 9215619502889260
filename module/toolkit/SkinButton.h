// CSkinButton: a child-window button drawn from one vertical bitmap strip of
// equal frames, sending its parent WM_COMMAND with its id when clicked.
#pragma once

#include <windows.h>

#include <string>

#include "module/toolkit/BitmapImage.h"
#include "module/toolkit/ToolWindow.h"

class CSkinButton : public CToolWindow {
public:
    CSkinButton();

    int OnDefaultMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    int DispatchHandlers(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    ~CSkinButton() override;
    // The third argument is the command id (also the child-window id).
    HWND CreateUnique(HINSTANCE instance, HWND parent, int id) override;
    BOOL Cleanup() override;

    // Style words "Push", "Toggle" and "Select"; without "Push" nothing is set.
    virtual void SetStyle(const std::string& style);
    virtual void SetHighlight(int highlight);
    virtual CBitmapImage* GetBitmap();
    virtual int GetState();
    virtual void SetState(int state);
    virtual void Move(int x, int y);
    virtual void MoveX(int x);
    virtual void MoveY(int y);
    virtual void SetUserValue(int value);
    virtual int GetUserValue();

    using CToolWindow::SetStyle;

private:
    void Paint(HWND hwnd);
    void Repaint();
    void Command();

    int m_nId = 0;
    int m_nState = 0; // 0 not yet set, 1 normal, 2 pressed, more select further frames
    int m_bToggle = 0;
    int m_bSelect = 0;
    int m_bHighlight = 0;
    CBitmapImage m_bitmap;
    int m_nUserValue = 0;
};
