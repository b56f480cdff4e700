// Clicks the arrows of an up-down control as a person does (the upper half steps up, the lower down).
#pragma once

#include "dialogs/tests/dialog_driver.h"

namespace dlgtest {

inline void clickSpin(CWnd& parent, int id, bool up, int times = 1) {
    QWidget* w = widget(parent, id);
    ASSERT_NE(w, nullptr) << "no up-down control " << id;
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << "up-down control " << id << " cannot be clicked";
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, up ? 2 : w->height() - 3));
    pump(10);
}

} // namespace dlgtest
