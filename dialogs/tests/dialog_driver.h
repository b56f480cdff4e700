// Drives the module's dialogs and pages as a person does, for the tests: a modal dialog runs in its own
// loop while a script sends real mouse and key events to its controls; message boxes and other modal
// questions asked meanwhile are recorded and answered. Also saves a window's picture to the artifacts
// folder and checks a shown window's layout (no two visible controls overlap, every text fits).
//
//   dlgtest::ModalDriver driver;
//   driver.answerMessages(IDOK);
//   INT_PTR r = driver.run(dlg, [&](CDialog& d) {
//       dlgtest::typeInto(d, IDC_COUNT, u"12");
//       dlgtest::savePicture(d, "my_dialog");
//       dlgtest::expectTidyLayout(d);
//       dlgtest::click(d, IDOK);
//   });
#pragma once

#include "platform/base/text_convert.h"
#include "platform/gdi/gui_app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal_hook.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_record.h"
#include "platform/ui/tests/ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dlgtest {

using vodid::ui::ModalKind;
using vodid::ui::ModalRequest;

using uitest::ensureApp;
using uitest::pumpUntil;

inline void pump(int ms = 30) {
    pumpUntil([] { return false; }, ms);
}

// The Qt widget behind a window, and behind a dialog's control by id (null when there is none).
inline QWidget* widget(HWND h) {
    return h ? vodid::ui::widgetOf(h) : nullptr;
}
inline QWidget* widget(CWnd& parent, int id) {
    CWnd* item = parent.GetDlgItem(id);
    return item ? widget(item->GetSafeHwnd()) : nullptr;
}

// A mouse click in the middle of a control (a button, a check box, an edit to focus it).
inline void click(CWnd& parent, int id) {
    QWidget* w = widget(parent, id);
    ASSERT_NE(w, nullptr) << "no control " << id;
    ASSERT_TRUE(w->isVisible() && w->isEnabled()) << "control " << id << " cannot be clicked";
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    pump(10);
}

// Focuses an edit by a click, selects its text with Ctrl+A and types text over it.
inline void typeInto(CWnd& parent, int id, const std::u16string& text) {
    QWidget* w = widget(parent, id);
    ASSERT_NE(w, nullptr) << "no control " << id;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    if (text.empty())
        QTest::keyClick(w, Qt::Key_Delete);
    else
        QTest::keyClicks(w, QString::fromStdU16String(text));
    pump(10);
}

// A key pressed in the control that has the focus (or in w).
inline void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, QWidget* w = nullptr) {
    if (!w) w = QApplication::focusWidget();
    ASSERT_NE(w, nullptr) << "no widget has the focus";
    QTest::keyClick(w, k, mods);
    pump(10);
}

// A control's text as the window layer reads it.
inline std::u16string textOf(CWnd& parent, int id) {
    CString s;
    parent.GetDlgItemText(id, s);
    return std::u16string(s.GetString());
}

// Saves the window's picture as <artifacts>/<name>.png and checks that it is not empty.
inline std::string savePicture(CWnd& wnd, const std::string& name) {
    QWidget* w = widget(wnd.GetSafeHwnd());
    EXPECT_NE(w, nullptr);
    if (!w) return {};
    pump(20);
    const QImage image = w->grab().toImage();
    EXPECT_FALSE(image.isNull());
    return vodid::gdi::savePng(image, VODID_ARTIFACTS_DIR, name);
}

// What a control needs beside its text to show it: a check box's or radio button's indicator, a push
// button's frame.
inline int textRoom(QWidget* w) {
    QStyle* style = w->style();
    if (qobject_cast<QCheckBox*>(w))
        return w->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) -
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    if (qobject_cast<QRadioButton*>(w))
        return w->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) -
               style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    if (qobject_cast<QAbstractButton*>(w)) return w->width() - 4;
    return w->width();
}

