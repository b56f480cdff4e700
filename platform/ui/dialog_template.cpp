/*
 * Builds the items of dialog templates, keeps a registry of templates by resource id and measures
 * the font units that turn dialog units into pixels. The builders for the common controls go
 * through one helper that makes the item a visible child, while control leaves visibility to the
 * caller. The registry stores plain pointers under one mutex, so a registered template must
 * outlive every lookup of it. The measurement has its own mutex and cache.
 */
#include "platform/ui/dialog_template.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/list_box.h"
#include "platform/ui/ui_types.h"

#include <map>
#include <mutex>
#include <string>

namespace vodid::ui {

namespace {
DialogItem item(const char16_t* cls, const char16_t* text, int id, short x, short y, short cx, short cy,
                DWORD style) {
    return DialogItem{cls, text, id, x, y, cx, cy, style | WS_CHILD | WS_VISIBLE, 0};
}

std::mutex g_mutex;
// Built on first use and never deleted, so DialogResource objects can register during static
// initialization in whatever order the translation units run, and lookups still work at exit.
std::map<UINT, const DialogTemplate*>& templates() {
    static auto* m = new std::map<UINT, const DialogTemplate*>;
    return *m;
}
} // namespace

DialogItem ltext(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"STATIC", text, id, x, y, cx, cy, SS_LEFT | WS_GROUP | style);
}
DialogItem ctext(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"STATIC", text, id, x, y, cx, cy, SS_CENTER | WS_GROUP | style);
}
DialogItem rtext(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"STATIC", text, id, x, y, cx, cy, SS_RIGHT | WS_GROUP | style);
}
DialogItem pushButton(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"BUTTON", text, id, x, y, cx, cy, BS_PUSHBUTTON | WS_TABSTOP | style);
}
DialogItem defPushButton(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"BUTTON", text, id, x, y, cx, cy, BS_DEFPUSHBUTTON | WS_TABSTOP | style);
}
DialogItem editText(int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"EDIT", u"", id, x, y, cx, cy, ES_LEFT | WS_BORDER | WS_TABSTOP | style);
}
DialogItem autoCheckBox(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"BUTTON", text, id, x, y, cx, cy, BS_AUTOCHECKBOX | WS_TABSTOP | style);
}
DialogItem comboBox(int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"COMBOBOX", u"", id, x, y, cx, cy, WS_TABSTOP | style);
}
DialogItem listBox(int id, short x, short y, short cx, short cy, DWORD style) {
    return item(u"LISTBOX", u"", id, x, y, cx, cy, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | style);
}
DialogItem groupBox(const char16_t* text, int id, short x, short y, short cx, short cy, DWORD style) {
    // Has no WS_TABSTOP, unlike the other buttons here, because a frame takes no keyboard focus.
    return item(u"BUTTON", text, id, x, y, cx, cy, BS_GROUPBOX | style);
}
DialogItem control(const char16_t* text, int id, const char16_t* className, DWORD style, short x, short y,
                   short cx, short cy, DWORD exStyle) {
    return DialogItem{className, text, id, x, y, cx, cy, style | WS_CHILD, exStyle};
}

void registerDialogTemplate(UINT id, const DialogTemplate* tmpl) {
    std::lock_guard lock(g_mutex);
    templates()[id] = tmpl;
}

// The lock covers the map only; the template itself is read by the caller after the lock is gone.
const DialogTemplate* findDialogTemplate(UINT id) {
    std::lock_guard lock(g_mutex);
    auto it = templates().find(id);
    return it == templates().end() ? nullptr : it->second;
}

SIZE dialogBaseUnits(WORD pointSize, const char16_t* faceName) {
    static std::mutex cacheMutex;
    static std::map<std::pair<WORD, std::u16string>, SIZE> cache;
    std::u16string face = faceName ? faceName : u"MS Sans Serif";
    // Defaults are filled in before the lookup, so size 0 and size 8 share one cache entry.
    if (pointSize == 0) pointSize = 8;
    {
        std::lock_guard lock(cacheMutex);
        auto it = cache.find({pointSize, face});
        if (it != cache.end()) return it->second;
    }
    vodid::gdi::ensureGuiApp();
    CDC dc;
    dc.Attach(vodid::gdi::createScreenInfoDC());
    CFont font;
    LOGFONT lf{};
    // A negative height asks for the character height without internal leading: 8 points at 96 dpi
    // gives -11.
    lf.lfHeight = -MulDiv(pointSize, dc.GetDeviceCaps(LOGPIXELSY), 72);
    lf.lfWeight = FW_NORMAL;
    // The bound keeps the last element zero, so a long name is cut but stays terminated.
    for (size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i)
        lf.lfFaceName[i] = face[i];
    font.CreateFontIndirect(&lf);
    CFont* old = dc.SelectObject(&font);
    static const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    CSize extent = dc.GetTextExtent(letters, 52);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    dc.SelectObject(old);
    // 52 letters over 26 is twice the average width, and adding 1 before halving rounds it: an
    // extent of 338 gives 13, then 7.
    SIZE base{(extent.cx / 26 + 1) / 2, tm.tmHeight};
    // Fallbacks for a measurement that yields nothing, so the units are never zero.
    if (base.cx <= 0) base.cx = 6;
    if (base.cy <= 0) base.cy = 13;
    std::lock_guard lock(cacheMutex);
    cache[{pointSize, face}] = base;
    return base;
}

} // namespace vodid::ui
