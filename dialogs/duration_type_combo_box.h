// The drop-down list of duration units: an item's position is its unit code (0 milliseconds to 12
// samples), as CQCDuration and the type library's VODIDDurationTypes count them.
#pragma once

#include "platform/ui/combo_box.h"

class CDurationTypeComboBox : public CComboBox {
public:
    CDurationTypeComboBox() = default;

    // Empties the list and adds the thirteen units in code order, texts from the string table.
    void Fill();
};
