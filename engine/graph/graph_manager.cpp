/*
 * Lays out a set of graphs in a grid of equal cells and paints them on the screen, on a printer
 * page or into a clipboard image. Screen drawing goes through an off-screen bitmap that is kept
 * afterwards, and copying to the clipboard hands over that same bitmap, so a draw has to come
 * first. Printing runs a one-page job in which the abort procedure pumps messages, and the cancel
 * flag shared with the progress dialog decides whether the job is ended or aborted.
 */
#include "engine/graph/graph_manager.h"

#include "engine/core/exceptions.h"
#include "engine/graph/graph.h"
#include "engine/graph/print_progress_dlg.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/palette.h"
#include "platform/ui/app.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/print_dialog.h"

#include <cstring>
#include <memory>

namespace {

// Set by the progress dialog's Cancel, cleared when a job starts.
bool g_printAborted = false;

constexpr DWORD kPrintDialogFlags =
    PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE;
const char16_t kDocumentName[] = u"Untitled";

void deleteBitmap(CBitmap*& bitmap) {
    if (!bitmap) return;
    bitmap->DeleteObject();
    delete bitmap;
    bitmap = nullptr;
}

} // namespace

void abortPrinting() {
    g_printAborted = true;
}

bool isPrintAborted() {
    return g_printAborted;
}

