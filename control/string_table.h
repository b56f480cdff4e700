// The Vodid module's own string table: English (1033) texts, and German (1031) and French (1036) texts for
// the few ids the host product does not translate itself.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/win_types.h"

namespace vodid::control {

inline constexpr LCID kLangEnglish = 1033;
inline constexpr LCID kLangGerman = 1031;
inline constexpr LCID kLangFrench = 1036;

// The text of id in language lcid; a language the table lacks for the id (also 0) gives the English text.
// False when the table has no text for the id.
bool findOwnString(UINT id, LCID lcid, CString& text);
// Calls fn(id, text) for every English text of the table.
void forEachEnglishString(void (*fn)(UINT id, const char16_t* text));

} // namespace vodid::control
