// Registrar scripts in the ATL syntax:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {GUID} = s 'Name'
//           {
//               InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }
//           }
//       }
//   }
//
// Roots: HKCR / HKEY_CLASSES_ROOT, HKCU / HKEY_CURRENT_USER, HKLM / HKEY_LOCAL_MACHINE. A key entry is
// [ForceRemove | NoRemove | Delete] name [= value] [{ entries }]; a value entry is val name = value.
// Names are bare words (a word starting with '{' runs to its '}') or quoted with '...' ('' is a quote);
// a name with backslashes is a path whose leading keys are created as needed and never removed.
// Values: s 'text' (REG_SZ), d 'n' (REG_DWORD, decimal or 0x hex), b 'hex' (REG_BINARY),
// m 'a\0b' (REG_MULTI_SZ, items separated by \0). Keywords, type letters and roots ignore case.
//
// %NAME% is replaced from the caller's map (names ignore case; %% is a single %). Replacement happens
// inside a name or value after it has been read, so a replacement text (a path with quotes or braces)
// never changes the script's structure. An unknown %NAME% is an error.
//
// Register: creates keys and sets values; ForceRemove deletes the key with everything below it first;
// Delete deletes the key (and its subtree). Unregister: deletes the named values, keeps NoRemove keys
// (descending into their entries), skips Delete entries, and deletes every other key with everything
// below it, unless a NoRemove key inside it was kept. The whole script is one change of the store:
// a malformed script (DISP_E_EXCEPTION) or a failed write (HRESULT_FROM_WIN32 of the registry error)
// changes nothing.
#pragma once

#include "platform/base/win_types.h"

#include <map>
#include <string>

namespace vodid::registry {

HRESULT RunRegistrarScript(const std::u16string& script,
                           const std::map<std::u16string, std::u16string>& replacements, bool doRegister,
                           std::u16string* errorText = nullptr);

} // namespace vodid::registry
