/*
 * Makes sure a Qt application object exists before drawing, and gives access to the pixels of
 * memory DCs and bitmaps, which can be written out as PNG files.
 */
#include "platform/gdi/gui_app.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_internal.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <mutex>

namespace vodid::gdi {

void ensureGuiApp() {
    static std::once_flag once;
    std::call_once(once, [] {
        // An application object made by the host program is kept, since Qt allows only one.
        if (QCoreApplication::instance()) return;
        // The platform must be chosen before QApplication is constructed, which reads the
        // variable.
        if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must outlive it.
        static int argc = 1;
        static char name[] = "vodid";
        static char* argv[] = {name, nullptr};
        // Lives for the rest of the process: Qt objects made later depend on it.
        new QApplication(argc, argv);
    });
}

QImage imageOf(CDC& dc) {
    return dcImage(dc.m_hDC);
}

QImage imageOf(const CBitmap& bitmap) {
    return bitmap.image();
}

std::string savePng(const QImage& image, std::string_view dir, std::string_view name) {
    if (image.isNull()) return {};
    QString d = QString::fromUtf8(dir.data(), static_cast<qsizetype>(dir.size()));
    QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // "shot" becomes "shot.png", but "v1.2" already has a dot and stays as it is; the content is
    // PNG either way.
    if (!n.contains(QLatin1Char('.'))) n += QStringLiteral(".png");
    if (!QDir().mkpath(d)) return {};
    QString path = QDir(d).filePath(n);
    if (!image.save(path, "PNG")) return {};
    return path.toStdString();
}

} // namespace vodid::gdi
