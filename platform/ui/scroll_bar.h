// CScrollBar: the window of a scroll-bar control as WM_HSCROLL / WM_VSCROLL hand it to OnHScroll and
// OnVScroll.
#pragma once

#include "platform/ui/wnd.h"

class CScrollBar : public CWnd {
public:
    CScrollBar() = default;
};
