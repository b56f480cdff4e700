/*
 * Turns a printer choice into the two global memory blocks of PRINTDLG and builds printer DCs from
 * them. DoModal gets a PrinterChoice from the modal hook, the Qt dialog or the process default;
 * storeChoice writes it into hDevMode and hDevNames; finish makes the DC when the flags ask for
 * one. CreatePrinterDC and the device, driver and port getters read the blocks back, so they yield
 * nothing until the blocks are filled. A mutex guards the process-wide default.
 */
#include "platform/ui/print_dialog.h"

#include "platform/gdi/gui_app.h"
#include "platform/gdi/printer_dc.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/window_record.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace vodid::ui {

namespace {
std::mutex g_defaultMutex;
std::optional<PrinterChoice>& defaultSlot() {
    static auto* s = new std::optional<PrinterChoice>;
    return *s;
}

// Cuts the name to capacity - 1 characters and always writes the terminator: a 40-character name
// in a 32-character field keeps 31.
void copyName(WCHAR* dst, int capacity, const CString& src) {
    int n = std::min(src.GetLength(), capacity - 1);
    std::memcpy(dst, src.GetString(), static_cast<size_t>(n) * sizeof(WCHAR));
    dst[n] = 0;
}

CString namesText(HGLOBAL names, WORD DEVNAMES::*field) {
    auto* dn = static_cast<DEVNAMES*>(GlobalLock(names));
    if (!dn) return CString();
    auto* chars = reinterpret_cast<const char16_t*>(dn);
    size_t count = GlobalSize(names) / sizeof(char16_t);
    size_t off = dn->*field;
    CString out;
    // Both the offset and the scan are bounded by the block's size, so a bad offset gives an empty
    // text and a missing terminator ends at the block's end.
    if (off < count) {
        size_t n = 0;
        while (off + n < count && chars[off + n])
            ++n;
        out = CString(chars + off, static_cast<int>(n));
    }
    GlobalUnlock(names);
    return out;
}

HDC printerDCFrom(HGLOBAL mode, HGLOBAL names) {
    if (!mode || !names) return nullptr;
    CString driver = namesText(names, &DEVNAMES::wDriverOffset);
    CString device = namesText(names, &DEVNAMES::wDeviceOffset);
    CString port = namesText(names, &DEVNAMES::wOutputOffset);
    auto* dm = static_cast<DEVMODE*>(GlobalLock(mode));
    if (!dm) return nullptr;
    int dpi = dm->dmPrintQuality > 0 ? dm->dmPrintQuality : 300;
    bool landscape = dm->dmOrientation == DMORIENT_LANDSCAPE;
    int copies = dm->dmCopies > 0 ? dm->dmCopies : 1;
    GlobalUnlock(mode);
    vodid::gdi::ensureGuiApp();
    HDC dc = nullptr;
    // The driver name decides, not the device name: a print queue that is itself called PDF is
    // stored with the driver CUPS and still goes to QPrinterInfo.
    if (driver == kPdfDeviceName) {
        if (port.IsEmpty()) return nullptr;
        dc = vodid::gdi::createPdfPrinterDC(toQString(port).toStdString(), dpi);
    } else {
        QPrinterInfo info = QPrinterInfo::printerInfo(toQString(device));
        if (info.isNull()) return nullptr;
        auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        printer->setResolution(dpi);
        printer->setCopyCount(copies);
        dc = vodid::gdi::createPrinterDC(std::move(printer));
    }
    if (QPrinter* p = vodid::gdi::printerOf(dc))
        p->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    return dc;
}
} // namespace

void setDefaultPrinter(const PrinterChoice& choice) {
    std::lock_guard lock(g_defaultMutex);
    defaultSlot() = choice;
}

void clearDefaultPrinter() {
    std::lock_guard lock(g_defaultMutex);
    defaultSlot().reset();
}

// A printer set in this process wins over the print system's default queue. Pass null to ask only
// whether there is one. The lock ends before Qt is asked.
bool defaultPrinter(PrinterChoice* out) {
    {
        std::lock_guard lock(g_defaultMutex);
        if (defaultSlot()) {
            if (out) *out = *defaultSlot();
            return true;
        }
    }
    vodid::gdi::ensureGuiApp();
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return false;
    if (out) {
        *out = PrinterChoice{};
        // PrinterChoice starts as a PDF choice, so this must be switched off; resolution,
        // orientation and copies keep their initial 300, portrait and 1.
        out->pdf = false;
        out->printerName = fromQString(info.printerName());
    }
    return true;
}

} // namespace vodid::ui

