// CPrintDialog: the printer choice as device-mode and device-name blocks, and printer DCs built from
// them over platform/gdi (a PDF file or a print queue).
//
// The printer DC that DoModal / GetDefaults make with PD_RETURNDC belongs to the dialog: the dialog
// deletes it when it is destroyed (finishing a PDF that was not finished yet). A caller that deletes the
// DC itself, or keeps it longer than the dialog, sets m_pd.hDC to null first (or calls
// releasePrinterDC). DCs from CreatePrinterDC belong to the caller.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/common_dialog.h"

constexpr DWORD PD_ALLPAGES = 0x0, PD_SELECTION = 0x1, PD_PAGENUMS = 0x2, PD_NOSELECTION = 0x4,
                PD_NOPAGENUMS = 0x8, PD_COLLATE = 0x10, PD_PRINTTOFILE = 0x20, PD_PRINTSETUP = 0x40,
                PD_NOWARNING = 0x80, PD_RETURNDC = 0x100, PD_RETURNIC = 0x200, PD_RETURNDEFAULT = 0x400,
                PD_SHOWHELP = 0x800, PD_USEDEVMODECOPIES = 0x40000, PD_USEDEVMODECOPIESANDCOLLATE = 0x40000,
                PD_DISABLEPRINTTOFILE = 0x80000, PD_HIDEPRINTTOFILE = 0x100000, PD_NONETWORKBUTTON = 0x200000,
                PD_CURRENTPAGE = 0x400000, PD_NOCURRENTPAGE = 0x800000;

constexpr int CCHDEVICENAME = 32, CCHFORMNAME = 32;
constexpr short DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1, DMPAPER_A4 = 9;
constexpr DWORD DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_COPIES = 0x100, DM_PRINTQUALITY = 0x400,
                DM_YRESOLUTION = 0x2000;

struct DEVMODE {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    short dmOrientation;
    short dmPaperSize;
    short dmPaperLength;
    short dmPaperWidth;
    short dmScale;
    short dmCopies;
    short dmDefaultSource;
    short dmPrintQuality; // dots per inch
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    WCHAR dmFormName[CCHFORMNAME];
};
using LPDEVMODE = DEVMODE*;

// Offsets in characters from the start of the block to each text.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
using LPDEVNAMES = DEVNAMES*;

struct PRINTDLG {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
};

namespace vodid::ui {
// A printer: a PDF file or a print queue (by name).
struct PrinterChoice {
    bool pdf = true;
    CString pdfPath;     // UTF-16 path of the PDF file
    CString printerName; // print queue
    int dpi = 300;
    bool landscape = false;
    int copies = 1;
};
// The printer that "the default printer" means for this process (GetDefaults, PD_RETURNDEFAULT, an
// answer of IDOK without a choice). Without one set here, the print system's default queue.
void setDefaultPrinter(const PrinterChoice& choice);
void clearDefaultPrinter();
bool defaultPrinter(PrinterChoice* out);
// The device name that stands for PDF output.
inline constexpr const char16_t* kPdfDeviceName = u"PDF";
} // namespace vodid::ui

class CPrintDialog : public CCommonDialog {
public:
    explicit CPrintDialog(BOOL printSetupOnly,
                          DWORD flags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                        PD_HIDEPRINTTOFILE | PD_NOSELECTION,
                          CWnd* parent = nullptr);
    ~CPrintDialog() override;

    PRINTDLG& m_pd;

    // IDOK with the choice in hDevMode / hDevNames (and hDC with PD_RETURNDC), or IDCANCEL.
    INT_PTR DoModal() override;
    // The default printer without showing anything; FALSE when there is none.
    BOOL GetDefaults();
    // A new DC for the chosen printer (the caller deletes it); null without a choice.
    HDC CreatePrinterDC();
    HDC GetPrinterDC() const { return m_pd.hDC; }
    // Hands the DC over to the caller (the dialog no longer deletes it).
    HDC releasePrinterDC();
    LPDEVMODE GetDevMode() const;
    CString GetDeviceName() const;
    CString GetDriverName() const;
    CString GetPortName() const;
    int GetCopies() const;
    BOOL PrintAll() const { return (m_pd.Flags & (PD_SELECTION | PD_PAGENUMS)) == 0; }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    int GetFromPage() const { return m_pd.nFromPage; }
    int GetToPage() const { return m_pd.nToPage; }

    // For a modal hook: the answer chosen (then answer IDOK).
    void choosePdfFile(const CString& path, int dpi = 300);
    void choosePrinter(const CString& queueName);

    BOOL m_bPrintSetupOnly;

private:
    void storeChoice(const vodid::ui::PrinterChoice& choice);
    bool finish(); // builds the DC when PD_RETURNDC
    PRINTDLG m_pdActual{};
    bool m_hasChoice = false;
    vodid::ui::PrinterChoice m_choice;
};
