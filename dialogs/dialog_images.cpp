// The small images of the dialogs, drawn here: the colour ranges tree's strip (bitmap 338) and the
// quality-set dialog's icons (tree: 452 root, 453 set, 454 entry; line styles: 465 none, 460 solid,
// 461 dash, 462 dot, 463 dash-dot, 464 dash-dot-dot).
#include "dialogs/dialog_images.h"

#include "platform/gdi/gdi_object.h"
#include "platform/ui/resources.h"

#include <QImage>
#include <QPainter>

#include <vector>

namespace {

// The strip's mask colour: its pixels are transparent.
const QColor kMask(192, 255, 192);

// Three 16 x 16 images: a plain box, a bullet (a range's bounds) and coloured bands (a range).
QImage makeRangesStrip() {
    QImage image(48, 16, QImage::Format_RGB32);
    image.fill(kMask);
    QPainter p(&image);
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(3, 3, 9, 9);
    // A bullet: a small arrow pointing right.
    p.setBrush(QColor(0, 0, 128));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({QPoint(16 + 5, 4), QPoint(16 + 11, 8), QPoint(16 + 5, 12)}));
    // Bands: red, yellow and green stacked in a frame.
    p.fillRect(32 + 2, 2, 12, 4, QColor(255, 0, 0));
    p.fillRect(32 + 2, 6, 12, 4, QColor(255, 255, 0));
    p.fillRect(32 + 2, 10, 12, 4, QColor(0, 160, 0));
    p.setPen(QColor(0, 0, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(32 + 1, 1, 13, 13);
    return image;
}

QImage transparent(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The root of the sets: three stacked cards.
QImage makeRootIcon() {
    QImage image = transparent(16, 16);
    QPainter p(&image);
    p.setPen(QColor(0, 0, 0));
    for (int i = 2; i >= 0; --i) {
        p.setBrush(i == 0 ? QColor(255, 255, 160) : QColor(220, 200, 120));
        p.drawRect(1 + 2 * i, 1 + 2 * i, 10, 10);
    }
    return image;
}

// A set: a card with lines of rules.
QImage makeSetIcon() {
    QImage image = transparent(16, 16);
    QPainter p(&image);
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(2, 1, 11, 13);
    p.setPen(QColor(0, 0, 160));
    for (int y = 4; y <= 11; y += 3)
        p.drawLine(4, y, 11, y);
    return image;
}

// An entry: a green diamond.
QImage makeEntryIcon() {
    QImage image = transparent(16, 16);
    QPainter p(&image);
    p.setPen(QColor(0, 96, 0));
    p.setBrush(QColor(0, 200, 0));
    p.drawPolygon(QPolygon({QPoint(8, 3), QPoint(13, 8), QPoint(8, 13), QPoint(3, 8)}));
    return image;
}

// A line of the given dash pattern (pixels on, off, ...) across a 32 x 8 icon; empty: no line.
QImage makeLineIcon(std::vector<int> pattern) {
    QImage image = transparent(32, 8);
    if (pattern.empty()) return image;
    for (int x = 0, i = 0, run = 0; x < 32; ++x) {
        if (i % 2 == 0)
            for (int y = 3; y <= 4; ++y)
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
        if (++run == pattern[static_cast<size_t>(i) % pattern.size()]) {
            run = 0;
            ++i;
        }
    }
    return image;
}

const vodid::ui::BitmapResource kRangesStrip(kColorRangesBitmap, makeRangesStrip);
const vodid::ui::IconResource kRootIcon(kQualRootIcon, makeRootIcon);
const vodid::ui::IconResource kSetIcon(kQualSetIcon, makeSetIcon);
const vodid::ui::IconResource kEntryIcon(kQualEntryIcon, makeEntryIcon);
const vodid::ui::IconResource kNoLineIcon(kLineNoneIcon, [] { return makeLineIcon({}); });
const vodid::ui::IconResource kSolidIcon(kLineSolidIcon, [] { return makeLineIcon({32}); });
const vodid::ui::IconResource kDashIcon(kLineDashIcon, [] { return makeLineIcon({6, 3}); });
const vodid::ui::IconResource kDotIcon(kLineDotIcon, [] { return makeLineIcon({2, 2}); });
const vodid::ui::IconResource kDashDotIcon(kLineDashDotIcon, [] { return makeLineIcon({6, 2, 2, 2}); });
const vodid::ui::IconResource kDashDotDotIcon(kLineDashDotDotIcon, [] {
    return makeLineIcon({6, 2, 2, 2, 2, 2});
});

} // namespace
