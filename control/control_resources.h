// Resources of the Vodid module besides its string table: the About box (template 2) and the toolbox
// bitmap of the control class (bitmap 3).
#pragma once

#include "platform/base/win_types.h"

inline constexpr UINT kAboutBoxTemplate = 2;
inline constexpr UINT kToolboxBitmap = 3;
// The version text of the About box.
inline constexpr const char16_t* kVodidVersionText = u"VODID Control, Version 7.0";

namespace vodid::control {
// Makes sure the module's resources are registered (they register at load; this keeps the linker from
// dropping them).
void registerControlResources();
} // namespace vodid::control
