// Printer DCs over QPrinter: a PDF file or a print queue. The print dialog (platform/ui) builds a
// QPrinter from the user's choice and hands it to createPrinterDC.
#pragma once

#include "platform/gdi/dc.h"

#include <memory>
#include <string_view>

class QPrinter;

namespace vodid::gdi {

// A printer DC that writes the document to pdfPath (UTF-8) at the given resolution (dots per inch),
// on A4 paper in portrait unless the printer is configured otherwise later.
HDC createPdfPrinterDC(std::string_view pdfPath, int dpi = 300);
// A printer DC over a configured printer; the DC owns it.
HDC createPrinterDC(std::unique_ptr<QPrinter> printer);
// The printer behind a printer DC (null for other DCs).
QPrinter* printerOf(HDC dc);

} // namespace vodid::gdi
