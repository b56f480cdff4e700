// What the two style lists share: filling a list from (string id, value) pairs and selecting by value.
#pragma once

#include "control/module_helpers.h"
#include "platform/ui/combo_box.h"

#include <span>

namespace vodid::dialogs {

struct StyleItem {
    UINT textId;
    int value;
};

inline void fillStyleList(CComboBox& list, std::span<const StyleItem> items) {
    list.ResetContent();
    for (const StyleItem& item : items) {
        const int at = list.AddString(LoadModuleString(item.textId).GetString());
        if (at >= 0) list.SetItemData(at, static_cast<DWORD_PTR>(static_cast<intptr_t>(item.value)));
    }
}

inline void selectStyleValue(CComboBox& list, short v, int& value) {
    const int n = list.GetCount();
    for (int i = 0; i < n; ++i)
        if (static_cast<int>(static_cast<intptr_t>(list.GetItemData(i))) == v) {
            list.SetCurSel(i);
            value = v;
            return;
        }
}

} // namespace vodid::dialogs
