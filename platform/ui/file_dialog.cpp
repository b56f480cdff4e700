/*
 * Runs an open or save dialog and leaves the result in the OPENFILENAME structure. The constructor
 * fills that structure with pointers into strings the object owns; DoModal first asks the modal
 * hook and shows Qt's dialog only when the hook answers kModalRun. Whichever way the path came,
 * accept checks it and writes it to lpstrFile, from which the name getters then read.
 */
#include "platform/ui/file_dialog.h"

#include "platform/gdi/gui_app.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/window_record.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

using namespace vodid::ui;

namespace {
// "Name (*.a)|*.a|All (*.*)|*.*||" -> Qt's "Name (*.a);;All (*.*)" (the pattern part replaces what the
// description shows, so the filter matches what it says).
QString qtFilter(const std::u16string& nulSeparated) {
    QStringList parts;
    size_t i = 0;
    while (i < nulSeparated.size() && nulSeparated[i]) {
        // Each round takes one pair: a is the NUL after the name, b the NUL after the pattern. A
        // pair without both ends the loop, as does an empty name.
        size_t a = nulSeparated.find(u'\0', i);
        if (a == std::u16string::npos) break;
        size_t b = nulSeparated.find(u'\0', a + 1);
        if (b == std::u16string::npos) break;
        QString name = QString::fromUtf16(nulSeparated.data() + i, static_cast<qsizetype>(a - i));
        QString pattern = QString::fromUtf16(nulSeparated.data() + a + 1, static_cast<qsizetype>(b - a - 1));
        // Qt separates patterns by spaces, so "*.a;*.b" becomes "*.a *.b".
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        // A name that begins with the parenthesis is kept whole, since cutting there would leave
        // an empty label.
        int paren = static_cast<int>(name.indexOf(QLatin1Char('(')));
        QString label = paren > 0 ? name.left(paren).trimmed() : name;
        parts << QStringLiteral("%1 (%2)").arg(label, pattern);
        i = b + 1;
    }
    return parts.join(QStringLiteral(";;"));
}
} // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : CCommonDialog(parent), m_ofn(m_ofnActual), m_bOpenFileDialog(openFileDialog) {
    // Set here in the body because m_ofnActual, to which m_ofn refers, is zeroed only after the
    // reference is bound.
    m_ofn.lStructSize = sizeof(OPENFILENAME);
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_fileBuffer.assign(MAX_PATH * 4, u'\0');
    if (fileName) {
        std::u16string n(fileName);
        // At most size - 1 characters are copied, so the zero fill keeps the name terminated.
        std::copy(n.begin(),
                  n.begin() + static_cast<std::ptrdiff_t>(std::min(n.size(), m_fileBuffer.size() - 1)),
                  m_fileBuffer.begin());
    }
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
    if (defExt) {
        m_defExt = defExt;
        m_ofn.lpstrDefExt = m_defExt.c_str();
    }
    if (filter) {
        m_filter = filter;
        for (auto& c : m_filter)
            if (c == u'|') c = u'\0';
        // Ends the last pattern when the filter came without closing bars: "All|*.*" still yields
        // a full pair.
        m_filter.push_back(u'\0');
        m_ofn.lpstrFilter = m_filter.c_str();
        m_ofn.nFilterIndex = 1;
    }
}

void CFileDialog::setChosenPath(const CString& path) {
    m_chosen = path;
    m_hasChosen = true;
}

// Works on its own copy of the path, as the default extension may be added. A refusal leaves
// lpstrFile as it was.
bool CFileDialog::accept(CString path) {
    if (path.IsEmpty()) return false;
    QFileInfo info(toQString(path));
    // With "qtc" as default, "chart" becomes "chart.qtc" and "chart.txt" stays; info is rebuilt so
    // the checks below see the final name.
    if (m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt && info.suffix().isEmpty()) {
        path += u".";
        path += m_ofn.lpstrDefExt;
        info = QFileInfo(toQString(path));
    }
    if (m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !info.exists()) return false;
    if ((m_ofn.Flags & OFN_PATHMUSTEXIST) && !info.absoluteDir().exists()) return false;
    // The 1 is for the terminating NUL.
    if (static_cast<DWORD>(path.GetLength()) + 1 > m_ofn.nMaxFile) return false;
    std::copy(path.GetString(), path.GetString() + path.GetLength(), m_ofn.lpstrFile);
    m_ofn.lpstrFile[path.GetLength()] = 0;
    int slash = path.ReverseFind(u'/');
    // For "/a/b.qtc" the slash is at 2 and the dot at 4, giving offsets 3 and 5. A dot inside a
    // folder name does not count; the extension offset is then the path length.
    m_ofn.nFileOffset = static_cast<WORD>(slash + 1);
    int dot = path.ReverseFind(u'.');
    m_ofn.nFileExtension = static_cast<WORD>(dot > slash ? dot + 1 : path.GetLength());
    return true;
}

INT_PTR CFileDialog::DoModal() {
    ModalRequest req;
    req.kind = ModalKind::FileDialog;
    req.caption =
        m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : CString(m_bOpenFileDialog ? u"Open" : u"Save As");
    req.text = CString(m_ofn.lpstrFile);
    req.flags = m_ofn.Flags;
    req.dialog = this;
    req.owner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : m_ofn.hwndOwner;
    // Forgets the path of an earlier run, so a hook that answers IDOK without calling
    // setChosenPath ends in IDCANCEL.
    m_hasChosen = false;
    INT_PTR answer = askModalHook(req);
    if (answer == kModalRun) {
        vodid::gdi::ensureGuiApp();
        // Qt widgets need a display and the UI thread; without them the dialog counts as
        // cancelled.
        if (!hasDisplay() || !onUiThread()) return IDCANCEL;
        QWidget* owner = isLive(req.owner) ? req.owner->widget.data() : nullptr;
        QString dir = m_ofn.lpstrInitialDir ? toQString(m_ofn.lpstrInitialDir) : QString();
        QString start = toQString(CString(m_ofn.lpstrFile));
        if (!dir.isEmpty() && !start.isEmpty())
            start = dir + QLatin1Char('/') + start;
        else if (start.isEmpty())
            start = dir;
        QString filter = qtFilter(m_filter);
        QFileDialog::Options opts;
        // Qt asks before overwriting by default, so a missing flag has to become an option.
        if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT)) opts |= QFileDialog::DontConfirmOverwrite;
        QString chosen =
            m_bOpenFileDialog
                ? QFileDialog::getOpenFileName(owner, toQString(req.caption), start, filter, nullptr, opts)
                : QFileDialog::getSaveFileName(owner, toQString(req.caption), start, filter, nullptr, opts);
        if (chosen.isEmpty()) return IDCANCEL;
        m_chosen = fromQString(chosen);
        m_hasChosen = true;
        answer = IDOK;
    }
    if (answer != IDOK || !m_hasChosen) return IDCANCEL;
    return accept(m_chosen) ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
    CString p = GetPathName();
    // Without a slash ReverseFind gives -1, so Mid starts at 0 and returns the whole path.
    return p.Mid(p.ReverseFind(u'/') + 1);
}

CString CFileDialog::GetFileExt() const {
    CString n = GetFileName();
    int dot = n.ReverseFind(u'.');
    // The last dot decides: "a.tar.gz" has the extension "gz" and the title "a.tar".
    return dot < 0 ? CString() : n.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
    CString n = GetFileName();
    int dot = n.ReverseFind(u'.');
    return dot < 0 ? n : n.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
    CString p = GetPathName();
    int slash = p.ReverseFind(u'/');
    return slash < 0 ? CString() : p.Left(slash);
}
