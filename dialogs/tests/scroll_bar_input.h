// Works a scroll-bar control with the mouse as a person does: a click on an arrow or the trough, and
// a drag of the thumb to the place of a given position.
#pragma once

#include "dialogs/tests/dialog_driver.h"

#include <QScrollBar>
#include <QStyleOptionSlider>

namespace dlgtest {

inline QScrollBar* scrollBarOf(CWnd& parent, int id) {
    return qobject_cast<QScrollBar*>(widget(parent, id));
}

inline QStyleOptionSlider scrollOptions(QScrollBar* bar) {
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
    return opt;
}

inline QRect scrollPart(QScrollBar* bar, QStyle::SubControl part) {
    const QStyleOptionSlider opt = scrollOptions(bar);
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// A click on a part: SC_ScrollBarAddLine (down arrow), SC_ScrollBarSubLine (up arrow), SC_ScrollBarAddPage
// (the trough below the thumb), SC_ScrollBarSubPage (above it).
inline void clickScrollPart(CWnd& parent, int id, QStyle::SubControl part) {
    QScrollBar* bar = scrollBarOf(parent, id);
    ASSERT_NE(bar, nullptr) << "no scroll bar " << id;
    ASSERT_TRUE(bar->isVisible() && bar->isEnabled()) << "scroll bar " << id << " cannot be clicked";
    const QRect r = scrollPart(bar, part);
    ASSERT_FALSE(r.isEmpty()) << "scroll bar " << id << " has no such part";
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
    pump(10);
}

// Presses on the thumb, moves it to where position is drawn and lets go.
inline void dragThumbTo(CWnd& parent, int id, int position) {
    QScrollBar* bar = scrollBarOf(parent, id);
    ASSERT_NE(bar, nullptr) << "no scroll bar " << id;
    ASSERT_TRUE(bar->isVisible() && bar->isEnabled()) << "scroll bar " << id << " cannot be dragged";
    const QRect thumb = scrollPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = scrollPart(bar, QStyle::SC_ScrollBarGroove);
    const bool vertical = bar->orientation() == Qt::Vertical;
    const int span = (vertical ? groove.height() - thumb.height() : groove.width() - thumb.width());
    const int from = QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), bar->sliderPosition(), span);
    const int to = QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), position, span);
    const QPoint start = thumb.center();
    const QPoint end = vertical ? start + QPoint(0, to - from) : start + QPoint(to - from, 0);
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    // Two steps, as a hand moves: the toolkit reports a drag only after the press.
    QTest::mouseMove(bar, (start + end) / 2);
    QTest::mouseMove(bar, end);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
    pump(10);
}

} // namespace dlgtest
