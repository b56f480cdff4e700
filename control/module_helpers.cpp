#include "control/module_helpers.h"

#include "control/string_table.h"
#include "engine/core/ml_strings.h"
#include "host/qmtbase/str_ex.h"
#include "platform/com/error_info.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wnd.h"

namespace {

// The module-wide state of the language settings that the engine does not keep itself.
LCID g_uiLanguage = 0;
CString& hostText() {
    static CString text;
    return text;
}

// The buffer every lookup writes into before the text is copied out (the lookups are not re-entrant;
// all of the module runs on the host's thread).
CStrEx& moduleStringBuffer() {
    static CStrEx buffer;
    return buffer;
}

} // namespace

VodidLanguageSettings GetLanguageSettings() {
    return {g_uiLanguage, CQCMLStrings::getCurrentLocale(), CQCMLStrings::getCurrentRole(), hostText()};
}

LCID GetUILanguage() {
    return g_uiLanguage;
}

void ResetLanguageSettings() {
    SetLanguageSettings(0, 0, 0, CString());
}

void SetLanguageSettings(LCID uiLanguage, LONG mlLocale, LONG mlRole, const CString& text) {
    g_uiLanguage = uiLanguage;
    CQCMLStrings::setCurrentLocale(mlLocale);
    CQCMLStrings::setCurrentRole(mlRole);
    hostText() = text;
}

CString LoadModuleString(UINT id) {
    CStrEx& buffer = moduleStringBuffer();
    if (buffer.KSResGetModuleString(KSRES_KIND_STRING, u"Vodid", id, g_uiLanguage)) return CString(buffer);
    // The module's own table, in the user-interface language where it has one (German and French for a
    // few ids), else in English. The layer's LoadString knows no languages, so the table is read here.
    CString own;
    if (vodid::control::findOwnString(id, g_uiLanguage, own)) return own;
    return CString();
}

void ThrowDispatchError(UINT id, WORD code) {
    ThrowDispatchErrorText(LoadModuleString(id), code);
}

void ThrowDispatchErrorText(const CString& text, WORD code) {
    AfxThrowOleDispatchException(code, text.GetString(), 0);
}

int ShowMessageBox(CWnd* parent, const CString& text, UINT style) {
    const CString caption = LoadModuleString(IDS_VODID_CONTROL);
    return MessageBox(parent ? parent->GetSafeHwnd() : nullptr, text.GetString(), caption.GetString(), style);
}

int ResMessageBox(CWnd* parent, UINT id, UINT style) {
    return ShowMessageBox(parent, LoadModuleString(id), style);
}
