/*
 * Answers message box requests. Each request goes first to the modal hook; if the hook leaves it
 * to run, it becomes either a line on stderr with the default answer or a modal Qt box. One table
 * of button ids per box type drives the box's buttons, the default choice and the mapping from the
 * clicked button back to an id. The application-level call and the base layer's error texts take
 * the same path.
 */
#include "platform/ui/message_box.h"

#include "platform/base/file_exception.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/app.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/window_record.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <vector>

namespace vodid::ui {

namespace {
// Order matters: it is the order in which buttons are added, and the default-button bits index
// into it. Unlisted types get a lone OK.
std::vector<int> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {IDOK};
    }
}

// The ampersand marks the keyboard mnemonic in Qt button labels.
QString buttonText(int id) {
    switch (id) {
    case IDOK:
        return QStringLiteral("OK");
    case IDCANCEL:
        return QStringLiteral("Cancel");
    case IDABORT:
        return QStringLiteral("&Abort");
    case IDRETRY:
        return QStringLiteral("&Retry");
    case IDIGNORE:
        return QStringLiteral("&Ignore");
    case IDYES:
        return QStringLiteral("&Yes");
    case IDNO:
        return QStringLiteral("&No");
    case IDTRYAGAIN:
        return QStringLiteral("&Try Again");
    case IDCONTINUE:
        return QStringLiteral("&Continue");
    default:
        return QString();
    }
}

// An owner that is no longer live gives a box without a parent.
int runQtBox(HWND owner, const QString& text, const QString& caption, UINT type) {
    QMessageBox box(isLive(owner) ? owner->widget.data() : nullptr);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    std::vector<int> ids = buttonsOf(type);
    std::vector<QPushButton*> buttons;
    for (int id : ids) {
        // Qt lets Escape press a sole RejectRole button, so Escape in a Yes/No box answers IDNO.
        auto role = (id == IDCANCEL || id == IDNO) ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        // Kept parallel to ids, so an index found in one names the entry in the other. The box
        // owns the buttons.
        buttons.push_back(box.addButton(buttonText(id), role));
    }
    int def = messageBoxDefaultAnswer(type);
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == def) box.setDefaultButton(buttons[i]);
    box.exec();
    for (size_t i = 0; i < ids.size(); ++i)
        if (box.clickedButton() == buttons[i]) return ids[i];
    // Closed without a button: Cancel when the box has one, else the only/first button.
    for (int id : ids)
        if (id == IDCANCEL) return IDCANCEL;
    return ids.size() == 1 ? ids[0] : 0;
}
} // namespace

// The base layer's error texts (file errors' ReportError) become message boxes, with the modal hook,
// from the moment this layer is loaded.
[[maybe_unused]] const bool kErrorBoxInstalled =
    (vodid::setErrorBoxHandler(
         [](const CString& text, UINT type) { return AfxMessageBox(text.GetString(), type); }),
     true);

// MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103: the masked 0x100 shifts down to index 1, IDNO. An index
// past the last button falls back to the first, so MB_OK | MB_DEFBUTTON3 still gives IDOK.
int messageBoxDefaultAnswer(UINT type) {
    std::vector<int> ids = buttonsOf(type);
    size_t index = (type & MB_DEFMASK) >> 8;
    return ids[index < ids.size() ? index : 0];
}

} // namespace vodid::ui

using namespace vodid::ui;

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
    ModalRequest req;
    req.kind = ModalKind::MessageBox;
    req.text = text ? CString(text) : CString();
    req.caption = caption ? CString(caption) : CString(u"Error");
    req.flags = type;
    req.owner = owner;
    INT_PTR answer = askModalHook(req);
    // Returned before the GUI application is ensured, so a hooked answer needs no display.
    if (answer != kModalRun) return static_cast<int>(answer);
    vodid::gdi::ensureGuiApp();
    // Qt widgets may only be used on the GUI thread, so other threads get the default answer
    // without waiting.
    if (!hasDisplay() || !onUiThread()) {
        int def = messageBoxDefaultAnswer(type);
        std::string line = toQString(req.caption).toStdString() + ": " + toQString(req.text).toStdString();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        return def;
    }
    return runQtBox(owner, toQString(req.text), toQString(req.caption), type);
}

// The help id is ignored. Without a main window the box has no owner.
int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
    CWinApp* app = AfxGetApp();
    CString caption = app->m_pszAppName ? CString(app->m_pszAppName) : CString(u"Error");
    CWnd* main = app->m_pMainWnd;
    return MessageBox(main ? main->GetSafeHwnd() : nullptr, text, caption.GetString(), type);
}
