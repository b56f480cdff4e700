/*
 * Holds the process-wide stock objects, the system colours with their brushes, and the screen
 * size. The first GetStockObject call builds the whole stock table, and later calls only index it.
 * System brushes are made on first request and then shared; SetSysColors recolours them in place,
 * so handles already given out follow the change.
 */
#include "platform/gdi/stock_objects.h"

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_object.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>
#include <mutex>
#include <optional>

using namespace vodid::gdi;

namespace {

// Windows classic ("Windows Standard") colours.
COLORREF g_sysColors[31] = {
    RGB(192, 192, 192), // COLOR_SCROLLBAR
    RGB(0, 128, 128),   // COLOR_BACKGROUND
    RGB(0, 0, 128),     // COLOR_ACTIVECAPTION
    RGB(128, 128, 128), // COLOR_INACTIVECAPTION
    RGB(192, 192, 192), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(0, 0, 0),       // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(255, 255, 255), // COLOR_CAPTIONTEXT
    RGB(192, 192, 192), // COLOR_ACTIVEBORDER
    RGB(192, 192, 192), // COLOR_INACTIVEBORDER
    RGB(128, 128, 128), // COLOR_APPWORKSPACE
    RGB(0, 0, 128),     // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192), // COLOR_BTNFACE
    RGB(128, 128, 128), // COLOR_BTNSHADOW
    RGB(128, 128, 128), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(192, 192, 192), // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),       // COLOR_3DDKSHADOW
    RGB(223, 223, 223), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    RGB(192, 192, 192), // 25 (unused)
    RGB(0, 0, 255),     // COLOR_HOTLIGHT
    RGB(16, 132, 208),  // COLOR_GRADIENTACTIVECAPTION
    RGB(181, 181, 181), // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 0, 128),     // COLOR_MENUHILIGHT
    RGB(192, 192, 192), // COLOR_MENUBAR
};
// Bounds both the colour table and the brush cache, so it has to match the length of g_sysColors.
constexpr int kSysColorCount = 31;

// Held while system brushes are created or recoloured. The stock table does not use it, because
// call_once already orders its construction.
std::mutex g_stockMutex;
// Indexed by stock object number. Slot 9 is not filled by buildStock and stays null.
std::array<HGDIOBJ, 20> g_stock{};
// An entry is null until GetSysColorBrush is first asked for that index.
std::array<HBRUSH, kSysColorCount> g_sysBrushes{};
std::optional<SIZE> g_screenOverride;

// Marks a record as permanent. Whatever goes into the shared tables must pass through here, since
// the same pointer is handed out repeatedly and has to survive a DeleteObject call.
template <class T> T* makeStock(T* obj) {
    obj->stock = true;
    return obj;
}

HPEN stockPen(int style, COLORREF c) {
    auto* p = new PenData;
    p->style = style;
    // In GDI a width of 0 means a line one pixel wide whatever the mapping mode.
    p->width = 0;
    p->color = c;
    return makeStock(p);
}

HBRUSH stockBrush(UINT style, COLORREF c) {
    auto* b = new BrushData;
    b->style = style;
    b->color = c;
    return makeStock(b);
}

HFONT stockFontRecord(LONG height, LONG weight, BYTE pitchAndFamily, const char16_t* face) {
    auto* f = new FontData;
    f->lf.lfHeight = height;
    f->lf.lfWeight = weight;
    f->lf.lfCharSet = ANSI_CHARSET;
    f->lf.lfPitchAndFamily = pitchAndFamily;
    // Stops at LF_FACESIZE - 1 characters, leaving the last element for the terminator.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        f->lf.lfFaceName[i] = face[i];
    return makeStock(f);
}

void buildStock() {
    g_stock[WHITE_BRUSH] = stockBrush(BS_SOLID, RGB(255, 255, 255));
    g_stock[LTGRAY_BRUSH] = stockBrush(BS_SOLID, RGB(192, 192, 192));
    g_stock[GRAY_BRUSH] = stockBrush(BS_SOLID, RGB(128, 128, 128));
    g_stock[DKGRAY_BRUSH] = stockBrush(BS_SOLID, RGB(64, 64, 64));
    g_stock[BLACK_BRUSH] = stockBrush(BS_SOLID, RGB(0, 0, 0));
    g_stock[NULL_BRUSH] = stockBrush(BS_NULL, 0);
    g_stock[WHITE_PEN] = stockPen(PS_SOLID, RGB(255, 255, 255));
    g_stock[BLACK_PEN] = stockPen(PS_SOLID, RGB(0, 0, 0));
    g_stock[NULL_PEN] = stockPen(PS_NULL, 0);
    g_stock[OEM_FIXED_FONT] = stockFontRecord(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Terminal");
    g_stock[ANSI_FIXED_FONT] = stockFontRecord(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Courier New");
    g_stock[ANSI_VAR_FONT] = stockFontRecord(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Sans Serif");
    g_stock[SYSTEM_FONT] = stockFontRecord(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, u"System");
    g_stock[DEVICE_DEFAULT_FONT] = stockFontRecord(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, u"System");
    auto* pal = new PaletteData;
    static const COLORREF base[] = {
        RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
        RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
        RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
    // The position in the list becomes the palette index, so entry 9 is pure red. Reordering the
    // colours would change what existing indexes show.
    for (COLORREF c : base)
        pal->entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    g_stock[DEFAULT_PALETTE] = makeStock(pal);
    g_stock[SYSTEM_FIXED_FONT] = stockFontRecord(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, u"Fixedsys");
    // A negative height asks for character height, where the positive values above give cell
    // height. 8 points at 96 dpi is 8 * 96 / 72 = 10.67, rounded to 11.
    g_stock[DEFAULT_GUI_FONT] = stockFontRecord(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, u"MS Shell Dlg");
    // A separate record from WHITE_BRUSH despite the same colour, so the two handles differ.
    g_stock[DC_BRUSH] = stockBrush(BS_SOLID, RGB(255, 255, 255));
    g_stock[DC_PEN] = stockPen(PS_SOLID, RGB(0, 0, 0));
}

} // namespace

HGDIOBJ GetStockObject(int index) {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the table is complete.
    std::call_once(once, buildStock);
    if (index < 0 || index >= static_cast<int>(g_stock.size())) return nullptr;
    return g_stock[static_cast<size_t>(index)];
}

COLORREF GetSysColor(int index) {
    // The 0 returned for a bad index is also plain black, so callers cannot tell the two apart.
    if (index < 0 || index >= kSysColorCount) return 0;
    return g_sysColors[index];
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= kSysColorCount) return nullptr;
    std::lock_guard lock(g_stockMutex);
    auto& b = g_sysBrushes[static_cast<size_t>(index)];
    if (!b) b = stockBrush(BS_SOLID, g_sysColors[index]);
    return b;
}

// Bad indexes are skipped while the rest still apply, and the result is TRUE all the same. A count
// of 0 is accepted even with null arrays.
BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colors) {
    if (count < 0 || (count > 0 && (!indexes || !colors))) return FALSE;
    std::lock_guard lock(g_stockMutex);
    for (int i = 0; i < count; ++i) {
        int idx = indexes[i];
        if (idx < 0 || idx >= kSysColorCount) continue;
        // Keeps the three colour bytes and drops the top one: 0x02FF8000 is stored as 0x00FF8000.
        g_sysColors[idx] = colors[i] & 0xFFFFFF;
        // Brushes not made yet need no update, as they take their colour from the table when
        // created.
        if (g_sysBrushes[static_cast<size_t>(idx)])
            g_sysBrushes[static_cast<size_t>(idx)]->color = g_sysColors[idx];
    }
    return TRUE;
}

namespace vodid::gdi {

// The size set by setScreenSize wins, then the primary screen, then 1024 x 768. The fallback
// covers calls made before a Qt application exists, or with no screen or an empty one.
SIZE screenSize() {
    if (g_screenOverride) return *g_screenOverride;
    if (qGuiApp) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            QSize sz = s->geometry().size();
            if (sz.width() > 0 && sz.height() > 0) return SIZE{sz.width(), sz.height()};
        }
    }
    return SIZE{1024, 768};
}

// Stays in force for the rest of the process unless another call replaces it.
void setScreenSize(SIZE size) {
    g_screenOverride = size;
}

} // namespace vodid::gdi
