// The chart's tooltip: after the pointer rests half a second on a spot with data-tip text, a small
// borderless window beside the pointer shows the text; moving 3 pixels away, a click or any key hides
// it. A line that begins with a tab is drawn below a separator line.
#pragma once

#include "engine/core/tokenizer.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/ui/wnd.h"

class CQCWindowsHandler;

// Every tip shares one font, one background brush and one keyboard hook of the thread (any key hides
// the tip shown); they live from the first tip made to the last one destroyed. At most one tip of the
// process is shown at a time.
class CQCDataTip : public CWnd {
public:
    static constexpr UINT_PTR kTimerId = 1010;
    static constexpr UINT kDelayMs = 500;

    CQCDataTip();
    ~CQCDataTip() override;
    CQCDataTip(const CQCDataTip&) = delete;
    CQCDataTip& operator=(const CQCDataTip&) = delete;

    // Stores the owner and its control; makes the window when the control's window exists (else it
    // is made when the tip is first needed). Answers whether the window exists.
    bool create(CQCWindowsHandler* owner);
    void destroy();
    BOOL DestroyWindow() override;

    void setOffset(int x, int y) { m_offset = CPoint(x, y); }
    const CPoint& getOffset() const { return m_offset; }
    // Disabling also drops a pending tip.
    void enable(bool enabled);
    bool isEnabled() const { return m_enabled; }
    // Arms the tip for a point in the control's client coordinates; the delay starts again unless the
    // point is where the tip already waits.
    void setTip(const CPoint& point, const CString& text);
    void showTip();
    void hide();

    bool isReady() const { return m_ready; }
    bool isShown() const;
    const CString& getText() const { return m_text; }
    const CPoint& getAnchor() const { return m_anchor; }
    // The tip shown in the process, if any.
    static CQCDataTip* shownTip();
    // Tips alive in the process.
    static int instanceCount();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnPaint() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

private:
    void makeWindow();
    // Line height, widest line and separator lines of the current text.
    void measure(CDC* dc, int& lineHeight, int& widest, int& separators);

    CWnd* m_parent = nullptr;
    CQCWindowsHandler* m_owner = nullptr;
    CString m_text;
    CPoint m_offset;
    CQCTokenizer m_lines;
    CRect m_sensitive{0, 0, 0, 0};
    CPoint m_anchor{0, 0};
    bool m_ready = false;
    bool m_enabled = false;
    UINT_PTR m_timerId = 0;
};
