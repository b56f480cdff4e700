// CStrEx: the host product's string class, as its base library hands it to the modules that link it.
// Besides being a CString it looks a module's texts up by identifier and language.
//
// Where a text comes from:
// - Without a module handle: the host product's resource store, a UTF-8 text file named by the
//   environment variable VODID_RESOURCES (format below). The store is read again when the file's
//   size or modification time changes.
// - With a module handle: the module's own string table, through the ui layer's LoadString.
//
// Resource-store format (one entry a line, UTF-8, an optional byte-order mark at the start):
//
//   # a comment; blank lines are ignored
//   [Vodid]                     the module the following entries belong to (name compared without case)
//   1033.32115 = Connected      language (decimal LCID) "." id (decimal) "=" text
//   1031.32115 = Verbunden
//   *.32113 = No                "*" in place of a language: any language that has no entry of its own
//
// Spaces around the key, the "=" and the text are dropped; inside the text "\n", "\t" and "\\" stand
// for a line feed, a tab and a backslash. A line that does not parse (no "=", a key that is not
// language.id, a number out of range, bad UTF-8, an entry before any [module]) is skipped and the
// rest of the file still counts. A later entry for the same module, language and id replaces an earlier.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/win_types.h"

// What KSResGetModuleString looks up; only string texts exist in this product.
constexpr int KSRES_KIND_STRING = 1;

class CStrEx : public CString {
public:
    using CString::CString;
    CStrEx() = default;
    CStrEx(const CString& text) : CString(text) {}

    CStrEx& operator=(const CString& text) {
        CString::operator=(text);
        return *this;
    }

    // Puts the text of (module, id, language) into this string and answers TRUE when found.
    // Without a module handle the text comes from the resource store: the entry of that language,
    // else the module's "*" entry. With a module handle it comes from the module's own string table
    // (the layer's LoadString). When nothing is found the string is emptied and FALSE answered; a
    // kind other than KSRES_KIND_STRING finds nothing.
    BOOL KSResGetModuleString(int kind, LPCTSTR moduleName, UINT id, LCID language,
                              HINSTANCE module = nullptr);
};