using namespace vodid::ui;

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent)
    : CCommonDialog(parent), m_pd(m_pdActual), m_bPrintSetupOnly(printSetupOnly) {
    m_pd.lStructSize = sizeof(PRINTDLG);
    m_pd.Flags = flags;
    if (printSetupOnly) m_pd.Flags |= PD_PRINTSETUP;
    m_pd.nCopies = 1;
    m_pd.nFromPage = m_pd.nToPage = 0xFFFF;
    m_pd.nMinPage = m_pd.nMaxPage = 1;
}

CPrintDialog::~CPrintDialog() {
    if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
    m_pd.hDC = nullptr;
    GlobalFree(m_pd.hDevMode);
    GlobalFree(m_pd.hDevNames);
}

// Only notes the choice. DoModal clears m_hasChoice before it asks the hook, so a choice made
// earlier than that is lost.
void CPrintDialog::choosePdfFile(const CString& path, int dpi) {
    PrinterChoice c;
    c.pdf = true;
    c.pdfPath = path;
    c.dpi = dpi;
    m_choice = c;
    m_hasChoice = true;
}

void CPrintDialog::choosePrinter(const CString& queueName) {
    PrinterChoice c;
    c.pdf = false;
    c.printerName = queueName;
    m_choice = c;
    m_hasChoice = true;
}

// Rebuilds both blocks from the choice. The old ones are freed first, so a pointer obtained
// earlier from GetDevMode is dangling afterwards.
void CPrintDialog::storeChoice(const PrinterChoice& c) {
    GlobalFree(m_pd.hDevMode);
    GlobalFree(m_pd.hDevNames);
    // GHND zeroes the block, so the fields not set below read 0.
    m_pd.hDevMode = GlobalAlloc(GHND, sizeof(DEVMODE));
    auto* dm = static_cast<DEVMODE*>(GlobalLock(m_pd.hDevMode));
    CString device = c.pdf ? CString(kPdfDeviceName) : c.printerName;
    copyName(dm->dmDeviceName, CCHDEVICENAME, device);
    dm->dmSpecVersion = 0x0401;
    dm->dmSize = sizeof(DEVMODE);
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
    dm->dmOrientation = c.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_A4;
    dm->dmCopies = static_cast<short>(c.copies > 0 ? c.copies : 1);
    dm->dmPrintQuality = static_cast<short>(c.dpi > 0 ? c.dpi : 300);
    dm->dmYResolution = dm->dmPrintQuality;
    copyName(dm->dmFormName, CCHFORMNAME, CString(u"A4"));
    GlobalUnlock(m_pd.hDevMode);

    CString driver = c.pdf ? CString(kPdfDeviceName) : CString(u"CUPS");
    // For a PDF the port text carries the file's path, which printerDCFrom reads back; for a queue
    // it repeats the queue's name.
    CString port = c.pdf ? c.pdfPath : c.printerName;
    size_t head = sizeof(DEVNAMES) / sizeof(char16_t);
    // Counted in characters: the four WORDs take 4, the texts follow, and 3 terminators are added.
    // CUPS with device and port Lab needs 4 + 10 + 3 = 17, with offsets 4, 9 and 13.
    size_t total = head + static_cast<size_t>(driver.GetLength() + device.GetLength() + port.GetLength()) + 3;
    m_pd.hDevNames = GlobalAlloc(GHND, total * sizeof(char16_t));
    auto* dn = static_cast<DEVNAMES*>(GlobalLock(m_pd.hDevNames));
    auto* chars = reinterpret_cast<char16_t*>(dn);
    size_t at = head;
    auto put = [&](const CString& s) {
        auto off = static_cast<WORD>(at);
        std::memcpy(chars + at, s.GetString(), static_cast<size_t>(s.GetLength()) * sizeof(char16_t));
        at += static_cast<size_t>(s.GetLength());
        chars[at++] = 0;
        return off;
    };
    dn->wDriverOffset = put(driver);
    dn->wDeviceOffset = put(device);
    dn->wOutputOffset = put(port);
    PrinterChoice def;
    // defaultPrinter takes g_defaultMutex, so storeChoice must not be called while that is held.
    dn->wDefault = defaultPrinter(&def) && def.pdf == c.pdf && def.pdfPath == c.pdfPath &&
                           def.printerName == c.printerName
                       ? 1
                       : 0;
    GlobalUnlock(m_pd.hDevNames);
    m_pd.nCopies = static_cast<WORD>(c.copies > 0 ? c.copies : 1);
}

