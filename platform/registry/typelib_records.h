// Type-library and interface records under HKEY_CLASSES_ROOT:
//   TypeLib\{LIBID}\<major>.<minor> = name        version numbers in hex, as the platform writes them
//       FLAGS = "<flags>"  HELPDIR = <folder>  <lcid hex>\win32 = <path of the library>
//   Interface\{IID} = name
//       ProxyStubClsid32 = {CLSID}   TypeLib = {LIBID} with value Version = "<major>.<minor>"
#pragma once

#include "platform/base/guid.h"

#include <string>

namespace vodid::registry {

struct TypeLibRecord {
    GUID libid = GUID_NULL;
    WORD major = 0;
    WORD minor = 0;
    LCID lcid = 0;
    std::u16string name;
    std::u16string path;
    WORD flags = 0;
    std::u16string helpDir;
};

HRESULT RegisterTypeLibRecord(const TypeLibRecord& record);
// Removes that version's language entry, the version key when no language is left and the LIBID key when
// no version is left. TYPE_E_LIBNOTREGISTERED when that version and language are not registered.
HRESULT UnregisterTypeLibRecord(REFGUID libid, WORD major, WORD minor, LCID lcid);
// Finds the library as the platform's loader does: the same major version with the highest minor version
// not below the one asked for; the language exactly, else its primary language, else language 0.
// TYPE_E_LIBNOTREGISTERED when none fits.
HRESULT QueryTypeLibRecord(REFGUID libid, WORD major, WORD minor, LCID lcid, TypeLibRecord& out);

struct InterfaceRecord {
    IID iid = GUID_NULL;
    std::u16string name;
    CLSID proxyStubClsid = GUID_NULL; // GUID_NULL: no ProxyStubClsid32 key
    GUID libid = GUID_NULL;           // GUID_NULL: no TypeLib key
    WORD major = 0;
    WORD minor = 0;
};

HRESULT RegisterInterfaceRecord(const InterfaceRecord& record);
HRESULT UnregisterInterfaceRecord(REFIID iid);
// REGDB_E_IIDNOTREG when the interface is not registered.
HRESULT QueryInterfaceRecord(REFIID iid, InterfaceRecord& out);

} // namespace vodid::registry
