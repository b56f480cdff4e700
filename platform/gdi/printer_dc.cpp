/*
 * Wraps a QPrinter in a GDI device context. createPdfPrinterDC configures a PDF printer and passes
 * it to createPrinterDC, which stores it in a DcData holding stock drawing objects; printerOf
 * reads it back from there.
 */
#include "platform/gdi/printer_dc.h"

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/gui_app.h"
#include "platform/gdi/stock_objects.h"

#include <QPageSize>

namespace vodid::gdi {

HDC createPrinterDC(std::unique_ptr<QPrinter> printer) {
    if (!printer) return nullptr;
    auto* d = new DcData(DcKind::Printer);
    d->st.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    d->st.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    d->st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    d->st.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    d->technology = DT_RASPRINTER;
    d->printer = std::move(printer);
    d->rasterOps = false;
    return d;
}

HDC createPdfPrinterDC(std::string_view pdfPath, int dpi) {
    // Comes first because Qt needs an application object before a QPrinter is constructed.
    ensureGuiApp();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromUtf8(pdfPath.data(), static_cast<qsizetype>(pdfPath.size())));
    printer->setResolution(dpi);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setFullPage(false);
    return createPrinterDC(std::move(printer));
}

// The result is borrowed: the DC's unique_ptr still owns the printer, so the pointer must not
// outlive the DC.
QPrinter* printerOf(HDC dc) {
    return dc && dc->kind == DcKind::Printer ? dc->printer.get() : nullptr;
}

} // namespace vodid::gdi
