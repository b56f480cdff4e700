/*
 * Drives the print, file and colour dialogs without a person. A ScopedModalHook is set before
 * DoModal; it gets the ModalRequest, casts its dialog to the concrete class, puts the choice in
 * and returns the button. DoModal still judges that answer: an OK without a usable choice comes
 * back as IDCANCEL. The print tests go on to print a page and look at the head of the PDF.
 */
#include "platform/gdi/brush.h"
#include "platform/gdi/printer_dc.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/print_dialog.h"
#include "ui_fixture.h"

#include <QDir>
#include <QFile>
#include <QPrinterInfo>

using namespace uitest;
using namespace vodid::ui;

namespace {
std::string artifact(const char* name) {
    QDir().mkpath(VODID_ARTIFACTS_DIR);
    std::string p = std::string(VODID_ARTIFACTS_DIR) + "/" + name;
    // An earlier run's file is removed, so a PDF found later was written by this run.
    QFile::remove(QString::fromStdString(p));
    return p;
}

QByteArray fileHead(const std::string& path, int n) {
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened gives an empty array, which fails the comparison with "%PDF-".
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n);
}
} // namespace

TEST(PrintDialogTest, AnsweredWithAPdfPathGivesAPrinterDcWhosePageBecomesAPdf) {
    ensureApp();
    std::string path = artifact("ui_print_dialog.pdf");
    CString wpath(path.c_str());
    CPrintDialog dlg(FALSE, PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE |
                                PD_HIDEPRINTTOFILE);
    // The sum of the flags passed in: 0x100 + 0x8 + 0x4 + 0x40000 + 0x100000 = 0x14010C.
    EXPECT_EQ(dlg.m_pd.Flags, 0x14010Cu);
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        // EXPECT is used inside the hooks because a failing ASSERT returns without a value, which
        // a lambda returning INT_PTR cannot do.
        EXPECT_EQ(r.kind, ModalKind::PrintDialog);
        EXPECT_EQ(r.flags, 0x14010Cu);
        auto* pd = dynamic_cast<CPrintDialog*>(r.dialog);
        EXPECT_NE(pd, nullptr);
        // The 150 is the resolution in dots per inch; it comes back below as dmPrintQuality and as
        // LOGPIXELSX.
        if (pd) pd->choosePdfFile(wpath, 150);
        return IDOK;
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    HDC hdc = dlg.GetPrinterDC();
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(dlg.GetDeviceName(), CString(kPdfDeviceName));
    EXPECT_EQ(dlg.GetPortName(), wpath);
    LPDEVMODE dm = dlg.GetDevMode();
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(CString(dm->dmDeviceName), CString(u"PDF"));
    EXPECT_EQ(dm->dmPrintQuality, 150);
    // GetDevMode locks the global block to return a pointer into it; this gives the lock back, so
    // dm must not be used after it.
    GlobalUnlock(dlg.m_pd.hDevMode);

    // The job as a chart prints it: the context attached to a CDC, a page, detached again.
    {
        CDC dc;
        dc.Attach(hdc);
        EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 150);
        // No output file is named here: the job goes to the path chosen in the dialog.
        DOCINFO di{static_cast<int>(sizeof(DOCINFO)), u"Untitled", nullptr, nullptr, 0};
        ASSERT_GT(dc.StartDoc(&di), 0);
        ASSERT_GT(dc.StartPage(), 0);
        CBrush red;
        red.CreateSolidBrush(RGB(200, 0, 0));
        // In device pixels: at 150 dpi the 500 by 300 rectangle prints about 3.3 by 2 inches.
        RECT r{100, 100, 600, 400};
        dc.FillRect(&r, &red);
        dc.TextOut(100, 450, CString(u"Printed through the print dialog"));
        EXPECT_GT(dc.EndPage(), 0);
        EXPECT_GT(dc.EndDoc(), 0);
        // Without this the CDC's destructor would delete a context that it only borrowed.
        dc.Detach();
    }
    // Read only after EndDoc, which finishes the file.
    EXPECT_EQ(fileHead(path, 5), QByteArray("%PDF-"));
}

