// Dialog templates: C++ tables in dialog units, registered by resource id.
//
//   const vodid::ui::DialogTemplate kProgress{
//       WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 0, 133, 95, u"", 8, u"MS Sans Serif",
//       {ctext(u"Printing", IDC_STATIC, 0, 9, 133, 8), pushButton(u"Cancel", IDCANCEL, 46, 74, 40, 14)}};
//   static vodid::ui::DialogResource progressResource(30722, kProgress);
//
// Dialog units: a horizontal unit is a quarter of the dialog font's average character width, a vertical
// unit an eighth of its height (MapDialogRect).
#pragma once

#include "platform/ui/window_styles.h"

#include <vector>

namespace vodid::ui {

struct DialogItem {
    const char16_t* className; // "STATIC", "BUTTON", "EDIT", or a registered class
    const char16_t* text;
    int id;
    short x, y, cx, cy;
    DWORD style; // WS_CHILD is implied
    DWORD exStyle = 0;
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const char16_t* caption;
    WORD pointSize;           // 0: the default dialog font (8-point "MS Sans Serif")
    const char16_t* faceName; // null: "MS Sans Serif"
    std::vector<DialogItem> items;
};

// The resource-script statements with their implied styles; the items are visible, as in scripts.
DialogItem ltext(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style = 0);
DialogItem ctext(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style = 0);
DialogItem rtext(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style = 0);
DialogItem pushButton(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style = 0);
DialogItem defPushButton(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style = 0);
DialogItem editText(int id, short x, short y, short cx, short cy, DWORD style = 0);
DialogItem autoCheckBox(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style = 0);
// COMBOBOX (style: CBS_DROPDOWN, CBS_DROPDOWNLIST, CBS_SORT ...) and LISTBOX (LBS_NOTIFY, a border and a
// vertical scroll bar implied); cy of a combo box is the height of its dropped list.
DialogItem comboBox(int id, short x, short y, short cx, short cy, DWORD style = 0);
DialogItem listBox(int id, short x, short y, short cx, short cy, DWORD style = 0);
DialogItem groupBox(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style = 0);
// CONTROL: every style given explicitly (WS_VISIBLE included when wanted).
DialogItem control(const char16_t* text, int id, const char16_t* className, DWORD style, short x, short y,
                   short cx, short cy, DWORD exStyle = 0);

// A later registration of the same id replaces the earlier one.
void registerDialogTemplate(UINT id, const DialogTemplate* tmpl);
const DialogTemplate* findDialogTemplate(UINT id);
struct DialogResource {
    DialogResource(UINT id, const DialogTemplate& tmpl) { registerDialogTemplate(id, &tmpl); }
};

// The base units (average character width and height in pixels) of a template's font.
SIZE dialogBaseUnits(WORD pointSize, const char16_t* faceName);

} // namespace vodid::ui
