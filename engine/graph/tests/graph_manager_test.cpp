// The graph manager with graphs that record what it asks of them: tiling, off-screen drawing, printing
// to a PDF with the progress dialog and the abort procedure, and the clipboard image.
#include "engine/core/exceptions.h"
#include "engine/graph/graph.h"
#include "engine/graph/graph_manager.h"
#include "engine/graph/print_progress_dlg.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/printer_dc.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/print_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vodid::ui;

namespace {

// A graph that fills its cell with its colour and records the manager's calls.
class RecordingGraph : public CQCGraph {
public:
    explicit RecordingGraph(COLORREF color = RGB(200, 0, 0)) : color(color) {}
    void calcDataExtents() override {}
    void calcScaleFactors() override {}
    // Keeps every area it is handed, so a test can check both how many times layout ran and which
    // coordinates the manager passed. The graph computes nothing from the area itself.
    void doGraphLayout(CDC* /*dc*/, const RECT& area) override {
        layouts.push_back(CRect(area));
        calls.push_back("layout");
    }
    void preDraw(CDC*) override { calls.push_back("preDraw"); }
    void postDraw(CDC*) override { calls.push_back("postDraw"); }
    // Fills the bounds the graph holds at this moment, not the area given to the layout, so the
    // pixel checks show where the manager had placed the cell when drawing began.
    void draw(CDC* dc) override {
        calls.push_back("draw");
        dc->FillSolidRect(&getBounds(), color);
    }
    // Samples the printing flag and the selected palette first, then runs the test's hook, and
    // only then draws. The hook may start a second print or cancel the job, so the samples must be
    // taken before it. Since it calls draw itself, a printed graph logs "print" followed by
    // "draw".
    void print(CDC* dc) override {
        calls.push_back("print");
        printingSeen = getGraphManager() && getGraphManager()->isPrinting();
        if (auto* selected =
                CPalette::FromHandle(static_cast<HPALETTE>(::GetCurrentObject(dc->GetSafeHdc(), OBJ_PAL)))) {
            // The vector gets its full size before the call, because GetPaletteEntries copies no
            // more entries than the count it is given.
            paletteEntries.resize(static_cast<size_t>(selected->GetEntryCount()));
            selected->GetPaletteEntries(0, static_cast<UINT>(paletteEntries.size()), paletteEntries.data());
        }
        // Calling an empty std::function throws, and most tests set no hook.
        if (onPrint) onPrint(dc);
        prepareDC(dc);
        draw(dc);
    }
    COLORREF color;
    std::vector<CRect> layouts;
    std::vector<std::string> calls;
    bool printingSeen = false;
    std::vector<PALETTEENTRY> paletteEntries; // of the palette selected while printing
    std::function<void(CDC*)> onPrint;
};

// A white memory DC of the given size.
class Target {
public:
    Target(int w, int h) {
        vodid::gdi::ensureGuiApp();
        dc.CreateCompatibleDC(nullptr);
        CDC screen;
        screen.Attach(vodid::gdi::createScreenInfoDC());
        // The bitmap is made compatible with the screen, not with the new memory DC: a fresh
        // memory DC holds a monochrome bitmap, and one compatible with it would lose the colours
        // that the pixel checks read.
        bmp.CreateCompatibleBitmap(&screen, w, h);
        old = dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    // Members are destroyed in reverse order, so bmp goes before dc. Putting the old bitmap back
    // first means bmp is no longer selected when it is deleted.
    ~Target() { dc.SelectObject(old); }
    COLORREF pixel(int x, int y) { return dc.GetPixel(x, y); }
    CDC dc;
    CBitmap bmp;
    CBitmap* old = nullptr;
};

// Returns the path of an output file and deletes what an earlier run left there. Tests that expect
// no document rely on this: a size of -1 then means that this run wrote nothing.
std::string artifact(const char* name) {
    QDir().mkpath(VODID_ARTIFACTS_DIR);
    std::string p = std::string(VODID_ARTIFACTS_DIR) + "/" + name;
    QFile::remove(QString::fromStdString(p));
    return p;
}

// Answers the print dialog with a PDF file (or cancels it); counts the requests.
struct PrintAnswer {
    // The hook captures this, so the object must stay where it was built for as long as the hook
    // is installed.
    explicit PrintAnswer(std::string pdf, bool cancel = false)
        : hook([this, pdf, cancel](const ModalRequest& r) -> INT_PTR {
              // Requests for other kinds of dialog are passed on and not counted, so asked counts
              // print dialogs alone.
              if (r.kind != ModalKind::PrintDialog) return kModalRun;
              ++asked;
              // Stored before the cancel check, so the flags are known for a cancelled dialog too.
              flags = r.flags;
              if (cancel) return IDCANCEL;
              // The file has to be chosen before IDOK is returned. The resolution is the one
              // blankPdfSize uses, which keeps the two file sizes comparable.
              dynamic_cast<CPrintDialog*>(r.dialog)->choosePdfFile(CString(pdf.c_str()), 72);
              return IDOK;
          }) {}
    int asked = 0;
    UINT flags = 0;
    // Declared last, so it is destroyed first and the callback cannot run after the counters it
    // writes to are gone.
    ScopedModalHook hook;
};

// A client DC for a null window covers the whole screen, so these are the display's dimensions.
QSize screenSize() {
    CClientDC screen(nullptr);
    return QSize(screen.GetDeviceCaps(HORZRES), screen.GetDeviceCaps(VERTRES));
}

// Gives -1 for a missing file, which keeps it apart from an existing but empty one with size 0.
qint64 fileSize(const std::string& path) {
    QFileInfo info(QString::fromStdString(path));
    return info.exists() ? info.size() : -1;
}

// Counts page objects by their type entry. The character after "/Page" is part of each pattern so
// that the page tree node, "/Type /Pages", is not counted: a file with one such node and one
// "/Type /Page" followed by a line break gives 1. A file that cannot be opened or lacks the PDF
// header gives -1, never 0.
int pdfPageCount(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    QByteArray all = f.readAll();
    if (!all.startsWith("%PDF-")) return -1;
    return all.count("/Type /Page\n") + all.count("/Type /Page ") + all.count("/Type /Page/") +
           all.count("/Type /Page>");
}

// The size of a PDF of one empty page at the resolution the tests print with.
qint64 blankPdfSize() {
    std::string path = artifact("graph_manager_blank.pdf");
    CDC dc;
    dc.Attach(vodid::gdi::createPdfPrinterDC(path, 72));
    dc.StartDoc(u"blank");
    dc.StartPage();
    dc.EndPage();
    dc.EndDoc();
    dc.DeleteDC();
    return fileSize(path);
}

} // namespace

TEST(GraphManagerTest, TilesTheBoundsByColumnsAndRows) {
    struct Case {
        int graphs;
        short columns;
        CRect bounds;
        std::vector<CRect> cells;
    };
    // One graph in two columns still gets the full width, so columns that no graph would fill take
    // no space. Three graphs in two columns need two rows: 800 / 2 = 400 by 600 / 2 = 300, with
    // the fourth cell left empty. In the last case the height 61 / 3 gives 20, so the rows end at
    // 70 and one pixel line is left over.
    const std::vector<Case> cases = {
        {1, 2, CRect(5, 7, 405, 307), {CRect(5, 7, 405, 307)}},
        {3,
         2,
         CRect(0, 0, 800, 600),
         {CRect(0, 0, 400, 300), CRect(400, 0, 800, 300), CRect(0, 300, 400, 600)}},
        // The remainder of the division stays uncovered on the right and at the bottom.
        {2, 2, CRect(0, 0, 101, 51), {CRect(0, 0, 50, 51), CRect(50, 0, 100, 51)}},
        {3,
         1,
         CRect(10, 10, 110, 71),
         {CRect(10, 10, 110, 30), CRect(10, 30, 110, 50), CRect(10, 50, 110, 70)}},
    };
    for (const auto& c : cases) {
        // A new manager for each case, so that no graphs or columns carry over from the previous
        // one.
        CQCGraphManager manager;
        manager.setColumns(c.columns);
        for (int i = 0; i < c.graphs; ++i)
            manager.addGraph(new RecordingGraph);
        manager.setBounds(c.bounds);
        manager.tileGraphs();
        for (int i = 0; i < c.graphs; ++i)
            EXPECT_EQ(manager.getGraphAt(i)->getBounds(), c.cells[i]) << c.graphs << " graphs, cell " << i;
    }
}

TEST(GraphManagerTest, GraphsAreLinkedCountedAndFoundByIndex) {
    auto* graph = new RecordingGraph;
    // The test's own reference. It keeps the graph alive past the manager's scope, so the link can
    // be checked afterwards.
    graph->addRef();
    {
        CQCGraphManager manager;
        manager.addGraph(graph);
        EXPECT_EQ(graph->getGraphManager(), &manager);
        // One reference is the test's and one is the manager's.
        EXPECT_EQ(graph->getRefCount(), 2);
        EXPECT_EQ(manager.getGraphCount(), 1);
        EXPECT_EQ(manager.getGraphAt(0), graph);
        EXPECT_EQ(manager.getGraphAt(1), nullptr);
        EXPECT_EQ(manager.getGraphAt(-1), nullptr);
        EXPECT_EQ(manager.getColumns(), 2);
        // The value is rejected before anything is stored, so the column count stays at its
        // default of 2.
        EXPECT_THROW(manager.setColumns(0), QCExceptions::CQCInvalidPropertyValueException);
        EXPECT_EQ(manager.getColumns(), 2);
        EXPECT_TRUE(manager.getUsePalette());
        EXPECT_FALSE(manager.isPrinting());
    }
    // The graph outlives the manager without a link to it.
    EXPECT_EQ(graph->getRefCount(), 1);
    EXPECT_EQ(graph->getGraphManager(), nullptr);
    // Gives up the last reference, so the graph must not be used after this.
    graph->release();
}

TEST(GraphManagerTest, ScreenDrawingGoesThroughTheBitmapCopiedAtTheBounds) {
    Target target(300, 200);
    CQCGraphManager manager;
    auto* graph = new RecordingGraph(RGB(0, 0, 230));
    manager.addGraph(graph);
    manager.setBounds(CRect(10, 20, 210, 120));
    manager.draw(&target.dc);

    EXPECT_EQ(graph->calls, (std::vector<std::string>{"layout", "preDraw", "draw", "postDraw"}));
    ASSERT_EQ(graph->layouts.size(), 1u);
    EXPECT_EQ(graph->layouts[0], CRect(0, 0, 200, 100)); // laid out in bitmap coordinates
    // Drawing leaves the manager's bounds moved to the origin, at the size of the bitmap. A caller
    // that wants the same place on the target again has to set the bounds again before the next
    // draw.
    EXPECT_EQ(manager.getBounds(), CRect(0, 0, 200, 100));
    // The right and bottom edges are exclusive: with bounds up to (210, 120) the last covered
    // pixel is (209, 119), and its neighbours to the right and below stay white.
    EXPECT_EQ(target.pixel(10, 20), RGB(0, 0, 230));
    EXPECT_EQ(target.pixel(209, 119), RGB(0, 0, 230));
    EXPECT_EQ(target.pixel(9, 20), RGB(255, 255, 255));
    EXPECT_EQ(target.pixel(210, 119), RGB(255, 255, 255));
    EXPECT_EQ(target.pixel(209, 120), RGB(255, 255, 255));
    ASSERT_NE(manager.getOffscreenBitmap(), nullptr);
    EXPECT_EQ(manager.getOffscreenBitmap()->image().size(), QSize(200, 100));
}

TEST(GraphManagerTest, AGraphWithoutRedrawIsLaidOutButNotDrawn) {
    Target target(100, 100);
    CQCGraphManager manager;
    auto* graph = new RecordingGraph;
    // Switching redraw off drops preDraw, draw and postDraw together, while the layout still runs.
    graph->setRedraw(false);
    manager.addGraph(graph);
    manager.setBounds(CRect(0, 0, 100, 100));
    manager.draw(&target.dc);
    EXPECT_EQ(graph->calls, std::vector<std::string>{"layout"});

    // drawDirect draws at the bounds as they are and leaves the bitmap alone.
    graph->setRedraw(true);
    graph->calls.clear();
    CBitmap* bitmap = manager.getOffscreenBitmap();
    manager.setBounds(CRect(50, 50, 100, 100));
    manager.drawDirect(&target.dc);
    EXPECT_EQ(graph->layouts.back(), CRect(50, 50, 100, 100));
    EXPECT_EQ(target.pixel(60, 60), RGB(200, 0, 0));
    // The earlier draw covered this pixel as well, so its exact colour is not assumed. The check
    // only rules out the graph's colour outside the new bounds.
    EXPECT_NE(target.pixel(40, 40), RGB(200, 0, 0));
    EXPECT_EQ(manager.getOffscreenBitmap(), bitmap);
}

TEST(GraphManagerTest, ClipboardGetsTheLastScreenImageOnce) {
    vodid::gdi::ensureGuiApp();
    CQCGraphManager manager;
    // Nothing drawn yet: no image, the clipboard is not touched.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    // The clipboard was emptied just before, so a bitmap found on it now could only have come from
    // this call.
    EXPECT_FALSE(manager.copyToClipboard());
    EXPECT_FALSE(::IsClipboardFormatAvailable(CF_BITMAP));
    // No graphs: draw draws nothing and makes no image either.
    Target target(120, 80);
    manager.setBounds(CRect(0, 0, 120, 80));
    manager.draw(&target.dc);
    EXPECT_FALSE(manager.copyToClipboard());

    manager.addGraph(new RecordingGraph(RGB(10, 160, 20)));
    manager.draw(&target.dc);

    // While another opener holds the clipboard the copy fails, and the image stays for a retry.
    CWnd holder;
    // A real window is needed here: the clipboard counts as held by another opener only while a
    // different window has it open.
    ASSERT_TRUE(holder.CreateEx(0, nullptr, u"holder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ASSERT_TRUE(::OpenClipboard(holder.GetSafeHwnd()));
    EXPECT_FALSE(manager.copyToClipboard());
    ::CloseClipboard();
    holder.DestroyWindow();

    ASSERT_TRUE(manager.copyToClipboard());
    ASSERT_TRUE(::OpenClipboard(nullptr));
    auto handle = static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP));
    ASSERT_NE(handle, nullptr);
    // Taken while the clipboard is still open, because the handle belongs to the clipboard and may
    // not be relied on after closing.
    QImage image = CBitmap::FromHandle(handle)->image();
    ::CloseClipboard();
    EXPECT_EQ(image.size(), QSize(120, 80));
    // The mask drops the alpha byte. QImage keeps red in the high byte, so RGB(10, 160, 20) reads
    // as 0A, A0, 14.
    EXPECT_EQ(image.pixel(60, 40) & 0xFFFFFF, 0x0AA014u);

    // The image belongs to the clipboard now: a second copy without a new drawing has nothing to give.
    EXPECT_FALSE(manager.copyToClipboard());
    // Drawing without graphs afterwards keeps that state; a new drawing makes a new image.
    manager.draw(&target.dc);
    EXPECT_TRUE(manager.copyToClipboard());
}

TEST(GraphManagerTest, PrintsOnePageLaidOutOnTheDisplaySizedPage) {
    std::string pdf = artifact("graph_manager_print.pdf");
    PrintAnswer answer(pdf);
    CQCGraphManager manager;
    auto* graph = new RecordingGraph(RGB(0, 0, 200));
    graph->setRedraw(false); // printed whatever the redraw flag
    CString docText, printerText, portText, pageText;
    // Runs while the page is being printed, the only time the dialog can be seen, since it is gone
    // once print returns. The texts are copied out and compared later. A failed ASSERT in here
    // leaves only the lambda, not the test.
    graph->onPrint = [&](CDC*) {
        CQCPrintProgressDlg* progress = CQCPrintProgressDlg::current();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->IsWindowVisible());
        progress->GetDlgItemText(IDC_QC_PRINT_DOCNAME, docText);
        progress->GetDlgItemText(IDC_QC_PRINT_PRINTER, printerText);
        progress->GetDlgItemText(IDC_QC_PRINT_PORT, portText);
        progress->GetDlgItemText(IDC_QC_PRINT_PAGE, pageText);
    };
    manager.addGraph(graph);
    Target target(10, 10);