TEST(PrintDialogTest, CancelOrNoPrinterGivesNoContext) {
    ensureApp();
    {
        CPrintDialog dlg(FALSE, PD_RETURNDC);
        ScopedModalHook hook([](const ModalRequest&) -> INT_PTR { return IDCANCEL; });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
        EXPECT_TRUE(dlg.GetDeviceName().IsEmpty());
    }
    {
        // OK with an empty PDF path is no choice.
        CPrintDialog dlg(FALSE, PD_RETURNDC);
        ScopedModalHook hook([](const ModalRequest& r) -> INT_PTR {
            dynamic_cast<CPrintDialog*>(r.dialog)->choosePdfFile(CString());
            return IDOK;
        });
        // The hook said OK, but the dialog turns an empty path into a cancel and makes no context.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
    }
    // Without a hook and without a display nobody can choose.
    CPrintDialog dlg(FALSE, PD_RETURNDC);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST(PrintDialogTest, GetDefaultsTakesTheDefaultPrinter) {
    ensureApp();
    std::string path = artifact("ui_default_printer.pdf");
    PrinterChoice def;
    def.pdf = true;
    def.pdfPath = CString(path.c_str());
    // The default outlives this dialog and is shared by later ones, hence the clearing further
    // down.
    setDefaultPrinter(def);
    {
        CPrintDialog dlg(FALSE, PD_RETURNDC);
        // No hook is set: GetDefaults fills in the printer and its context without showing the
        // dialog.
        ASSERT_TRUE(dlg.GetDefaults());
        ASSERT_NE(dlg.GetPrinterDC(), nullptr);
        EXPECT_EQ(dlg.GetPortName(), def.pdfPath);
        CDC dc;
        dc.Attach(dlg.GetPrinterDC());
        dc.StartDoc(u"Untitled");
        dc.StartPage();
        dc.Rectangle(10, 10, 200, 200);
        dc.EndPage();
        dc.EndDoc();
        dc.Detach();
        // A DC of its own for the same choice.
        HDC second = dlg.CreatePrinterDC();
        ASSERT_NE(second, nullptr);
        // CreatePrinterDC makes a new context on each call, which the caller deletes, while
        // GetPrinterDC answers the one the dialog holds.
        EXPECT_NE(second, dlg.GetPrinterDC());
        ::DeleteDC(second);
    }
    EXPECT_EQ(fileHead(path, 5), QByteArray("%PDF-"));
    clearDefaultPrinter();
    // With the set default cleared, the system's own default printer could still answer, so the
    // failure is checked only where there is none.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        CPrintDialog dlg(FALSE, PD_RETURNDC);
        EXPECT_FALSE(dlg.GetDefaults());
        EXPECT_EQ(dlg.GetPrinterDC(), nullptr);
    }
}

TEST(FileDialogTest, HookChoosesAPathAndTheDefaultExtensionIsAdded) {
    ensureApp();
    // The filter is pairs of label and pattern split by a bar, with a double bar at the end.
    CFileDialog save(FALSE, u"qtc", u"chart", OFN_OVERWRITEPROMPT,
                     u"Chart Files (*.qtc)|*.qtc|All Files (*.*)|*.*||");
    ModalRequest seen;
    ScopedModalHook hook([&](const ModalRequest& r) -> INT_PTR {
        // Copied so that the request can be checked after DoModal has returned.
        seen = r;
        dynamic_cast<CFileDialog*>(r.dialog)->setChosenPath(u"/tmp/charts/plant");
        return IDOK;
    });
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(seen.kind, ModalKind::FileDialog);
    EXPECT_EQ(seen.text, CString(u"chart"));
    // The chosen path had no extension, so "qtc" from the constructor was added: plant becomes
    // plant.qtc. The other getters take their parts from this completed path.
    EXPECT_EQ(save.GetPathName(), CString(u"/tmp/charts/plant.qtc"));
    EXPECT_EQ(save.GetFileName(), CString(u"plant.qtc"));
    EXPECT_EQ(save.GetFileExt(), CString(u"qtc"));
    EXPECT_EQ(save.GetFileTitle(), CString(u"plant"));
    EXPECT_EQ(save.GetFolderPath(), CString(u"/tmp/charts"));

    // An open dialog that needs an existing file refuses a missing one.
    CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST);
    ScopedModalHook hook2([](const ModalRequest& r) -> INT_PTR {
        dynamic_cast<CFileDialog*>(r.dialog)->setChosenPath(u"/nonexistent/dir/file.qtc");
        return IDOK;
    });
    // The hook answered IDOK; the missing file is what makes it a cancel.
    EXPECT_EQ(open.DoModal(), IDCANCEL);
}

TEST(ColorDialogTest, HookSetsTheResultAndCancelKeepsTheColour) {
    ensureApp();
    CColorDialog dlg(RGB(1, 2, 3));
    {
        ScopedModalHook hook([](const ModalRequest& r) -> INT_PTR {
            EXPECT_EQ(r.kind, ModalKind::ColorDialog);
            auto* cd = dynamic_cast<CColorDialog*>(r.dialog);
            // The constructor's colour is already in rgbResult when the dialog opens.
            EXPECT_EQ(cd->m_cc.rgbResult, RGB(1, 2, 3));
            cd->m_cc.rgbResult = RGB(10, 20, 30);
            return IDOK;
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.GetColor(), RGB(10, 20, 30));
    }
    ScopedModalHook hook([](const ModalRequest& r) -> INT_PTR {
        dynamic_cast<CColorDialog*>(r.dialog)->m_cc.rgbResult = RGB(99, 99, 99);
        return IDCANCEL;
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Cancel undoes what the hook wrote (99, 99, 99) and goes back to the last accepted colour,
    // not to the constructor's 1, 2, 3.
    EXPECT_EQ(dlg.GetColor(), RGB(10, 20, 30));
}
