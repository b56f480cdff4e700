// A one-page print job as the chart prints it: the print dialog's printer DC, a modeless progress
// dialog, and an abort procedure that pumps the thread's messages while the page is drawn.
#include "platform/gdi/brush.h"
#include "platform/gdi/printer_dc.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/print_dialog.h"
#include "progress_dialog_fixture.h"
#include "ui_fixture.h"

#include <QDir>
#include <QFile>

using namespace uitest;
using namespace vodid::ui;

namespace {
// Copied from the progress dialog just after it is created. The dialog object deletes itself with
// its window, so the tests check this handle with IsWindow after the pointer is dead.
HWND g_progressWnd = nullptr;

// PM_NOREMOVE only peeks, so the message stays queued for PumpMessage to take and dispatch. The
// flag is tested before each peek, so the loop stops once a dispatched click sets cancelled, and
// the FALSE result then tells the print job to stop.
BOOL abortProc(HDC, int) {
    MSG msg;
    while (!ProgressDlg::cancelled && ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
        AfxGetThread()->PumpMessage();
    return !ProgressDlg::cancelled;
}

// Prints one page; cancelDuringPage presses Cancel (a posted click) while the page is drawn.
bool printOnePage(const std::string& pdf, bool cancelDuringPage, CString* printerText, CString* portText) {
    // Stands in for the user at the print dialog: it selects the PDF path and answers OK, so
    // DoModal returns without waiting for input.
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        dynamic_cast<CPrintDialog*>(r.dialog)->choosePdfFile(CString(pdf.c_str()));
        return IDOK;
    });
    auto* pd = new CPrintDialog(FALSE, 0x14010C, nullptr);
    if (pd->DoModal() != IDOK) {
        delete pd;
        return false;
    }
    pd->m_pd.nFromPage = pd->m_pd.nToPage = pd->m_pd.nMinPage = pd->m_pd.nMaxPage = 1;
    HDC hdc = pd->GetPrinterDC();
    if (!hdc) {
        delete pd;
        return false;
    }
    // GetDevMode locks the hDevMode block. The device name is copied into a CString before
    // GlobalUnlock, because dm must not be read after that.
    LPDEVMODE dm = pd->GetDevMode();
    CString printer = dm ? CString(dm->dmDeviceName) : CString(u"DEFAULT PRINTER");
    GlobalUnlock(pd->m_pd.hDevMode);

    auto* progress = new ProgressDlg;
    auto* dc = new CDC;
    dc->Attach(hdc);
    // The flag is static and survives from one job to the next. Without this reset, a job run
    // after a cancelled one would abort at its first callback.
    ProgressDlg::cancelled = false;
    DOCINFO di{20, u"Untitled", nullptr, nullptr, 0};
    progress->m_strDocName = u"Untitled";
    // The abort procedure has to be set before StartDoc to apply to this document.
    dc->SetAbortProc(abortProc);
    dc->StartDoc(&di);
    progress->m_strPageText = u"Pages: 1 of 1";
    // The strings go into the members before Create, since the dialog's initial data exchange
    // copies them into the static texts.
    progress->m_strPrinterName = printer;
    progress->m_strPortName = pd->GetPortName();
    progress->Create(kProgressDialogId, nullptr);
    g_progressWnd = progress->GetSafeHwnd();
    // Read back from the controls rather than from the members, so the tests see what the dialog
    // displays.
    progress->GetDlgItemText(202, *printerText);
    progress->GetDlgItemText(203, *portText);
    dc->m_bPrinting = TRUE;
    dc->StartPage();
    // The page: drawn in a display-sized logical space mapped onto the printer page.
    CClientDC screen(nullptr);
    int sx = screen.GetDeviceCaps(HORZRES), sy = screen.GetDeviceCaps(VERTRES);
    // The mode comes first because the extents are ignored in the fixed mapping modes. With it, x
    // = sx / 2 lands in the middle of the page's width whatever the printer's resolution.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(sx, sy);
    dc->SetViewportExt(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    CBrush blue;
    blue.CreateSolidBrush(RGB(0, 0, 200));
    RECT r{100, 100, sx - 100, sy - 100};
    dc->FillRect(&r, &blue);
    // Posted rather than sent: the click waits in the queue until the abort procedure pumps it. A
    // sent click would run OnCancel right here and leave the pump untested.
    if (cancelDuringPage) ::PostMessage(::GetDlgItem(g_progressWnd, IDCANCEL), BM_CLICK, 0, 0);
    dc->EndPage();
    // After a cancel, OnCancel has destroyed the window and PostNcDestroy has deleted the object,
    // so progress must not be touched. Otherwise DestroyWindow leads to the same self-deletion,
    // which is why there is no delete here.
    if (!ProgressDlg::cancelled) progress->DestroyWindow();
    if (ProgressDlg::cancelled)
        dc->AbortDoc();
    else
        dc->EndDoc();
    // Takes the handle back so that deleting dc does not delete the device context with it.
    dc->Detach();
    delete dc;
    delete pd;
    // A cancelled job also returns true; callers tell the two apart by ProgressDlg::cancelled.
    return true;
}

// Removes a file left by an earlier run, so a PDF found afterwards was written by this one.
std::string artifact(const char* name) {
    QDir().mkpath(VODID_ARTIFACTS_DIR);
    std::string p = std::string(VODID_ARTIFACTS_DIR) + "/" + name;
    QFile::remove(QString::fromStdString(p));
    return p;
}
} // namespace

TEST(PrintJobTest, OnePageWithProgressDialogBecomesAPdf) {
    ensureApp();
    std::string pdf = artifact("ui_print_job.pdf");
    CString printer, port;
    ASSERT_TRUE(printOnePage(pdf, false, &printer, &port));
    EXPECT_EQ(printer, CString(u"PDF"));
    // For the PDF printer the port name is the chosen file's path.
    EXPECT_EQ(port, CString(pdf.c_str()));
    EXPECT_FALSE(ProgressDlg::cancelled);
    EXPECT_EQ(ProgressDlg::alive, 0);
    EXPECT_FALSE(::IsWindow(g_progressWnd));
    QFile f(QString::fromStdString(pdf));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

TEST(PrintJobTest, CancelWhileThePagePrintsAbortsTheJobAndTheDialogGoes) {
    ensureApp();
    std::string pdf = artifact("ui_print_job_cancelled.pdf");
    CString printer, port;
    ASSERT_TRUE(printOnePage(pdf, true, &printer, &port));
    EXPECT_TRUE(ProgressDlg::cancelled); // the abort procedure pumped the click to the progress dialog
    EXPECT_EQ(ProgressDlg::alive, 0);
    EXPECT_FALSE(::IsWindow(g_progressWnd));
}