    EXPECT_TRUE(manager.print(true));
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.flags, 0x14010Cu);
    // Printing goes from layout straight to print, without the preDraw and postDraw of screen
    // drawing.
    EXPECT_EQ(graph->calls, (std::vector<std::string>{"layout", "print", "draw"}));
    QSize screen = screenSize();
    ASSERT_EQ(graph->layouts.size(), 1u);
    // The page area is the display size less 100 pixels on each side: a 1920 x 1080 screen gives
    // (100, 100, 1820, 980).
    EXPECT_EQ(graph->layouts[0], CRect(100, 100, screen.width() - 100, screen.height() - 100));
    EXPECT_TRUE(graph->printingSeen);
    EXPECT_FALSE(manager.isPrinting());
    EXPECT_EQ(docText, CString(u"Untitled"));
    EXPECT_EQ(printerText, CString(u"PDF"));
    EXPECT_EQ(portText, CString(pdf.c_str()));
    EXPECT_EQ(pageText, CString(u"Pages: 1 of 1"));
    EXPECT_EQ(CQCPrintProgressDlg::current(), nullptr);
    EXPECT_FALSE(isPrintAborted());

    // The grey print palette was selected while the page was drawn.
    ASSERT_EQ(graph->paletteEntries.size(), 255u);
    // The greys run downwards from white: entry 0 is 255 and entry 254 is 1, so pure black is not
    // among them. The ASSERT stops at the first wrong entry instead of reporting each one.
    for (size_t i = 0; i < 255; ++i) {
        const PALETTEENTRY& e = graph->paletteEntries[i];
        ASSERT_TRUE(e.peRed == 255 - i && e.peGreen == 255 - i && e.peBlue == 255 - i && e.peFlags == 0) << i;
    }
    // Printing leaves the screen image alone (none was made).
    EXPECT_EQ(manager.getOffscreenBitmap(), nullptr);

    EXPECT_EQ(pdfPageCount(pdf), 1);
    // A page count of 1 would also hold for an empty page, so the size is compared with that of a
    // blank document.
    EXPECT_GT(fileSize(pdf), blankPdfSize()); // the page holds the drawing
}

