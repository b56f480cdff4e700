#include "dialogs/bar_style_combo_box.h"

#include "dialogs/style_list_fill.h"

namespace {
// Text id and value of each item, in list order.
constexpr vodid::dialogs::StyleItem kBarStyles[] = {
    {32796, 0}, // "Solid"
    {32787, 1}, // "Horizontal"
    {32788, 2}, // "Veritical"
    {32789, 3}, // "Forward Diagonal"
    {32790, 4}, // "Backward Diagonal"
    {32791, 5}, // "Cross"
    {32792, 6}, // "Diagonal Cross"
};
} // namespace

void CBarStyleComboBox::Fill() {
    vodid::dialogs::fillStyleList(*this, kBarStyles);
}

void CBarStyleComboBox::SelectValue(short v) {
    vodid::dialogs::selectStyleValue(*this, v, m_value);
}
