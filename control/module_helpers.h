// What every part of the Vodid module uses around the control: texts by resource id in the current
// language, automation errors with a text and a code, message boxes captioned with the control's name, and
// the module-wide language settings.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/win_types.h"

class CWnd;

// The module-wide language settings, shared by every control of the process. Each control constructor
// puts them back to their initial values; the host's language change sets them. The multi-language locale
// and role are the engine's (CQCMLStrings' current locale and role), so the chart's texts follow them.
struct VodidLanguageSettings {
    LCID uiLanguage = 0; // LoadModuleString, the thread locale, the property frame
    LONG mlLocale = 0;   // 0: multi-language texts off
    LONG mlRole = 0;
    CString hostText; // kept only
};

// The current settings (the multi-language locale and role read from the engine).
VodidLanguageSettings GetLanguageSettings();
LCID GetUILanguage();
// Puts all four back to their initial values (language 0, locale 0, role 0, empty text).
void ResetLanguageSettings();
// Stores the four values of the host's language change.
void SetLanguageSettings(LCID uiLanguage, LONG mlLocale, LONG mlRole, const CString& hostText);

// The text of a string id in the user-interface language: from the host product's resource store, else
// from the module's own string table; empty when neither has it.
CString LoadModuleString(UINT id);

// End the current automation call with DISP_E_EXCEPTION: the EXCEPINFO code is `code` and the description
// the text (of the string id, through LoadModuleString). Never return.
[[noreturn]] void ThrowDispatchError(UINT id, WORD code);
[[noreturn]] void ThrowDispatchErrorText(const CString& text, WORD code);

// A message box over the parent window (null: none), captioned with string 1 ("VODID Control"); style bits
// unchanged. Answers the button pressed.
int ShowMessageBox(CWnd* parent, const CString& text, UINT style);
// ShowMessageBox with the text of a string id.
int ResMessageBox(CWnd* parent, UINT id, UINT style);

// String ids the module's helpers use.
inline constexpr UINT IDS_VODID_CONTROL = 1;          // "VODID Control"
inline constexpr UINT IDS_ITEM_NOT_FOUND = 32784;     // "Item Not Found In Collection"
inline constexpr WORD VODID_E_ITEM_NOT_FOUND = 20003; // code of a missing collection item
inline constexpr WORD VODID_E_NON_UNIQUE_KEY = 20000; // code of "Non-Unique Key"