TEST(GraphManagerTest, PrintWithoutDialogUsesTheDefaultPrinterAndMaySkipThePalette) {
    std::string pdf = artifact("graph_manager_default_printer.pdf");
    PrinterChoice choice;
    choice.pdfPath = CString(pdf.c_str());
    choice.dpi = 72;
    setDefaultPrinter(choice);
    // Installed only to prove that no dialog is requested. Its file name is not used.
    PrintAnswer answer("never-asked.pdf");
    CQCGraphManager manager;
    auto* graph = new RecordingGraph;
    manager.addGraph(graph);
    manager.setUsePalette(false);
    EXPECT_TRUE(manager.print(false));
    // The default printer outlives the manager, so it is cleared as soon as the job is done and
    // later tests do not find it.
    clearDefaultPrinter();
    EXPECT_EQ(answer.asked, 0);
    EXPECT_EQ(graph->calls.size(), 3u);
    // Some other palette may still be selected in the DC, so the test only rules out one with the
    // print palette's 255 entries.
    EXPECT_NE(graph->paletteEntries.size(), 255u);
    EXPECT_EQ(pdfPageCount(pdf), 1);
}

TEST(GraphManagerTest, ACancelledPrintDialogPrintsNothing) {
    std::string pdf = artifact("graph_manager_cancelled_dialog.pdf");
    PrintAnswer answer(pdf, true);
    CQCGraphManager manager;
    auto* graph = new RecordingGraph;
    manager.addGraph(graph);
    EXPECT_FALSE(manager.print(true));
    EXPECT_EQ(answer.asked, 1);
    // Not even a layout took place: the dialog is answered before the graphs are touched.
    EXPECT_TRUE(graph->calls.empty());
    EXPECT_FALSE(manager.isPrinting());
    EXPECT_EQ(CQCPrintProgressDlg::current(), nullptr);
    EXPECT_EQ(fileSize(pdf), -1);
}

