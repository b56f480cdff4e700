// Resource ids of the dialogs' images (registered by dialog_images.cpp).
#pragma once

#include "platform/base/win_types.h"

// The colour ranges tree: three 16-pixel images on the mask colour RGB(192, 255, 192).
inline constexpr UINT kColorRangesBitmap = 338;
// The quality-set tree (16 x 16).
inline constexpr UINT kQualRootIcon = 452, kQualSetIcon = 453, kQualEntryIcon = 454;
// The line styles of the quality-set dialog's style list (32 x 8).
inline constexpr UINT kLineSolidIcon = 460, kLineDashIcon = 461, kLineDotIcon = 462, kLineDashDotIcon = 463,
                      kLineDashDotDotIcon = 464, kLineNoneIcon = 465;
