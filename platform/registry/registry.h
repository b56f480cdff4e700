// Win32-style registry functions over the file-backed store (hive_store.h).
//
// Every call sees the store as it is on disk now; a modifying call is one locked read-modify-write of
// its hive. Names of keys and values compare ignoring case and keep the case they were created with.
// Subkeys enumerate in name order ignoring case, values in the order they were first set. Classes of
// keys, security attributes and access masks are accepted and not kept: the file permissions of the
// store decide who may read or write. A handle whose key has been deleted answers ERROR_KEY_DELETED.
#pragma once

#include "platform/registry/reg_types.h"

#include <string>

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
LSTATUS RegCloseKey(HKEY hKey);
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);
// Fails with ERROR_ACCESS_DENIED while the key has subkeys. An empty lpSubKey deletes hKey's own key.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
// Deletes the subkey with everything below it; with a null or empty lpSubKey, hKey's values and subkeys.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                      LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                         LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                         LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                         LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

namespace vodid::registry {

// A string value (REG_SZ or REG_EXPAND_SZ, not expanded) of hKey\subKey (subKey may be null), without its
// terminator. ERROR_FILE_NOT_FOUND when the key or value is missing, ERROR_INVALID_DATA for another type.
LSTATUS QueryString(HKEY hKey, LPCWSTR subKey, LPCWSTR valueName, std::u16string& out);
// Creates hKey\subKey as needed and sets a REG_SZ value.
LSTATUS SetString(HKEY hKey, LPCWSTR subKey, LPCWSTR valueName, const std::u16string& value);

} // namespace vodid::registry