TEST(GraphManagerTest, CancelOnTheProgressDialogAbortsTheJob) {
    std::string pdf = artifact("graph_manager_cancelled_job.pdf");
    PrintAnswer answer(pdf);
    CQCGraphManager manager;
    auto* graph = new RecordingGraph;
    // Remembered outside the hook, because the dialog can no longer be asked for its handle after
    // print returns.
    HWND progressWnd = nullptr;
    graph->onPrint = [&](CDC*) {
        // The operator presses Cancel while the page is drawn; the abort procedure pumps the click.
        CQCPrintProgressDlg* progress = CQCPrintProgressDlg::current();
        ASSERT_NE(progress, nullptr);
        progressWnd = progress->GetSafeHwnd();
        ::PostMessage(::GetDlgItem(progressWnd, IDCANCEL), BM_CLICK, 0, 0);
    };
    manager.addGraph(graph);
    EXPECT_FALSE(manager.print(true));
    // The flag stays set after the job has ended, so a caller can tell a cancelled job from
    // another failure. It holds until the next job starts.
    EXPECT_TRUE(isPrintAborted());
    EXPECT_FALSE(::IsWindow(progressWnd));
    EXPECT_EQ(CQCPrintProgressDlg::current(), nullptr);
    EXPECT_FALSE(manager.isPrinting());
    EXPECT_EQ(fileSize(pdf), -1); // an aborted job leaves no document

    // The next job starts with the flag cleared.
    graph->onPrint = nullptr;
    EXPECT_TRUE(manager.print(true));
    EXPECT_FALSE(isPrintAborted());
    EXPECT_EQ(pdfPageCount(pdf), 1);
}

