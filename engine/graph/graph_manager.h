// The graphs of one control: tiled over the control's drawing area, laid out and drawn off-screen into
// a bitmap that is copied to the target in one block transfer, printed on one page with a progress
// dialog, and copied to the clipboard as the image of the last screen drawing.
#pragma once

#include "engine/core/ref.h"
#include "platform/base/geometry.h"
#include "platform/base/win_types.h"
#include "platform/gdi/gdi_types.h"

#include <vector>

class CBitmap;
class CDC;
class CPalette;
class CQCGraph;
class CWnd;

class CQCGraphManager {
public:
    CQCGraphManager() = default;
    CQCGraphManager(const CQCGraphManager&) = delete;
    CQCGraphManager& operator=(const CQCGraphManager&) = delete;
    // Deletes the off-screen bitmap and releases every graph (clearing the graph's link to this manager).
    virtual ~CQCGraphManager();

    // Links the graph to this manager and appends it; the order is drawing and tiling order.
    void addGraph(CQCGraph* graph);
    // Null for an index outside 0 .. count - 1.
    CQCGraph* getGraphAt(LONG index) const;
    LONG getGraphCount() const { return static_cast<LONG>(m_graphs.size()); }

    // Graphs side by side before a new row starts; at least 1 (CQCInvalidPropertyValueException).
    void setColumns(short columns);
    short getColumns() const { return m_columns; }
    void setBounds(const RECT& bounds) { m_bounds = bounds; }
    const CRect& getBounds() const { return m_bounds; }
    void setOwnerWindow(CWnd* window) { m_ownerWindow = window; }
    CWnd* getOwnerWindow() const { return m_ownerWindow; }
    // True only while print draws the page: the control skips painting meanwhile.
    bool isPrinting() const { return m_printing; }
    bool getUsePalette() const { return m_usePalette; }
    void setUsePalette(bool value) { m_usePalette = value; }

    // All graphs: into an off-screen bitmap copied to dc at the bounds, or straight onto a printing
    // context. Without graphs nothing is drawn and the previous bitmap stays.
    void draw(CDC* dc);
    // All graphs straight into dc at the current bounds (metafiles); the bitmap is not touched.
    void drawDirect(CDC* dc);
    // Tiling, layout and drawing of every graph into dc; on a printing context the bounds shrink by
    // 100 on every side and every graph prints, whatever its redraw flag.
    void drawGraphs(CDC* dc);
    // Gives every graph its cell of the bounds.
    void tileGraphs();

    // Prints one page (the print dialog with showDialog, else the default printer). True when the page
    // was printed and the document ended; false when there are no graphs, the dialog was cancelled,
    // there is no printer, the document could not start, the operator cancelled, or a page is already
    // being printed.
    bool print(bool showDialog);
    // Hands the image of the last screen drawing to the clipboard (which owns it from then on). False
    // when there is no such image (never drawn, or already handed over) or the clipboard refused it.
    bool copyToClipboard();

    // The off-screen bitmap of the last screen drawing (null before the first).
    CBitmap* getOffscreenBitmap() const { return m_bitmap; }

private:
    CBitmap* m_bitmap = nullptr;
    std::vector<CQCRefPtr<CQCGraph>> m_graphs;
    short m_columns = 2;
    bool m_printing = false;
    bool m_usePalette = true;
    CRect m_bounds{0, 0, 0, 0};
    CWnd* m_ownerWindow = nullptr;
};

// The print palette: a grey ramp of 255 entries from white (entry 0) down to level 1 (entry 254).
void createPrintPalette(CPalette* palette);
// The abort procedure of print jobs: pumps the thread's waiting messages while the job goes on;
// false once the job was cancelled.
BOOL printAbortProc(HDC dc, int error);
// Cancels the current print job (the progress dialog's Cancel).
void abortPrinting();
// Whether the current (or last) print job was cancelled.
bool isPrintAborted();
