// The drop-down list of pen and axis line styles: "None" (-1) and Solid, Dash, Dot, Dash-Dot,
// Dash-Dot-Dot (0 to 4, the type library's VODIDLineStyle), each item carrying its value as item data.
#pragma once

#include "platform/ui/combo_box.h"

class CLineStyleComboBox : public CComboBox {
public:
    CLineStyleComboBox() = default;

    // Empties the list and adds the six styles in order, texts from the string table.
    void Fill();
    // Selects the first item whose value is v and keeps v; without such an item the selection and the
    // value stay as they were.
    void SelectValue(short v);

    // The style last selected by value; a dialog owning the list stores the user's choice here.
    int m_value = -1;
};
