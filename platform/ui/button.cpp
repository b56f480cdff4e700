/*
 * Puts a Qt push button behind the BUTTON window and gives CButton its accessors, which work by
 * sending messages to that window. A paint goes to Qt or, for an owner-drawn window, to the parent
 * as WM_DRAWITEM; the drawing lands on the window's surface, which is then copied to the widget.
 * When the message is reflected to the CButton, OnChildNotify turns it into a DrawItem call. The
 * icon handle is kept in the widget, where pushButtonImage reads and replaces it.
 */
#include "platform/ui/button.h"

#include "platform/gdi/dc.h"
#include "platform/ui/image_list.h"
#include "platform/ui/paint_dc.h"
#include "platform/ui/window_record.h"

#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>

IMPLEMENT_DYNAMIC(CButton, CWnd)

namespace vodid::ui {

namespace {

// The push button of the BUTTON class: Qt's button, or the owner's drawing when the window has
// BS_OWNERDRAW (the style may be set after creation, as a subclassing CWnd does).
class PushButton final : public QPushButton {
public:
    PushButton(HWND h, const QString& text, QWidget* parent) : QPushButton(text, parent), m_h(h) {}

    HICON icon = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override {
        // The widget can be painted when its window record is gone or tied to another widget, so
        // the handle is checked before the style is read; Qt then paints the button.
        HWND h = isLive(m_h) && m_h->widget == this ? m_h : nullptr;
        if (!h || (h->style & BS_TYPEMASK) != BS_OWNERDRAW || !isLive(h->parent)) {
            QPushButton::paintEvent(e);
            return;
        }
        ++h->inPaintEvent;
        ++paintEventDepth();
        HDC dc = ::GetDC(h);
        if (dc) {
            UINT state = 0;
            if (isDown()) state |= ODS_SELECTED;
            if (!isEnabled()) state |= ODS_DISABLED;
            if (hasFocus()) state |= ODS_FOCUS;
            DRAWITEMSTRUCT dis{
                ODT_BUTTON, h->id, 0, ODA_DRAWENTIRE, state, h, dc, RECT{0, 0, width(), height()}, 0};
            ::SendMessage(h->parent, WM_DRAWITEM, h->id, reinterpret_cast<LPARAM>(&dis));
            if (isLive(h)) ::ReleaseDC(h, dc);
        }
        --paintEventDepth();
        // The parent's handler may have destroyed the window during SendMessage, so the record is
        // tested again before its counter or surface is touched. The global depth does not depend
        // on the record and is lowered first.
        if (!isLive(h) || h->widget != this) return;
        --h->inPaintEvent;
        QPainter p(this);
        p.drawImage(e->rect(), h->surface, e->rect());
    }

private:
    HWND m_h;
};

} // namespace

QAbstractButton* newPushButton(HWND h, const QString& text, QWidget* parent) {
    return new PushButton(h, text, parent);
}

// Answers the icon held before the call for either message; only BM_SETIMAGE changes it. A dead
// window, another kind of widget or an image type other than IMAGE_ICON gives 0.
LRESULT pushButtonImage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* button = isLive(h) ? dynamic_cast<PushButton*>(h->widget.data()) : nullptr;
    if (!button || wParam != IMAGE_ICON) return 0;
    HICON previous = button->icon;
    if (msg == BM_SETIMAGE) {
        button->icon = reinterpret_cast<HICON>(lParam);
        QImage image = iconImage(button->icon);
        // A null image takes the icon off the button. Otherwise the icon size follows the image,
        // as Qt would fit it to its own default size.
        button->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
        if (!image.isNull()) button->setIconSize(image.size());
    }
    return reinterpret_cast<LRESULT>(previous);
}

} // namespace vodid::ui

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(u"BUTTON", caption, style, rect, parent, id);
}

HICON CButton::SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
}

HICON CButton::GetIcon() const {
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, BM_GETIMAGE, IMAGE_ICON, 0));
}

UINT CButton::GetButtonStyle() const {
    // Button styles sit in the low 16 bits: 0x5000000B (a visible child with BS_OWNERDRAW) gives
    // 0x000B.
    return GetStyle() & 0xFFFF;
}

void CButton::SetButtonStyle(UINT style, BOOL redraw) {
    SendMessage(BM_SETSTYLE, style, redraw);
    if (redraw) Invalidate();
}

int CButton::GetCheck() const {
    return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0));
}

void CButton::SetCheck(int check) {
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// The structure behind lParam lives on the stack of the paint that sent it, so DrawItem must not
// keep the pointer.
BOOL CButton::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        if (result) *result = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(msg, wParam, lParam, result);
}
