/*
 * Answers queries for the work area and the non-client metrics, and grabs a window's picture
 * through Qt. The metrics are fixed numbers, while the work area follows the primary screen. The
 * fonts in the metrics all start from one helper.
 */
#include "platform/ui/desktop.h"

#include "platform/ui/window_record.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstring>

namespace {
void messageFont(LOGFONT* lf) {
    std::memset(lf, 0, sizeof(*lf));
    lf->lfHeight = -12;
    lf->lfWeight = FW_NORMAL;
    lf->lfCharSet = DEFAULT_CHARSET;
    const char16_t face[] = u"MS Shell Dlg";
    std::memcpy(lf->lfFaceName, face, sizeof(face));
}
} // namespace

BOOL SystemParametersInfo(UINT action, UINT, void* value, UINT) {
    if (!value) return FALSE;
    switch (action) {
    case SPI_GETWORKAREA: {
        QScreen* s = QGuiApplication::primaryScreen();
        QRect r = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        *static_cast<RECT*>(value) = vodid::ui::toRECT(r);
        return TRUE;
    }
    case SPI_GETNONCLIENTMETRICS: {
        auto* m = static_cast<NONCLIENTMETRICS*>(value);
        // A smaller cbSize is refused before any field is written; a larger one passes, and cbSize
        // itself stays as the caller set it.
        if (m->cbSize < sizeof(NONCLIENTMETRICS)) return FALSE;
        m->iBorderWidth = 1;
        m->iScrollWidth = m->iScrollHeight = 17;
        m->iCaptionWidth = m->iCaptionHeight = 22;
        m->iSmCaptionWidth = m->iSmCaptionHeight = 17;
        m->iMenuWidth = m->iMenuHeight = 19;
        messageFont(&m->lfCaptionFont);
        // Has to follow messageFont, which clears the whole LOGFONT and sets normal weight.
        m->lfCaptionFont.lfWeight = FW_BOLD;
        messageFont(&m->lfSmCaptionFont);
        messageFont(&m->lfMenuFont);
        messageFont(&m->lfStatusFont);
        messageFont(&m->lfMessageFont);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

namespace vodid::ui {
QImage windowImageWithChildren(HWND h) {
    if (!isLive(h) || !h->widget) return QImage();
    return h->widget->grab().toImage();
}
} // namespace vodid::ui
