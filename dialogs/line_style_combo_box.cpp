#include "dialogs/line_style_combo_box.h"

#include "dialogs/style_list_fill.h"

namespace {
// Text id and value of each item, in list order.
constexpr vodid::dialogs::StyleItem kLineStyles[] = {
    {32795, -1}, // "None"
    {32796, 0},  // "Solid"
    {32797, 1},  // "Dash"
    {32798, 2},  // "Dot"
    {32799, 3},  // "Dash-Dot"
    {32800, 4},  // "Dash-Dot-Dot"
};
} // namespace

void CLineStyleComboBox::Fill() {
    vodid::dialogs::fillStyleList(*this, kLineStyles);
}

void CLineStyleComboBox::SelectValue(short v) {
    vodid::dialogs::selectStyleValue(*this, v, m_value);
}
