// Chooses in a drop-down list as a person does: by keys (focus, Home, then Down until the item shows)
// or by clicks (open the list, click the item). Each step the user makes notifies the dialog.
#pragma once

#include "dialogs/tests/dialog_driver.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace dlgtest {

inline QComboBox* comboOf(CWnd& parent, int id) {
    return qobject_cast<QComboBox*>(widget(parent, id));
}

// The item's position in the list, -1 when no item has that text.
inline int comboIndexOf(CWnd& parent, int id, const std::u16string& text) {
    QComboBox* c = comboOf(parent, id);
    return c ? c->findText(QString::fromStdU16String(text), Qt::MatchExactly) : -1;
}

inline void chooseByKeys(CWnd& parent, int id, const std::u16string& text) {
    QComboBox* c = comboOf(parent, id);
    ASSERT_NE(c, nullptr) << "no combo box " << id;
    const int target = comboIndexOf(parent, id, text);
    ASSERT_GE(target, 0) << "no item \"" << QString::fromStdU16String(text).toStdString() << "\" in " << id;
    c->setFocus();
    QTest::keyClick(c, Qt::Key_Home);
    for (int guard = 0; c->currentIndex() != target && guard <= c->count(); ++guard)
        QTest::keyClick(c, Qt::Key_Down);
    pump(10);
    ASSERT_EQ(c->currentIndex(), target);
}

inline void chooseByClick(CWnd& parent, int id, const std::u16string& text) {
    QComboBox* c = comboOf(parent, id);
    ASSERT_NE(c, nullptr) << "no combo box " << id;
    const int target = comboIndexOf(parent, id, text);
    ASSERT_GE(target, 0) << "no item \"" << QString::fromStdU16String(text).toStdString() << "\" in " << id;
    QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    QAbstractItemView* view = c->view();
    ASSERT_TRUE(pumpUntil([&] { return view->isVisible(); }, 2000))
        << "the list of " << id << " did not open";
    // The open list takes no release for a moment after it shows (a double click's time): click until
    // it closes.
    const QRect item = view->visualRect(view->model()->index(target, 0));
    ASSERT_TRUE(pumpUntil(
        [&] {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
            return pumpUntil([&] { return !view->isVisible(); }, 50);
        },
        5000))
        << "the list of " << id << " did not close";
    ASSERT_EQ(c->currentIndex(), target);
}

} // namespace dlgtest
