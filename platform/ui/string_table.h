// String tables: texts by resource id, registered by the module that owns them.
//
//   static vodid::ui::StringResource statsCaption(33451, u"Stats");
#pragma once

#include "platform/base/cstring.h"
#include "platform/ui/ui_types.h"

namespace vodid::ui {
// A later registration of the same id replaces the earlier one.
void registerString(UINT id, const char16_t* text);
// The text of id; false (and text left alone) when none is registered.
bool findString(UINT id, CString& text);
struct StringResource {
    StringResource(UINT id, const char16_t* text) { registerString(id, text); }
};
} // namespace vodid::ui

// Copies the text of id into buffer (truncated to maxCount - 1 characters and terminated); answers
// the number of characters copied, 0 when there is no such string.
int LoadString(HINSTANCE instance, UINT id, LPTSTR buffer, int maxCount);
#define LoadStringW LoadString
