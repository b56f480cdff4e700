// Printer DCs (PDF), metafiles, DCs over other layers' paint devices and painters.
#include "platform/gdi/metafile_dc.h"
#include "platform/gdi/printer_dc.h"
#include "platform/gdi/tests/gdi_fixture.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>

#include <filesystem>

namespace {

// The coordinates are logical units, so the caller's mapping decides the size on the target. The
// pen and hatch are deselected before they go out of scope; the font belongs to the caller.
void drawSample(CDC& dc, CFont& font) {
    CPen pen(PS_SOLID, 1, RGB(0, 0, 128));
    CBrush hatch(HS_DIAGCROSS, RGB(200, 0, 0));
    CPen* op = dc.SelectObject(&pen);
    CBrush* ob = dc.SelectObject(&hatch);
    dc.Rectangle(100, 100, 900, 600);
    dc.Ellipse(200, 200, 500, 500);
    CFont* of = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(120, 120, CString(u"Printed chart"));
    dc.SelectObject(of);
    dc.SelectObject(op);
    dc.SelectObject(ob);
}

TEST(PrinterDC, WritesAPdfAndReportsPrinterCaps) {
    vodid::gdi::ensureGuiApp();
    std::string dir = VODID_ARTIFACTS_DIR "/gdi";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/printer_dc.pdf";
    // Any file from an earlier run goes first, so the existence check at the end speaks for this
    // run.
    std::filesystem::remove(path);
    CDC dc;
    ASSERT_TRUE(dc.Attach(vodid::gdi::createPdfPrinterDC(path, 300)));
    dc.m_bPrinting = TRUE;
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 300);
    int hres = dc.GetDeviceCaps(HORZRES), vres = dc.GetDeviceCaps(VERTRES);
    EXPECT_GT(hres, 2000); // A4 at 300 dpi is 2480 wide, less the margins
    EXPECT_LE(hres, 2480);
    EXPECT_GT(vres, hres);
    // 210 mm / 25.4 * 300 is 2480.3, so a tolerance of 1 covers the rounding. Unlike HORZRES, the
    // physical width includes the margins.
    EXPECT_NEAR(dc.GetDeviceCaps(PHYSICALWIDTH), 2480, 1);
    EXPECT_GE(dc.GetDeviceCaps(PHYSICALOFFSETX), 0);

    DOCINFO di{static_cast<int>(sizeof(DOCINFO)), u"Untitled", nullptr, nullptr, 0};
    ASSERT_GT(dc.StartDoc(&di), 0);
    ASSERT_GT(dc.StartPage(), 0);
    // The screen-sized page mapped onto the printer, as chart printing does.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1024, 768);
    dc.SetViewportExt(hres, vres);
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -16;
    std::u16string face = u"Arial";
    // copy writes no terminator; the zeroed LOGFONT supplies it.
    face.copy(lf.lfFaceName, face.size());
    font.CreateFontIndirect(&lf);
    drawSample(dc, font);
    TEXTMETRIC tm{};
    // drawSample put the previous font back, so the font is selected again to be measured.
    CFont* oldFont = dc.SelectObject(&font);
    dc.GetTextMetrics(&tm);
    dc.SelectObject(oldFont);
    EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 16, 1); // logical units under the mapping
    EXPECT_GT(dc.EndPage(), 0);
    EXPECT_GT(dc.EndDoc(), 0);
    dc.DeleteDC();

    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 500u);
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

// An abort procedure gets no user data, so the test steers it through this global.
bool g_abort = false;
BOOL abortProc(HDC, int) {
    return !g_abort;
}

TEST(PrinterDC, AbortedDocumentLeavesNoFile) {
    std::string dir = VODID_ARTIFACTS_DIR "/gdi";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/aborted.pdf";
    HDC h = vodid::gdi::createPdfPrinterDC(path);
    ASSERT_NE(h, nullptr);
    // The procedure is installed before StartDoc so that it is in place for the whole job.
    EXPECT_GT(SetAbortProc(h, abortProc), 0);
    DOCINFO di{static_cast<int>(sizeof(DOCINFO)), u"Untitled", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(h, &di), 0);
    StartPage(h);
    Rectangle(h, 10, 10, 100, 100);
    // The flag goes up after StartDoc, StartPage and the drawing have run, so the job is already
    // under way when EndPage asks the procedure and gets FALSE.
    g_abort = true;
    EXPECT_EQ(EndPage(h), SP_ERROR); // the abort procedure stops the job
    EXPECT_EQ(EndDoc(h), SP_ERROR);
    DeleteDC(h);
    g_abort = false;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DrawTest, MetafileRecordsAndPlaysBack) {
    CMetaFileDC meta;
    ASSERT_TRUE(meta.Create());
    CBrush red(RGB(255, 0, 0));
    // The null pen leaves the recorded rectangle without an outline, so its pixels are plain red.
    CPen* op = meta.SelectObject(static_cast<CPen*>(CGdiObject::FromHandle(GetStockObject(NULL_PEN))));
    CBrush* ob = meta.SelectObject(&red);
    meta.Rectangle(10, 10, 30, 30);
    // The old objects go back before Close, after which meta has no DC handle to select into.
    meta.SelectObject(op);
    meta.SelectObject(ob);
    // Close ends the recording and hands over the metafile handle, which this test must delete
    // itself.
    HMETAFILE mf = meta.Close();
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(meta.m_hDC, nullptr);
    ASSERT_TRUE(dc.PlayMetaFile(mf));
    EXPECT_EQ(px(15, 15), RGB(255, 0, 0));
    EXPECT_FALSE(painted(40, 15));
    // Played with an offset viewport origin it moves along.
    dc.SetViewportOrg(50, 0);
    PlayMetaFile(dc.m_hDC, mf);
    // The origin is reset before reading because px takes logical coordinates: with the offset,
    // px(65, 15) would ask for column 115 of a 96-pixel bitmap. Recorded x = 15 is now found at 15
    // + 50 = 65.
    dc.SetViewportOrg(0, 0);
    EXPECT_EQ(px(65, 15), RGB(255, 0, 0));
    EXPECT_TRUE(DeleteMetaFile(mf));
}

TEST(ForeignTargets, DcOverAPainterAndOverAPaintDevice) {
    vodid::gdi::ensureGuiApp();
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The DC is declared after the painter and so is destroyed first. Both are gone when the
        // block ends, and the image is read after that.
        QPainter painter(&img);
        CDC dc;
        ASSERT_TRUE(dc.Attach(vodid::gdi::createPainterDC(&painter)));
        dc.MoveTo(0, 5);
        dc.LineTo(10, 5);
        CBrush blue(RGB(0, 0, 255));
        dc.FillRect(CRect(20, 0, 30, 10), &blue);
    }
    // The end-point rule holds here too: the line from 0 to 10 paints pixel 9 but not 10.
    EXPECT_EQ(img.pixel(9, 5), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(10, 5), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(25, 5), qRgb(0, 0, 255));
    {
        CDC dc;
        // This time the DC is made from the image itself, with no painter supplied by the caller.
        ASSERT_TRUE(dc.Attach(vodid::gdi::createDeviceDC(&img)));
        dc.SetPixel(35, 15, RGB(0, 255, 0));
        EXPECT_EQ(dc.GetPixel(35, 15), RGB(0, 255, 0));
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 96);
    }
    EXPECT_EQ(img.pixel(35, 15), qRgb(0, 255, 0));
    vodid::gdi::savePng(img, VODID_ARTIFACTS_DIR "/gdi", "ForeignTargets");
}

} // namespace
