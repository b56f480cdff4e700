// A tree control whose items can each have a text colour and a font of their own. The control paints
// itself off-screen and then draws the texts of such items again in their colour and font, unless
// the item is selected or drop-highlighted (the control shows those in its selection colours).
#pragma once

#include "platform/ui/tree_ctrl.h"

#include <unordered_map>

// Colour and font of one item: colour 0xFFFFFFFF and an empty face name mean none of its own.
struct Color_Font {
    COLORREF color = 0xFFFFFFFF;
    LOGFONT logfont{};
};

class CQCTreeCtrl : public CTreeCtrl {
    DECLARE_DYNAMIC(CQCTreeCtrl)

public:
    CQCTreeCtrl();
    ~CQCTreeCtrl() override;

    // Clears the bits from the window style, sets them again when set is true, and applies the frame.
    void setStyle(DWORD style, bool set);
    void setItemColor(HTREEITEM item, COLORREF color);
    void setItemFont(HTREEITEM item, const LOGFONT& logfont);
    // 0xFFFFFFFF for an item without an entry.
    COLORREF getItemColor(HTREEITEM item) const;
    // false without an entry or when the entry has no font.
    bool getItemFont(HTREEITEM item, LOGFONT& logfont) const;
    void setItemBold(HTREEITEM item, bool bold);
    bool isItemBold(HTREEITEM item) const;

    void OnPaint() override;

private:
    std::unordered_map<HTREEITEM, Color_Font> m_colorFont;
};