BOOL printAbortProc(HDC /*dc*/, int /*error*/) {
    MSG msg;
    // Peeking first matters because PumpMessage would block on an empty queue. Pumping lets the
    // Cancel button be handled during the job; a zero result then tells GDI to stop it.
    while (!g_printAborted && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
        AfxGetThread()->PumpMessage();
    return !g_printAborted;
}

void createPrintPalette(CPalette* palette) {
    constexpr int kEntries = 255;
    // LOGPALETTE holds one entry itself; room for 256.
    std::vector<unsigned char> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
    log->palVersion = 0x300;
    log->palNumEntries = kEntries;
    for (int i = 0; i < kEntries; ++i) {
        // A falling grey ramp: entry 0 is 255 (white), entry 254 is 1.
        auto level = static_cast<BYTE>(255 - i);
        log->palPalEntry[i] = PALETTEENTRY{level, level, level, 0};
    }
    palette->CreatePalette(log);
}

CQCGraphManager::~CQCGraphManager() {
    deleteBitmap(m_bitmap);
    // A graph can outlive its manager (an automation object may still hold it): it must not keep a
    // link to a manager that is gone.
    for (auto& graph : m_graphs)
        if (graph->getGraphManager() == this) graph->setGraphManager(nullptr);
    m_graphs.clear();
}

void CQCGraphManager::addGraph(CQCGraph* graph) {
    if (!graph) return;
    graph->setGraphManager(this);
    m_graphs.emplace_back(graph);
}

CQCGraph* CQCGraphManager::getGraphAt(LONG index) const {
    if (index < 0 || index >= getGraphCount()) return nullptr;
    return m_graphs[static_cast<size_t>(index)].get();
}

void CQCGraphManager::setColumns(short columns) {
    // tileGraphs divides by the column count, so zero must never be stored.
    if (columns < 1) throw QCExceptions::CQCInvalidPropertyValueException();
    m_columns = columns;
}

void CQCGraphManager::draw(CDC* dc) {
    if (m_graphs.empty()) return;
    // A printer context is drawn on directly; only screen output needs the off-screen bitmap
    // against flicker.
    if (dc->IsPrinting()) {
        drawGraphs(dc);
        return;
    }
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CRect r = m_bounds;
    int width = r.Width(), height = r.Height();

    deleteBitmap(m_bitmap);
    m_bitmap = new CBitmap;
    m_bitmap->CreateCompatibleBitmap(dc, width, height);

    CBitmap* previous = memory.SelectObject(m_bitmap);
    int saved = memory.SaveDC();
    // The bitmap starts at 0,0, so the graphs are laid out from there; r still holds the place on
    // the target for the BitBlt.
    setBounds(CRect(0, 0, width, height));
    drawGraphs(&memory);
    memory.RestoreDC(saved);

    dc->BitBlt(r.left, r.top, width, height, &memory, 0, 0, SRCCOPY);
    // The bitmap must leave the memory context, since GDI will not delete a bitmap that is still
    // selected and the clipboard needs it free too.
    memory.SelectObject(previous);
    memory.DeleteDC();
}

void CQCGraphManager::drawDirect(CDC* dc) {
    if (!m_graphs.empty()) drawGraphs(dc);
}

void CQCGraphManager::drawGraphs(CDC* dc) {
    bool printing = dc->IsPrinting();
    // A margin of 100 units on each side; print() sets fresh bounds for its job, so it does not
    // add up there.
    if (printing) m_bounds.DeflateRect(100, 100);
    for (auto& graph : m_graphs) {
        tileGraphs();
        // A copy, because the layout replaces the graph's bounds with its smaller chart area. For
        // the same reason the cells are tiled again before each layout.
        CRect cell = graph->getBounds();
        graph->doGraphLayout(dc, cell);
        if (printing) {
            // The redraw flag holds back screen painting only; a printed graph ignores it.
            graph->print(dc);
        } else if (graph->getRedraw()) {
            graph->preDraw(dc);
            graph->draw(dc);
            graph->postDraw(dc);
        }
    }
}

void CQCGraphManager::tileGraphs() {
    auto n = static_cast<LONG>(m_graphs.size());
    if (n == 0) return;
    // Rounds up: 5 graphs in 2 columns take 5 / 2 + 1 = 3 rows. In bounds of 400 by 300 at 0,0
    // each cell is 200 by 100, and the fifth starts at 0,200. Pixels left over by the integer
    // divisions stay unused at the right and bottom.
    LONG rows = n / m_columns + (n % m_columns ? 1 : 0);
    LONG cols = n < m_columns ? n : m_columns;
    LONG cellHeight = m_bounds.Height() / rows;
    LONG cellWidth = m_bounds.Width() / cols;
    LONG c = 0, r = 0;
    for (auto& graph : m_graphs) {
        CRect& cell = graph->getBounds();
        cell.left = m_bounds.left + c * cellWidth;
        cell.right = cell.left + cellWidth;
        cell.top = m_bounds.top + r * cellHeight;
        cell.bottom = cell.top + cellHeight;
        if (++c == m_columns) {
            c = 0;
            ++r;
        }
    }
}

// Returns true only when the document was ended successfully; a cancelled dialog, a missing
// printer context or an aborted job gives false.
bool CQCGraphManager::print(bool showDialog) {
    // A print command that reaches the control while the abort procedure pumps messages must not start
    // a second job on top of the page being drawn.
    if (m_printing) return false;
    // Nothing to put on a page: no dialog, no empty document.
    if (m_graphs.empty()) return false;
    AFX_MANAGE_STATE(AfxGetStaticModuleState());

    auto dialog = std::make_unique<CPrintDialog>(FALSE, kPrintDialogFlags, nullptr);
    if (showDialog && dialog->DoModal() != IDOK) return false;
    dialog->m_pd.nFromPage = dialog->m_pd.nToPage = dialog->m_pd.nMinPage = dialog->m_pd.nMaxPage = 1;

    HDC printerDC = nullptr;
    if (showDialog)
        printerDC = dialog->GetPrinterDC();
    else if (dialog->GetDefaults())
        printerDC = dialog->GetPrinterDC();
    if (!printerDC) return false;

    CString printerName(u"DEFAULT PRINTER");
    if (dialog->m_pd.hDevMode) {
        if (LPDEVMODE devMode = dialog->GetDevMode()) {
            printerName = CString(devMode->dmDeviceName);
            // Balances the lock that GetDevMode took, once the name has been copied.
            GlobalUnlock(dialog->m_pd.hDevMode);
        }
    }

    auto* progress = new CQCPrintProgressDlg;
    CDC dc;
    dc.Attach(printerDC);

    // Lives while it is selected into the printer context; the previous palette goes back before the
    // context is handed back.
    CPalette palette;
    CPalette* previousPalette = nullptr;
    if (m_usePalette) {
        createPrintPalette(&palette);
        previousPalette = dc.SelectPalette(&palette, FALSE);
        dc.RealizePalette();
    }

    // Cleared before the abort procedure is installed, or a cancel from an earlier job would stop
    // this one at once.
    g_printAborted = false;
    DOCINFO docInfo{20, kDocumentName, nullptr, nullptr, 0};
    progress->m_strDocName = kDocumentName;
    dc.SetAbortProc(printAbortProc);
    bool started = dc.StartDoc(&docInfo) > 0;
    progress->m_strPageText = u"Pages: 1 of 1";
    progress->m_strPrinterName = printerName;
    progress->m_strPortName = dialog->GetPortName();
    bool shown = started && progress->create(nullptr);
    if (!started) delete progress;

    bool printed = false;
    if (started) {
        // Makes IsPrinting() true, which sends draw() down the direct path and drawGraphs() to
        // each graph's print().
        dc.m_bPrinting = TRUE;
        dc.StartPage();
        CRect page(0, 0, 0, 0);
        {
            CClientDC screen(m_ownerWindow);
            // The page is measured in screen pixels; the graph's printer mapping stretches that
            // layout over the paper.
            page.right = screen.GetDeviceCaps(HORZRES);
            page.bottom = screen.GetDeviceCaps(VERTRES);
        }
        setBounds(page);
        m_printing = true;
        draw(&dc);
        dc.EndPage(); // a failing end of page is not reported further

        if (!g_printAborted && shown) CQCPrintProgressDlg::current()->DestroyWindow();
        if (g_printAborted) {
            dc.AbortDoc();
        } else {
            printed = dc.EndDoc() > 0;
        }
    }

    if (m_usePalette && previousPalette) dc.SelectPalette(previousPalette, FALSE);
    // The dialog deletes the context, so the CDC must let go of it first or its destructor would
    // delete the same handle again.
    dc.Detach();
    dialog.reset(); // deletes the printer context it made
    m_printing = false;
    return printed;
}

bool CQCGraphManager::copyToClipboard() {
    // Never drawn, or the image already belongs to the clipboard.
    if (!m_bitmap || !m_bitmap->m_hObject) return false;
    if (!::OpenClipboard(nullptr)) return false;
    ::EmptyClipboard();
    HANDLE placed = ::SetClipboardData(CF_BITMAP, static_cast<HBITMAP>(*m_bitmap));
    ::CloseClipboard();
    if (!placed) return false;
    // The system owns the handle once it is placed. Detaching keeps deleteBitmap from destroying
    // it, and another copy fails until the next draw makes a new bitmap.
    m_bitmap->Detach();
    return true;
}
