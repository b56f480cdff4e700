// The service control manager as systemd unit files.
//
// The "database" is the unit folder: the environment variable VODID_UNIT_DIR when set, else
// /etc/systemd/system for root and $XDG_CONFIG_HOME/systemd/user (~/.config/systemd/user) for
// everyone else. A service is installed when its unit file "<escaped name>.service" exists there; the
// name is escaped as systemd-escape does (characters outside [A-Za-z0-9:_.] as \xNN), so a service
// name with spaces keeps its spelling.
//
// systemd itself is told about changes only when VODID_SYSTEMCTL is "1": then writing or removing a
// unit is followed by `systemctl daemon-reload` and the stop control runs `systemctl stop`; otherwise
// no systemd command is ever run (tests and packaging steps). The account and password arguments of
// CreateService are accepted for their shape: a unit runs as the manager's own user, and a password is
// never written anywhere.
#pragma once

#include "platform/service/service_types.h"

#include <string>
#include <string_view>

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
// Writes the unit file; ERROR_SERVICE_EXISTS when there is one. dependencies is a list of names each
// ended by a null character, the list ended by a second one (systemd ordering After= lines).
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies,
                         LPCWSTR serviceStartName, LPCWSTR password);
// ERROR_SERVICE_DOES_NOT_EXIST when there is no unit file of that name.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
// SERVICE_CONTROL_STOP only; without VODID_SYSTEMCTL=1 it fails with ERROR_SERVICE_NOT_ACTIVE.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
// Removes the unit file.
BOOL DeleteService(SC_HANDLE service);
BOOL CloseServiceHandle(SC_HANDLE handle);

inline SC_HANDLE OpenSCManager(LPCWSTR m, LPCWSTR d, DWORD a) {
    return OpenSCManagerW(m, d, a);
}
inline SC_HANDLE OpenService(SC_HANDLE m, LPCWSTR n, DWORD a) {
    return OpenServiceW(m, n, a);
}
inline SC_HANDLE CreateService(SC_HANDLE m, LPCWSTR n, LPCWSTR dn, DWORD a, DWORD t, DWORD s, DWORD e,
                               LPCWSTR path, LPCWSTR group, LPDWORD tag, LPCWSTR deps, LPCWSTR user,
                               LPCWSTR password) {
    return CreateServiceW(m, n, dn, a, t, s, e, path, group, tag, deps, user, password);
}

namespace vodid::service {

// The unit folder as described above.
std::string unitFolder();
// "<escaped name>.service".
std::string unitFileName(std::u16string_view serviceName);
// Whether VODID_SYSTEMCTL asks for systemd to be told about changes.
bool systemctlEnabled();

} // namespace vodid::service