// The blocks must be filled before this, as the DC is built from them. A failure leaves them
// filled, yet the caller reports cancel or FALSE.
bool CPrintDialog::finish() {
    if (m_pd.Flags & (PD_RETURNDC | PD_RETURNIC)) {
        if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
        m_pd.hDC = CreatePrinterDC();
        if (!m_pd.hDC) return false;
    }
    return true;
}

INT_PTR CPrintDialog::DoModal() {
    if (m_pd.Flags & PD_RETURNDEFAULT) return GetDefaults() ? IDOK : IDCANCEL;
    ModalRequest req;
    req.kind = ModalKind::PrintDialog;
    req.caption = m_bPrintSetupOnly ? CString(u"Print Setup") : CString(u"Print");
    req.flags = m_pd.Flags;
    req.dialog = this;
    req.owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : m_pd.hwndOwner;
    // Forgets the choice of an earlier run, so that an IDOK from the hook without a choice falls
    // through to the default printer.
    m_hasChoice = false;
    INT_PTR answer = askModalHook(req);
    if (answer == kModalRun) {
        vodid::gdi::ensureGuiApp();
        // Without a display or off the UI thread the Qt dialog is not shown, and that counts as
        // cancelled.
        if (!hasDisplay() || !onUiThread()) return IDCANCEL;
        QPrinter printer(QPrinter::HighResolution);
        QPrintDialog dlg(&printer, isLive(req.owner) ? req.owner->widget.data() : nullptr);
        dlg.setWindowTitle(toQString(req.caption));
        if (m_pd.Flags & PD_HIDEPRINTTOFILE) dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
        if (m_pd.Flags & PD_NOSELECTION) dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        if (m_pd.Flags & PD_NOPAGENUMS) dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
        if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
        PrinterChoice c;
        if (printer.outputFormat() == QPrinter::PdfFormat) {
            c.pdf = true;
            c.pdfPath = fromQString(printer.outputFileName());
        } else {
            c.pdf = false;
            c.printerName = fromQString(printer.printerName());
        }
        c.copies = printer.copyCount();
        c.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
        m_choice = c;
        m_hasChoice = true;
        answer = IDOK;
    }
    if (answer != IDOK) return IDCANCEL;
    if (!m_hasChoice && !defaultPrinter(&m_choice)) return IDCANCEL;
    // Stopped before storeChoice, so the blocks of an earlier run survive.
    if (m_choice.pdf && m_choice.pdfPath.IsEmpty()) return IDCANCEL;
    storeChoice(m_choice);
    return finish() ? IDOK : IDCANCEL;
}

BOOL CPrintDialog::GetDefaults() {
    PrinterChoice c;
    if (!defaultPrinter(&c)) return FALSE;
    storeChoice(c);
    return finish() ? TRUE : FALSE;
}

HDC CPrintDialog::CreatePrinterDC() {
    // Built anew from the blocks on each call, so changes made through GetDevMode to resolution,
    // orientation or a queue's copies take effect.
    return printerDCFrom(m_pd.hDevMode, m_pd.hDevNames);
}

HDC CPrintDialog::releasePrinterDC() {
    HDC dc = m_pd.hDC;
    m_pd.hDC = nullptr;
    return dc;
}

LPDEVMODE CPrintDialog::GetDevMode() const {
    // Leaves the block locked; the caller unlocks hDevMode when done with the pointer.
    return static_cast<LPDEVMODE>(GlobalLock(m_pd.hDevMode));
}

CString CPrintDialog::GetDeviceName() const {
    return m_pd.hDevNames ? namesText(m_pd.hDevNames, &DEVNAMES::wDeviceOffset) : CString();
}

CString CPrintDialog::GetDriverName() const {
    return m_pd.hDevNames ? namesText(m_pd.hDevNames, &DEVNAMES::wDriverOffset) : CString();
}

CString CPrintDialog::GetPortName() const {
    return m_pd.hDevNames ? namesText(m_pd.hDevNames, &DEVNAMES::wOutputOffset) : CString();
}

int CPrintDialog::GetCopies() const {
    return m_pd.nCopies;
}
