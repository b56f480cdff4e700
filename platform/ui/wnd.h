// CWnd: the C++ object of a window. A window is a record of the layer (HWND) over a QWidget; CWnd
// attaches to it, receives its messages through WindowProc and the virtual OnXxx handlers, and leaves
// the rest to the window class's default procedure (DefWindowProc).
//
// Windows belong to the user-interface thread. Painting goes to the window's surface (an image the size
// of the client area that the widget shows): CPaintDC during WM_PAINT, CClientDC at any time.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/com/cmd_target.h"
#include "platform/gdi/gdi_object.h"
#include "platform/ui/message_map.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_styles.h"

class CDC;
class CFont;
class CMenu;
class CRgn;
class CScrollBar;
class CWnd;

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)

public:
    CWnd();
    ~CWnd() override; // destroys a window it still owns
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to h, or a temporary wrapper that lives until the window is destroyed
    // (and a little longer); null for a null or dead handle.
    static CWnd* FromHandle(HWND h);
    static CWnd* FromHandlePermanent(HWND h);
    BOOL Attach(HWND h);
    HWND Detach();
    // The window's messages come to this object first; what it leaves to DefWindowProc goes to the
    // window's class (a control keeps its behaviour).
    // Attaches, then runs PreSubclassWindow.
    BOOL SubclassWindow(HWND h);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow() { return Detach(); }

    // ---- creation -----------------------------------------------------------------------------------
    // Class names: null or any unregistered name make a plain window; "STATIC", "BUTTON", "EDIT" and the
    // classes registered with vodid::ui::registerWindowClass make controls.
    virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();

    // ---- state --------------------------------------------------------------------------------------
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    CWnd* GetTopLevelParent() const;
    // The window a modal dialog of parent's should be owned by: parent's top-level window, or the
    // active window without a parent; pWndTop (if given) receives the same handle.
    static CWnd* GetSafeOwner(CWnd* parent = nullptr, HWND* pWndTop = nullptr);
    CWnd* SetParent(CWnd* newParent);
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    BOOL IsWindowVisible() const;
    BOOL IsWindowEnabled() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL ShowWindow(int cmd);
    BOOL IsChild(const CWnd* wnd) const;

    // ---- geometry -----------------------------------------------------------------------------------
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const;
    void MapWindowPoints(CWnd* to, LPRECT rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void BringWindowToTop();
    CWnd* SetActiveWindow();
    static CWnd* GetActiveWindow();

    // ---- painting -----------------------------------------------------------------------------------
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void InvalidateRgn(CRgn* rgn, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rect = nullptr, CRgn* rgn = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE);
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);
    void SetRedraw(BOOL redraw = TRUE);
    // Stops / resumes drawing of the window (a control loading its state); unlocking repaints it.
    BOOL LockWindowUpdate();
    void UnlockWindowUpdate();

    // ---- text and font ------------------------------------------------------------------------------
    void SetWindowText(LPCTSTR text);
    void SetWindowTextW(LPCTSTR text) { SetWindowText(text); }
    int GetWindowText(LPTSTR buffer, int maxCount) const;
    void GetWindowText(CString& text) const;
    int GetWindowTextW(LPTSTR buffer, int maxCount) const { return GetWindowText(buffer, maxCount); }
    void GetWindowTextW(CString& text) const { GetWindowText(text); }
    int GetWindowTextLength() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    void SetDlgItemText(int id, LPCTSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;

    // ---- input --------------------------------------------------------------------------------------
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();

    // ---- messages and timers ------------------------------------------------------------------------
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    void SendMessageToDescendants(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE);
    // Replaces a timer of the same id; elapse in ms (at least 10). With proc, the timer calls it instead
    // of sending WM_TIMER. Answers id, 0 on failure.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = 0);
    // Opens the clipboard with this window as its owner.
    BOOL OpenClipboard();

    // The procedure of the window: the message map and the OnXxx handlers, then DefWindowProc.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The window class's own procedure (controls keep their behaviour behind a derived CWnd).
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // DefWindowProc with the message being handled.
    LRESULT Default();
    // The message being handled on this thread (null outside a window procedure).
    static const MSG* GetCurrentMessage();

    virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // WM_COMMAND: the command id and notification code in wParam, the control's window in lParam.
    // Routes to the message map (OnCmdMsg); TRUE when something handled it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCmdMsg(UINT id, int code, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Called after the window is gone (WM_NCDESTROY); the object is detached then. Modeless windows
    // that own themselves delete this here.
    virtual void PostNcDestroy() {}
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // Runs once the object is attached to its window: after SubclassWindow, and during creation before
    // WM_NCCREATE.
    virtual void PreSubclassWindow() {}

    // ---- handlers (the defaults call Default()) ------------------------------------------------------
    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnClose();
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDblClk(UINT flags, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    // point in screen coordinates; answer TRUE when the wheel was used.
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    virtual void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    virtual void OnChar(UINT ch, UINT repeat, UINT flags);
    virtual void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
    virtual void OnSysKeyUp(UINT ch, UINT repeat, UINT flags);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnHScroll(UINT code, UINT pos, CScrollBar* scrollBar);
    virtual void OnVScroll(UINT code, UINT pos, CScrollBar* scrollBar);
    // point in screen coordinates ((-1, -1) from the keyboard).
    virtual void OnContextMenu(CWnd* wnd, CPoint point);
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void OnCaptureChanged(CWnd* wnd);
    virtual UINT OnGetDlgCode();
    virtual void OnEnable(BOOL enable);

protected:
    // A notification of this control (WM_COMMAND, WM_DRAWITEM) that its parent's CWnd reflects to it
    // first; TRUE when the control took it (the parent then does not handle it). The default looks up
    // the ON_CONTROL_REFLECT entries.
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual const vodid::ui::MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
    static const vodid::ui::MessageMap* GetThisMessageMap();
    friend LRESULT vodidDispatchToWnd(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool findMapEntry(UINT msg, UINT code, UINT id, LRESULT* result, WPARAM wParam, LPARAM lParam);
};

// ---- Win32 functions on windows --------------------------------------------------------------------
HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, HINSTANCE instance, LPVOID param);
#define CreateWindowExW CreateWindowEx
BOOL DestroyWindow(HWND h);
BOOL IsWindow(HWND h);
BOOL IsWindowVisible(HWND h);
BOOL IsWindowEnabled(HWND h);
BOOL EnableWindow(HWND h, BOOL enable);
BOOL ShowWindow(HWND h, int cmd);
BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND h, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetClientRect(HWND h, LPRECT rect);
BOOL GetWindowRect(HWND h, LPRECT rect);
BOOL ClientToScreen(HWND h, LPPOINT point);
BOOL ScreenToClient(HWND h, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND GetParent(HWND h);
HWND SetParent(HWND h, HWND newParent);
HWND GetWindow(HWND h, UINT cmd);
HWND GetDlgItem(HWND dlg, int id);
int GetDlgCtrlID(HWND h);
HWND GetDesktopWindow();
BOOL IsChild(HWND parent, HWND h);
LONG_PTR GetWindowLongPtr(HWND h, int index);
LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value);
#define GetWindowLong GetWindowLongPtr
#define SetWindowLong SetWindowLongPtr
BOOL InvalidateRect(HWND h, LPCRECT rect, BOOL erase);
BOOL InvalidateRgn(HWND h, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND h, LPCRECT rect);
BOOL UpdateWindow(HWND h);
BOOL RedrawWindow(HWND h, LPCRECT rect, HRGN rgn, UINT flags);
BOOL GetUpdateRect(HWND h, LPRECT rect, BOOL erase);
BOOL SetWindowText(HWND h, LPCTSTR text);
#define SetWindowTextW SetWindowText
int GetWindowText(HWND h, LPTSTR buffer, int maxCount);
#define GetWindowTextW GetWindowText
int GetWindowTextLength(HWND h);
BOOL SetDlgItemText(HWND dlg, int id, LPCTSTR text);
UINT GetDlgItemText(HWND dlg, int id, LPTSTR buffer, int maxCount);
HWND SetFocus(HWND h);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND h);
HWND SetCapture(HWND h);
BOOL ReleaseCapture();
HWND GetCapture();
UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND h, UINT_PTR id);
LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefWindowProcW DefWindowProc
LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
int GetSystemMetrics(int index);
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
              SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CXICON = 11,
              SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37,
              SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXDRAG = 68,
              SM_CYDRAG = 69, SM_CXHSCROLL = 21, SM_CYVSCROLL = 20;
UINT GetDoubleClickTime();