TEST(GraphManagerTest, APrintRequestWhileAPageIsDrawnIsRefused) {
    std::string pdf = artifact("graph_manager_nested.pdf");
    PrintAnswer answer(pdf);
    CQCGraphManager manager;
    auto* graph = new RecordingGraph;
    // Starts as true, so the check below fails both when the inner request is accepted and when
    // the hook never runs.
    bool nested = true;
    graph->onPrint = [&](CDC*) { nested = manager.print(true); };
    manager.addGraph(graph);
    EXPECT_TRUE(manager.print(true));
    EXPECT_FALSE(nested);
    // The inner request is turned down before a dialog is shown, so only the outer one is counted.
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(pdfPageCount(pdf), 1);
}

TEST(GraphManagerTest, WithoutGraphsNothingIsPrinted) {
    std::string pdf = artifact("graph_manager_no_graphs.pdf");
    PrintAnswer answer(pdf);
    CQCGraphManager manager;
    EXPECT_FALSE(manager.print(true));
    // The check for graphs comes before the dialog, so the user is not asked about a job that has
    // nothing to print.
    EXPECT_EQ(answer.asked, 0);
    EXPECT_EQ(fileSize(pdf), -1);
}

TEST(GraphManagerTest, ADocumentThatCannotStartIsAFailure) {
    PrintAnswer answer("/nonexistent-folder/graph_manager.pdf");
    CQCGraphManager manager;
    auto* graph = new RecordingGraph;
    manager.addGraph(graph);
    EXPECT_FALSE(manager.print(true));
    EXPECT_EQ(answer.asked, 1);
    // The dialog was answered, but the document failed to start before any graph was laid out. The
    // progress dialog and the printing flag must be cleaned up on this path too.
    EXPECT_TRUE(graph->calls.empty());
    EXPECT_EQ(CQCPrintProgressDlg::current(), nullptr);
    EXPECT_FALSE(manager.isPrinting());
}

TEST(GraphManagerTest, AnEmptyAreaDrawsWithoutHarm) {
    // A control without size still paints: graphs get empty cells and nothing reaches the target.
    Target target(20, 20);
    CQCGraphManager manager;
    auto* graph = new RecordingGraph;
    manager.addGraph(graph);
    // An empty rectangle away from the origin: moved into bitmap coordinates, (5, 5, 5, 5) becomes
    // (0, 0, 0, 0).
    manager.setBounds(CRect(5, 5, 5, 5));
    manager.draw(&target.dc);
    EXPECT_EQ(graph->layouts.back(), CRect(0, 0, 0, 0));
    EXPECT_EQ(target.pixel(5, 5), RGB(255, 255, 255));
}
