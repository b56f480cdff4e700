// Input for the tests of the property pages and their dialogs: choosing in a drop-down list with the
// mouse as a person does (open it, click the item), and running the control's property frame in its own
// loop while a script works the Graph page and the frame's Apply, OK and Cancel.
#pragma once

#include "control/tests/control_host.h"
#include "dialogs/tests/dialog_driver.h"
#include "dialogs/trend_prop_page.h"
#include "platform/ui/message_box.h"
#include "platform/ui/property_frame.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace dlgtest {

// Opens the drop-down list by a click, moves to the item with that text by the arrow keys and takes
// it with Enter. Unlike chooseByClick (combo_input.h) it leaves the outcome to the test: the page may
// refuse the choice and put the list back.
inline void choose(CWnd& parent, int id, const std::u16string& text) {
    auto* combo = qobject_cast<QComboBox*>(widget(parent, id));
    ASSERT_NE(combo, nullptr) << "no list " << id;
    ASSERT_TRUE(combo->isVisible() && combo->isEnabled()) << "list " << id << " cannot be opened";
    const int row = combo->findText(QString::fromStdU16String(text), Qt::MatchExactly);
    ASSERT_GE(row, 0) << "list " << id << " has no item " << vodid::toUtf8(text);
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(pumpUntil([&] { return view->isVisible(); })) << "list " << id << " did not open";
    // The open list takes the arrow keys from its current item, and Enter chooses.
    const int from = view->currentIndex().isValid() ? view->currentIndex().row() : 0;
    const Qt::Key step = row >= from ? Qt::Key_Down : Qt::Key_Up;
    for (int i = 0; i < std::abs(row - from); ++i)
        QTest::keyClick(view, step);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !view->isVisible(); })) << "list " << id << " did not close";
    pump(10);
}

// A click on a check box's indicator (a click beside its text does not reach it).
inline void clickBox(CWnd& parent, int id) {
    QWidget* w = widget(parent, id);
    ASSERT_NE(w, nullptr) << "no check box " << id;
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << "check box " << id << " cannot be clicked";
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    pump(10);
}

// The text of the selected item of a list ("" when none).
inline std::u16string selectedText(CWnd& parent, int id) {
    auto* combo = qobject_cast<QComboBox*>(widget(parent, id));
    return combo && combo->currentIndex() >= 0 ? combo->currentText().toStdU16String() : std::u16string();
}

inline bool isEnabled(CWnd& parent, int id) {
    CWnd* w = parent.GetDlgItem(id);
    return w && w->IsWindowEnabled();
}
inline bool isChecked(CWnd& parent, int id) {
    return parent.IsDlgButtonChecked(id) == BST_CHECKED;
}

// The Graph page shown in the frame (its first page).
inline CTRENDPropPage* graphPage(vodid::ui::PropertyFrame& frame) {
    for (int i = 0; i < frame.GetPageCount(); ++i)
        if (HWND h = frame.GetPageWindow(i))
            if (auto* page = dynamic_cast<CTRENDPropPage*>(CWnd::FromHandlePermanent(h))) return page;
    return nullptr;
}

inline void clickFrame(vodid::ui::PropertyFrame& frame, int id) {
    click(frame, id);
}

// Runs the control's property frame (the control's ShowProperties) while script works it; the frame
// has no template of its own, so the driver knows it by template 0. A frame left open is cancelled.
inline void runPropertyFrame(ModalDriver& driver, control_test::ControlHost& host,
                             std::function<void(vodid::ui::PropertyFrame&, CTRENDPropPage&)> script) {
    bool ran = false;
    driver.onNextDialog(0, [&](CDialog& d) {
        auto* frame = dynamic_cast<vodid::ui::PropertyFrame*>(&d);
        ASSERT_NE(frame, nullptr);
        CTRENDPropPage* page = graphPage(*frame);
        ASSERT_NE(page, nullptr) << "the frame shows no Graph page";
        ran = true;
        script(*frame, *page);
    });
    EXPECT_EQ(host.call(host.idOf(u"ShowProperties")), S_OK);
    EXPECT_TRUE(ran) << "the property frame did not open";
}

} // namespace dlgtest
