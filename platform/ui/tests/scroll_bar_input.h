// Works a scroll bar with the mouse as a person does: a click on an arrow or the trough, and a drag of
// the thumb to the place where a given position is drawn.
#pragma once

#include <QCoreApplication>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

namespace uitest {

inline QRect scrollPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = false;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// A click on SC_ScrollBarAddLine (down or right arrow), SC_ScrollBarSubLine, SC_ScrollBarAddPage (the
// trough after the thumb) or SC_ScrollBarSubPage; false when the bar has no such part.
inline bool clickScrollPart(QScrollBar* bar, QStyle::SubControl part) {
    const QRect r = scrollPart(bar, part);
    if (r.isEmpty()) return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
    QCoreApplication::processEvents();
    return true;
}

// Presses on the thumb, moves it in two steps to where position is drawn and lets go.
inline void dragThumbTo(QScrollBar* bar, int position) {
    const QRect thumb = scrollPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = scrollPart(bar, QStyle::SC_ScrollBarGroove);
    const bool vertical = bar->orientation() == Qt::Vertical;
    const int span = vertical ? groove.height() - thumb.height() : groove.width() - thumb.width();
    const int from =
        QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), bar->sliderPosition(), span);
    const int to = QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), position, span);
    const QPoint start = thumb.center();
    const QPoint end = vertical ? start + QPoint(0, to - from) : start + QPoint(to - from, 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    QTest::mouseMove(bar, (start + end) / 2);
    QTest::mouseMove(bar, end);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
    QCoreApplication::processEvents();
}

} // namespace uitest
