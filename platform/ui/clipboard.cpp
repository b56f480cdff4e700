/*
 * Maps the Win32 clipboard calls onto Qt's clipboard. A caller opens it, then empties, sets or
 * gets, and closes; those middle calls fail while it is not open. The open state, opener and owner
 * are variables of this process and do not lock Qt's clipboard against other programs. Data
 * crosses as copies: setting one copies the content into a QMimeData and frees the handle, while
 * getting one makes a new handle that is listed for release.
 */
#include "platform/ui/clipboard.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/window_record.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>
#include <vector>

using namespace vodid::ui;

namespace {
bool g_open = false;
HWND g_opener = nullptr;
// Outlives the close, unlike the opener: only EmptyClipboard changes it.
HWND g_owner = nullptr;
// Handles handed out by GetClipboardData, freed when the clipboard is closed or emptied.
std::vector<HBITMAP> g_outBitmaps;
std::vector<HGLOBAL> g_outText;

// Qt's clipboard needs the application object, so that is ensured first. Null off the UI thread,
// which callers report as failure.
QClipboard* clipboard() {
    vodid::gdi::ensureGuiApp();
    return onUiThread() ? QGuiApplication::clipboard() : nullptr;
}

void freeHandedOut() {
    for (HBITMAP b : g_outBitmaps)
        ::DeleteObject(b);
    g_outBitmaps.clear();
    for (HGLOBAL g : g_outText)
        GlobalFree(g);
    g_outText.clear();
}
} // namespace

BOOL OpenClipboard(HWND owner) {
    if (!clipboard()) return FALSE;
    if (owner && !isLive(owner)) return FALSE;
    // A repeated open by the same opener succeeds but is not counted, so a single CloseClipboard
    // ends it. A null owner is an opener too and matches another null.
    if (g_open) return g_opener == owner ? TRUE : FALSE;
    g_open = true;
    g_opener = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!g_open) return FALSE;
    g_open = false;
    g_opener = nullptr;
    freeHandedOut();
    return TRUE;
}

BOOL EmptyClipboard() {
    QClipboard* cb = clipboard();
    if (!g_open || !cb) return FALSE;
    freeHandedOut();
    cb->clear();
    g_owner = g_opener;
    return TRUE;
}

// On a null return the handle has not been freed and is still the caller's; on success the value
// returned is only a token, as the object behind it is already gone.
HANDLE SetClipboardData(UINT format, HANDLE data) {
    QClipboard* cb = clipboard();
    if (!g_open || !cb || !data) return nullptr;
    if (format == CF_BITMAP) {
        auto bmp = static_cast<HBITMAP>(data);
        CBitmap* wrapper = CBitmap::FromHandle(bmp);
        if (!wrapper || ::GetObjectType(bmp) != OBJ_BITMAP) return nullptr;
        QImage image = wrapper->image();
        if (image.isNull()) return nullptr;
        auto* mime = new QMimeData;
        // setMimeData replaces the whole content, so text already there is carried over; otherwise
        // setting a bitmap after text would lose the text. The CF_UNICODETEXT branch does the same
        // for an image.
        if (const QMimeData* old = cb->mimeData())
            if (old->hasText()) mime->setText(old->text());
        mime->setImageData(image);
        cb->setMimeData(mime);
        // The clipboard holds its own copy of the pixels; the handle it took is released.
        ::DeleteObject(bmp);
        return data;
    }
    if (format == CF_UNICODETEXT) {
        auto block = static_cast<HGLOBAL>(data);
        SIZE_T bytes = GlobalSize(block);
        auto* p = static_cast<const char16_t*>(GlobalLock(block));
        if (!p) return nullptr;
        size_t n = 0;
        // Stops at the terminator or at the end of the block, reading a unit only when both its
        // bytes fit: a 5-byte block gives at most 2 units.
        while (n * 2 + 1 < bytes && p[n])
            ++n;
        QString text = QString::fromUtf16(p, static_cast<qsizetype>(n));
        GlobalUnlock(block);
        auto* mime = new QMimeData;
        if (const QMimeData* old = cb->mimeData())
            if (old->hasImage()) mime->setImageData(old->imageData());
        mime->setText(text);
        cb->setMimeData(mime);
        GlobalFree(block);
        return data;
    }
    return nullptr;
}

HANDLE GetClipboardData(UINT format) {
    QClipboard* cb = clipboard();
    if (!g_open || !cb) return nullptr;
    const QMimeData* mime = cb->mimeData();
    if (!mime) return nullptr;
    if (format == CF_BITMAP) {
        if (!mime->hasImage()) return nullptr;
        QImage image = qvariant_cast<QImage>(mime->imageData());
        if (image.isNull()) return nullptr;
        CBitmap bmp;
        if (!bmp.createFromImage(image)) return nullptr;
        // Detach takes the handle away from the local wrapper, whose destructor would otherwise
        // delete it. From here the list owns it.
        auto h = static_cast<HBITMAP>(bmp.Detach());
        g_outBitmaps.push_back(h);
        return h;
    }
    if (format == CF_UNICODETEXT) {
        if (!mime->hasText()) return nullptr;
        QString text = mime->text();
        // One extra unit holds the terminator: 3 units of text take 8 bytes.
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(text.size() + 1) * 2);
        auto* p = static_cast<char16_t*>(GlobalLock(g));
        std::memcpy(p, text.utf16(), static_cast<size_t>(text.size()) * 2);
        p[text.size()] = 0;
        GlobalUnlock(g);
        g_outText.push_back(g);
        return g;
    }
    return nullptr;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    QClipboard* cb = clipboard();
    if (!cb) return FALSE;
    const QMimeData* mime = cb->mimeData();
    if (!mime) return FALSE;
    if (format == CF_BITMAP) return mime->hasImage() ? TRUE : FALSE;
    if (format == CF_UNICODETEXT) return mime->hasText() ? TRUE : FALSE;
    return FALSE;
}

HWND GetClipboardOwner() {
    // The owner may have been destroyed since it emptied the clipboard, so a stale handle is
    // answered as null.
    return isLive(g_owner) ? g_owner : nullptr;
}

HWND GetOpenClipboardWindow() {
    return g_open ? g_opener : nullptr;
}
