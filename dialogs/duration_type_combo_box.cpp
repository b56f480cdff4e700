#include "dialogs/duration_type_combo_box.h"

#include "control/module_helpers.h"

void CDurationTypeComboBox::Fill() {
    ResetContent();
    // "Milliseconds" (34101) to "Samples" (34113): the position is the unit code.
    for (UINT id = 34101; id <= 34113; ++id)
        AddString(LoadModuleString(id).GetString());
}