// The visible controls of a shown window (its direct children): no two overlap, group boxes aside
// (they frame others), and the text of each label and button fits its control in the control's font:
// a label that wraps fits in its height, every other text on one line.
inline void expectTidyLayout(CWnd& wnd) {
    QWidget* top = widget(wnd.GetSafeHwnd());
    ASSERT_NE(top, nullptr);
    std::vector<QWidget*> shown;
    for (QObject* o : top->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->isVisible() && !w->isWindow() && !qobject_cast<QGroupBox*>(w)) shown.push_back(w);
    }
    const auto name = [](QWidget* w) {
        HWND h = vodid::ui::windowOf(w);
        const int id = h ? ::GetDlgCtrlID(h) : 0;
        return std::string(w->metaObject()->className()) + " " + std::to_string(id);
    };
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << name(shown[i]) << " overlaps " << name(shown[j]);
    for (QWidget* w : shown) {
        QString text;
        bool wraps = false;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
            wraps = l->wordWrap();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
        } else {
            continue;
        }
        if (text.isEmpty()) continue;
        const QFontMetrics fm(w->font());
        if (wraps) {
            // A label of one text line is as high as the font (dialog units give 8 for it); more lines
            // need their line spacing each.
            const QRect need = fm.boundingRect(QRect(0, 0, w->width(), 10000), Qt::TextWordWrap, text);
            const int lines = std::max(1, (need.height() + fm.lineSpacing() / 2) / fm.lineSpacing());
            const int room = std::max(1, 1 + (w->height() - fm.height() + 2) / fm.lineSpacing());
            EXPECT_LE(lines, room) << name(w) << " \"" << text.toStdString() << "\" takes " << lines
                                   << " lines, has room for " << room;
            EXPECT_LE(need.width(), w->width()) << name(w) << " \"" << text.toStdString() << "\"";
        } else {
            const int need = fm.horizontalAdvance(QString(text).remove(u'&'));
            EXPECT_LE(need, textRoom(w)) << name(w) << " \"" << text.toStdString() << "\" needs " << need
                                         << " px, has " << textRoom(w);
        }
    }
}

// Runs dialogs modally in their own loops while scripts drive them. Message boxes asked meanwhile are
// recorded (caption and text) and answered from a queue, then with the default answer; a nested dialog
// gets the next script queued for it by template id (without one it runs its own loop untouched).
class ModalDriver {
public:
    struct Message {
        std::u16string caption;
        std::u16string text;
        UINT flags = 0;
    };
    std::vector<Message> messages;
    // Other modal questions (file, colour, print dialogs): answered by this when set, else cancelled.
    std::function<INT_PTR(const ModalRequest&)> onCommonDialog;

    ModalDriver() : m_hook([this](const ModalRequest& r) { return answer(r); }) {}

    void answerMessages(INT_PTR defaultAnswer) { m_defaultMessageAnswer = defaultAnswer; }
    void queueMessageAnswer(INT_PTR a) { m_messageAnswers.push_back(a); }
    // The script for the next dialog of that template that opens inside a running script.
    void onNextDialog(UINT templateId, std::function<void(CDialog&)> script) {
        m_nested.push_back({templateId, std::move(script)});
    }

    // Runs dlg.DoModal(); once its loop runs, script drives it. The script ends the dialog by input
    // (a click on OK or Cancel, Escape); a dialog still open when the script returns is cancelled.
    INT_PTR run(CDialog& dlg, std::function<void(CDialog&)> script) {
        m_first = &dlg;
        m_firstScript = std::move(script);
        return dlg.DoModal();
    }

    std::vector<std::u16string> messageTexts() const {
        std::vector<std::u16string> out;
        for (const Message& m : messages)
            out.push_back(m.text);
        return out;
    }

private:
    struct Nested {
        UINT templateId;
        std::function<void(CDialog&)> script;
    };

    INT_PTR answer(const ModalRequest& r) {
        switch (r.kind) {
        case ModalKind::MessageBox: {
            messages.push_back(
                {std::u16string(r.caption.GetString()), std::u16string(r.text.GetString()), r.flags});
            if (!m_messageAnswers.empty()) {
                const INT_PTR a = m_messageAnswers.front();
                m_messageAnswers.pop_front();
                return a;
            }
            return m_defaultMessageAnswer;
        }
        case ModalKind::Dialog: {
            std::function<void(CDialog&)> script;
            if (r.dialog == m_first) {
                script = std::move(m_firstScript);
                m_first = nullptr;
            } else {
                for (auto it = m_nested.begin(); it != m_nested.end(); ++it)
                    if (it->templateId == r.templateId) {
                        script = std::move(it->script);
                        m_nested.erase(it);
                        break;
                    }
            }
            if (script) schedule(r.dialog, std::move(script));
            return vodid::ui::kModalRun;
        }
        default:
            return onCommonDialog ? onCommonDialog(r) : IDCANCEL;
        }
    }

    // Runs the script once the dialog's own loop runs; cancels a dialog the script left open.
    static void schedule(CDialog* dlg, std::function<void(CDialog&)> script) {
        HWND h = dlg->GetSafeHwnd();
        QTimer::singleShot(0, [dlg, h, script = std::move(script)] {
            if (!::IsWindow(h)) return;
            pumpUntil([&] { return widget(h) && widget(h)->isVisible(); }, 2000);
            script(*dlg);
            if (vodid::ui::isLive(h) && !h->modalEnded && dlg->GetSafeHwnd() == h) dlg->EndDialog(IDCANCEL);
        });
    }

    vodid::ui::ScopedModalHook m_hook;
    CDialog* m_first = nullptr;
    std::function<void(CDialog&)> m_firstScript;
    std::deque<Nested> m_nested;
    std::deque<INT_PTR> m_messageAnswers;
    INT_PTR m_defaultMessageAnswer = IDOK;
};

} // namespace dlgtest
