// Device contexts of windows: CPaintDC (BeginPaint / EndPaint while handling WM_PAINT), CClientDC and
// CWindowDC (GetDC / ReleaseDC). They draw on the window's surface; what they draw shows when the
// widget next repaints, which the layer requests when the DC is released.
#pragma once

#include "platform/gdi/dc.h"
#include "platform/ui/wnd.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase; // the background still needs erasing (WM_ERASEBKGND answered 0)
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Sends WM_ERASEBKGND when the update region asks for erasing, validates the update region and answers
// a DC over the window's surface (null for a dead window).
HDC BeginPaint(HWND h, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND h, const PAINTSTRUCT* ps);
// A DC over the client area (over the screen's properties for a null window); release it with ReleaseDC.
HDC GetDC(HWND h);
HDC GetWindowDC(HWND h);
int ReleaseDC(HWND h, HDC dc);

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    HWND m_hWnd = nullptr;
    PAINTSTRUCT m_ps{};
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;
    HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;
    HWND m_hWnd = nullptr;
};
