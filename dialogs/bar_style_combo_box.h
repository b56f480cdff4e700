// The drop-down list of bar fill styles: Solid (0) and the six hatches (1 to 6, the type library's
// VODIDBrushStyle), each item carrying its value as item data.
#pragma once

#include "platform/ui/combo_box.h"

class CBarStyleComboBox : public CComboBox {
public:
    CBarStyleComboBox() = default;

    // Empties the list and adds the seven styles in order, texts from the string table.
    void Fill();
    // Selects the first item whose value is v and keeps v; without such an item the selection and the
    // value stay as they were.
    void SelectValue(short v);

    // The style last selected by value: solid until then.
    int m_value = 0;
};
