// The colour popup: a borderless palette of 40 named colours under a button, with an optional "None"
// box and an optional "Custom" box that opens the colour dialog. It captures the mouse, tracks the
// pointer and the arrow keys, reports the colour under the pointer to its parent while open and the
// final choice when it closes (Enter, Escape or a button release), then deletes itself.
#pragma once

#include "platform/ui/tool_tip.h"
#include "platform/ui/wnd.h"

#include "platform/gdi/font.h"

// Private messages of the popup and the picker (first word a colour, second 0 from the popup, the
// control id from a picker). The colour 0xFFFFFFFF stands for "None".
constexpr UINT QCM_COLOURCHANGED = WM_APP + 1001;
constexpr UINT QCM_COLOURDROPDOWN = WM_APP + 1002;
constexpr UINT QCM_COLOURCLOSEUP = WM_APP + 1003;
constexpr UINT QCM_COLOURENDOK = WM_APP + 1004;
constexpr UINT QCM_COLOURENDCANCEL = WM_APP + 1005;
constexpr COLORREF kQCColourNone = 0xFFFFFFFF;

class CQCColourPopup : public CWnd {
public:
    // Rows of the two text boxes in the current row.
    static constexpr int kCustomRow = -2, kNoneRow = -3;
    static constexpr int kColourCount = 40;

    // Sets the defaults and creates no window.
    CQCColourPopup();
    // Creates the popup at the screen point with the mouse captured; null texts leave their box out.
    // The popup deletes itself when its window is destroyed: the creator keeps no pointer.
    CQCColourPopup(CPoint point, COLORREF colour, CWnd* parent, LPCTSTR customText = nullptr,
                   LPCTSTR noneText = nullptr, bool ignoreNextRelease = false);
    ~CQCColourPopup() override;

    // False outside the grid; else the cell's client rectangle.
    bool getCellRect(int row, int column, RECT& rect) const;
    COLORREF getColour(int row, int column) const;
    CString getColourName(int row, int column) const;
    // Entry index of the fixed table (0 ... 39), also before any layout.
    static COLORREF tableColour(int index);
    static CString tableName(int index);

    int getCurrentRow() const { return m_currentRow; }
    int getCurrentColumn() const { return m_currentColumn; }
    const CRect& getCustomRect() const { return m_customRect; }
    const CRect& getNoneRect() const { return m_noneRect; }
    CToolTipCtrl& getToolTip() { return m_toolTip; }

    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

protected:
    void PostNcDestroy() override { delete this; }

private:
    void create(CPoint point, LPCTSTR customText, LPCTSTR noneText);
    void layout();
    void createToolTips();
    void changeSelection(int row, int column);
    void endSelection(UINT message);
    void drawCell(CDC* dc, int row, int column);
    void drawTextBox(CDC* dc, const CRect& rect, const CString& text, bool current);
    int customHeight() const { return m_showCustom ? m_customRect.Height() : 0; }
    int noneHeight() const { return m_showNone ? m_noneRect.Height() : 0; }

    int m_colourCount = kColourCount;
    int m_columns = 0;
    int m_rows = 0;
    int m_boxSize = 18;
    int m_margin = 0;
    int m_currentRow = -1;
    int m_currentColumn = -1;
    BOOL m_showCustom = FALSE;
    CString m_customText = u"Custom...";
    CRect m_customRect{0, 0, 0, 0};
    CRect m_windowRect{0, 0, 0, 0};
    CFont m_font;
    COLORREF m_initialColour = 0;
    COLORREF m_chosenColour = 0;
    CToolTipCtrl m_toolTip;
    CWnd* m_parent = nullptr;
    BOOL m_showNone = FALSE;
    CString m_noneText = u"None...";
    CRect m_noneRect{0, 0, 0, 0};
    BOOL m_ignoreNextRelease = FALSE;
};
