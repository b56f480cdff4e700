// Input to the tree and list views of a dialog for the tests, as a person gives it: clicks on an item's
// label or a list cell, and a choice in the popup menu that a click opens.
#pragma once

#include "dialogs/tests/dialog_driver.h"
#include "platform/ui/list_ctrl.h"
#include "platform/ui/tree_ctrl.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <memory>

namespace dlgtest {

template <class T> T* control(CWnd& parent, int id) {
    return dynamic_cast<T*>(parent.GetDlgItem(id));
}

// The texts of an item's children (null: the top-level items).
inline std::vector<std::u16string> treeTexts(CTreeCtrl& tree, HTREEITEM parent = nullptr) {
    std::vector<std::u16string> out;
    for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i;
         i = tree.GetNextSiblingItem(i))
        out.emplace_back(tree.GetItemText(i).GetString());
    return out;
}

// The first item of that text, depth first; null for none.
inline HTREEITEM findTreeItem(CTreeCtrl& tree, const std::u16string& text, HTREEITEM from = nullptr) {
    for (HTREEITEM i = from ? tree.GetChildItem(from) : tree.GetRootItem(); i;
         i = tree.GetNextSiblingItem(i)) {
        if (std::u16string(tree.GetItemText(i).GetString()) == text) return i;
        if (HTREEITEM found = findTreeItem(tree, text, i)) return found;
    }
    return nullptr;
}

inline HTREEITEM nthTopItem(CTreeCtrl& tree, int n) {
    HTREEITEM i = tree.GetRootItem();
    while (i && n-- > 0)
        i = tree.GetNextSiblingItem(i);
    return i;
}

// A click on the middle of the item's label (the item is scrolled into view first).
inline void clickTreeItem(CTreeCtrl& tree, HTREEITEM item, Qt::MouseButton button = Qt::LeftButton) {
    ASSERT_NE(item, nullptr);
    tree.EnsureVisible(item);
    CRect r;
    ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
    QWidget* w = widget(tree.GetSafeHwnd());
    ASSERT_TRUE(w && w->isVisible() && w->isEnabled());
    QTest::mouseClick(w, button, {}, QPoint(r.CenterPoint().x, r.CenterPoint().y));
    pump(10);
}

inline void clickListCell(CListCtrl& list, int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    CRect r;
    ASSERT_TRUE(list.GetSubItemRect(row, column, LVIR_LABEL, r));
    QWidget* w = widget(list.GetSafeHwnd());
    ASSERT_TRUE(w && w->isVisible() && w->isEnabled());
    QTest::mouseClick(w, button, {}, QPoint(r.CenterPoint().x, r.CenterPoint().y));
    pump(10);
}

// A click below the last row of a list or tree (outside its items).
inline void clickBelowItems(CWnd& view, Qt::MouseButton button) {
    QWidget* w = widget(view.GetSafeHwnd());
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, button, {}, QPoint(w->width() / 2, w->height() - 6));
    pump(10);
}

// The next popup menu that opens: its item texts are recorded ("-" for a separator) and the item of
// that text is clicked; an empty text, or one the menu lacks, closes it with Escape.
struct MenuSeen {
    bool opened = false;
    std::vector<std::u16string> items;
};
inline std::shared_ptr<MenuSeen> chooseInNextMenu(const std::u16string& text) {
    auto seen = std::make_shared<MenuSeen>();
    QTimer::singleShot(0, [seen, text] {
        QMenu* menu = nullptr;
        pumpUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                  3000);
        if (!menu) return;
        seen->opened = true;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            const std::u16string t = a->isSeparator() ? u"-" : a->text().remove(u'&').toStdU16String();
            seen->items.push_back(t);
            if (!a->isSeparator() && t == text && !text.empty()) chosen = a;
        }
        if (chosen)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    return seen;
}

} // namespace dlgtest
