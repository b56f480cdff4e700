// Cursors: the standard shapes by resource number (LoadCursor with no module), SetCursor, GetCursor.
#pragma once

#include "platform/ui/ui_types.h"

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

// A standard cursor (instance null, name a resource number above); null for anything else. The handle
// is shared and permanent.
HCURSOR LoadCursor(HINSTANCE instance, LPCTSTR name);
#define LoadCursorW LoadCursor
// Makes the cursor current over the window that the pointer is in (or that has the capture); answers
// the previous one. Null hides nothing here: it keeps the previous shape and answers it.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
BOOL DestroyCursor(HCURSOR cursor);
int ShowCursor(BOOL show);

// Shows the wait cursor while it lives, then puts the previous cursor back.
class CWaitCursor {
public:
    CWaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~CWaitCursor() { SetCursor(m_previous); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() { SetCursor(LoadCursor(nullptr, IDC_WAIT)); }

private:
    HCURSOR m_previous;
};

namespace vodid::ui {
// The resource number of a standard cursor handle (0 for null or a foreign handle).
int cursorId(HCURSOR cursor);
} // namespace vodid::ui
