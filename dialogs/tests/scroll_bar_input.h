// A dialog's scroll-bar control by id, worked with the mouse (platform/ui/tests/scroll_bar_input.h).
#pragma once

#include "dialogs/tests/dialog_driver.h"
#include "platform/ui/tests/scroll_bar_input.h"

namespace dlgtest {

// Null covers both a missing widget and one that is no scroll bar, so the helpers below need a
// single check for either.
inline QScrollBar* scrollBarOf(CWnd& parent, int id) {
    return qobject_cast<QScrollBar*>(widget(parent, id));
}

// An ASSERT here returns from this helper alone; the calling test runs on with the failure
// recorded. Visibility is checked first, so that a hidden or disabled bar is reported as such and
// not as a missing part.
inline void clickScrollPart(CWnd& parent, int id, QStyle::SubControl part) {
    QScrollBar* bar = scrollBarOf(parent, id);
    ASSERT_NE(bar, nullptr) << "no scroll bar " << id;
    ASSERT_TRUE(bar->isVisible() && bar->isEnabled()) << "scroll bar " << id << " cannot be clicked";
    ASSERT_TRUE(uitest::clickScrollPart(bar, part)) << "scroll bar " << id << " has no such part";
    pump(10);
}

inline void dragThumbTo(CWnd& parent, int id, int position) {
    QScrollBar* bar = scrollBarOf(parent, id);
    ASSERT_NE(bar, nullptr) << "no scroll bar " << id;
    ASSERT_TRUE(bar->isVisible() && bar->isEnabled()) << "scroll bar " << id << " cannot be dragged";
    uitest::dragThumbTo(bar, position);
    pump(10);
}

} // namespace dlgtest
