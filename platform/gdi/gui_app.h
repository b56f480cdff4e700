// Qt application object for drawing, and helpers for tests and other layers: the pixels of a memory
// DC and saving them as PNG.
#pragma once

#include <QImage>

#include <string>
#include <string_view>

class CDC;
class CBitmap;

namespace vodid::gdi {

// Creates the process's QApplication when none exists (fonts and text need one). Without a display
// (no DISPLAY or WAYLAND_DISPLAY and no QT_QPA_PLATFORM) the offscreen platform is used.
void ensureGuiApp();

// A copy of the bitmap selected into a memory DC (null image for other DCs).
QImage imageOf(CDC& dc);
QImage imageOf(const CBitmap& bitmap);

// Saves image as <dir>/<name> (".png" is added when name has no extension); creates dir. Returns
// the path written, empty on failure.
std::string savePng(const QImage& image, std::string_view dir, std::string_view name);

} // namespace vodid::gdi
