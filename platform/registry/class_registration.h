// Reading class registrations for activation: servers, ProgIDs and AppIDs under HKEY_CLASSES_ROOT.
#pragma once

#include "platform/base/guid.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vodid::registry {

// CLSID\{clsid}\InprocServer32 (default value: the shared library; "ThreadingModel" when asked for).
// REGDB_E_CLASSNOTREG when the class or its in-process server is not registered.
HRESULT GetInprocServer(REFCLSID clsid, std::u16string& path, std::u16string* threadingModel = nullptr);
// CLSID\{clsid}\LocalServer32 (default value: the command line). REGDB_E_CLASSNOTREG when missing.
HRESULT GetLocalServer(REFCLSID clsid, std::u16string& commandLine);
// The class's "AppID" value. REGDB_E_CLASSNOTREG for an unknown class, REGDB_E_KEYMISSING without AppID.
HRESULT GetClassAppId(REFCLSID clsid, GUID& appId);

// <progId>\CLSID, following <progId>\CurVer to the versioned ProgID when the ProgID has no CLSID of its
// own. CO_E_CLASSSTRING for an unknown ProgID, REGDB_E_CLASSNOTREG for a bad CLSID text.
HRESULT ClsidFromProgId(std::u16string_view progId, CLSID& clsid);
// CLSID\{clsid}\ProgID and \VersionIndependentProgID. REGDB_E_CLASSNOTREG when missing.
HRESULT ProgIdFromClsid(REFCLSID clsid, std::u16string& progId);
HRESULT VersionIndependentProgIdFromClsid(REFCLSID clsid, std::u16string& progId);

// AppID\{appId}: default value (name), "LocalService", "ServiceParameters" and "AccessPermission".
struct AppIdRegistration {
    std::u16string name;
    std::u16string localService; // empty: not a service
    std::u16string serviceParameters;
    bool hasAccessPermission = false;
    std::u16string accessPermission; // see AccessAllows
};
// REGDB_E_KEYMISSING when the AppID key is missing.
HRESULT GetAppId(REFGUID appId, AppIdRegistration& out);

// The access setting of an AppID: the value "AccessPermission" (REG_SZ, or REG_MULTI_SZ with one entry
// per item) lists who may connect, entries separated by ';' or ',':
//   "Users"        every local user
//   "uid:N"        the user with that id;   "user:NAME"  the user of that name
//   "gid:N"        members of that group (primary or supplementary);   "group:NAME"
// Without the value (accessPermission null) only the server's own user and root are admitted. Unknown
// entries admit nobody.
bool AccessAllows(const std::u16string* accessPermission, uid_t peerUid, gid_t peerGid, uid_t serverUid);

} // namespace vodid::registry
