// CToolTipCtrl: a small topmost window that names the tool under the pointer. The owner registers
// tools (a window and a rectangle of its client area, each with an id) and relays its mouse messages;
// when the pointer rests on a tool for the initial delay, the tip shows its text below the pointer,
// and a button press, leaving the tool or another tool hides it. A tool added again under the same
// window and id replaces the earlier one.
#pragma once

#include "platform/ui/wnd.h"

#include <vector>

constexpr DWORD TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02;
constexpr DWORD TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3;

class CToolTipCtrl : public CWnd {
public:
    CToolTipCtrl() = default;
    ~CToolTipCtrl() override;

    BOOL Create(CWnd* parent, DWORD style = 0);
    // rect null: the window's whole client area. FALSE without a window or a tool window.
    BOOL AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    int GetToolCount() const { return static_cast<int>(m_tools.size()); }
    BOOL GetText(CString& text, CWnd* wnd, UINT_PTR id = 0) const;
    void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id = 0);
    // Mouse messages of the tools' windows (others are ignored).
    void RelayEvent(LPMSG msg);
    void Activate(BOOL activate);
    void SetDelayTime(UINT delay) { m_initialDelay = delay; }
    void SetDelayTime(DWORD kind, int delay);
    // Hides the tip.
    void Pop();
    // The tool whose tip is shown (or waits for its delay): its id, -1 for none.
    INT_PTR currentTool() const;

    void OnPaint() override;
    void OnTimer(UINT_PTR id) override;

private:
    struct Tool {
        HWND wnd;
        UINT_PTR id;
        RECT rect;
        bool wholeClient;
        CString text;
    };
    Tool* find(HWND wnd, UINT_PTR id);
    const Tool* hit(HWND wnd, POINT pt) const;
    void showTip();

    std::vector<Tool> m_tools;
    int m_current = -1; // index into m_tools
    POINT m_screenPoint{0, 0};
    bool m_active = true;
    bool m_shown = false;
    UINT m_initialDelay = 0; // 0: the double-click time, as the platform does
};
