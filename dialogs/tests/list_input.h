// Input to list boxes for the dialog tests: clicking an item (with Ctrl or Shift as a person holds
// them), and reading the items and the selection back through the window layer.
#pragma once

#include "dialogs/tests/dialog_driver.h"
#include "platform/ui/list_box.h"

#include <QListWidget>

namespace dlgtest {

inline QListWidget* listWidget(CWnd& parent, int id) {
    return qobject_cast<QListWidget*>(widget(parent, id));
}

// A click on the item at index of the list box id.
inline void clickListItem(CWnd& parent, int id, int index, Qt::KeyboardModifiers mods = {}) {
    QListWidget* l = listWidget(parent, id);
    ASSERT_NE(l, nullptr) << "no list " << id;
    ASSERT_TRUE(index >= 0 && index < l->count()) << "no item " << index << " in list " << id;
    l->scrollToItem(l->item(index));
    const QRect r = l->visualItemRect(l->item(index));
    QTest::mouseClick(l->viewport(), Qt::LeftButton, mods, r.center());
    pump(10);
}

// The texts of the list's items in list order.
inline std::vector<std::u16string> listTexts(CWnd& parent, int id) {
    std::vector<std::u16string> out;
    HWND h = ::GetDlgItem(parent.GetSafeHwnd(), id);
    const auto n = static_cast<int>(::SendMessage(h, LB_GETCOUNT));
    for (int i = 0; i < n; ++i) {
        const auto len = static_cast<int>(::SendMessage(h, LB_GETTEXTLEN, static_cast<WPARAM>(i)));
        std::u16string text(static_cast<size_t>(std::max(len, 0)) + 1, u'\0');
        ::SendMessage(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(std::max(len, 0)));
        out.push_back(text);
    }
    return out;
}

// The selected positions, ascending (several selection), or the one selected (single; empty for none).
inline std::vector<int> listSelection(CWnd& parent, int id) {
    HWND h = ::GetDlgItem(parent.GetSafeHwnd(), id);
    std::vector<int> out;
    const auto n = static_cast<int>(::SendMessage(h, LB_GETCOUNT));
    for (int i = 0; i < n; ++i)
        if (::SendMessage(h, LB_GETSEL, static_cast<WPARAM>(i)) > 0) out.push_back(i);
    return out;
}

} // namespace dlgtest
