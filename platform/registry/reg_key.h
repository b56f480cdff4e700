// CRegKey: an owned registry key handle with the ATL-style helpers that server code uses.
#pragma once

#include "platform/registry/registry.h"

#include <string>

class CRegKey {
public:
    HKEY m_hKey = nullptr;

    CRegKey() = default;
    explicit CRegKey(HKEY key) : m_hKey(key) {}
    CRegKey(CRegKey&& other) noexcept : m_hKey(other.Detach()) {}
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() { Close(); }

    operator HKEY() const { return m_hKey; }

    LONG Create(HKEY hKeyParent, LPCWSTR lpszKeyName, LPWSTR lpszClass = nullptr,
                DWORD dwOptions = REG_OPTION_NON_VOLATILE, REGSAM samDesired = KEY_READ | KEY_WRITE,
                const void* lpSecAttr = nullptr, LPDWORD lpdwDisposition = nullptr);
    LONG Open(HKEY hKeyParent, LPCWSTR lpszKeyName, REGSAM samDesired = KEY_READ | KEY_WRITE);
    LONG Close();
    void Attach(HKEY key);
    HKEY Detach();

    LONG SetValue(LPCWSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes);
    LONG QueryValue(LPCWSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes);

    LONG SetStringValue(LPCWSTR pszValueName, LPCWSTR pszValue, DWORD dwType = REG_SZ);
    // pnChars: in, the buffer size in characters; out, the characters the value takes with its terminator
    // (also when the buffer is too small: ERROR_MORE_DATA). A null buffer asks for the size only.
    LONG QueryStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG* pnChars);
    LONG SetMultiStringValue(LPCWSTR pszValueName, LPCWSTR pszValue); // pszValue ends with two nulls
    LONG QueryMultiStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG* pnChars);
    LONG SetDWORDValue(LPCWSTR pszValueName, DWORD dwValue);
    LONG QueryDWORDValue(LPCWSTR pszValueName, DWORD& dwValue);
    LONG SetQWORDValue(LPCWSTR pszValueName, ULONGLONG qwValue);
    LONG QueryQWORDValue(LPCWSTR pszValueName, ULONGLONG& qwValue);
    LONG SetBinaryValue(LPCWSTR pszValueName, const void* pValue, ULONG nBytes);
    LONG QueryBinaryValue(LPCWSTR pszValueName, void* pValue, ULONG* pnBytes);
    // Creates lpszKeyName below this key (or uses this key for a null name) and sets a string value there.
    LONG SetKeyValue(LPCWSTR lpszKeyName, LPCWSTR lpszValue, LPCWSTR lpszValueName = nullptr);

    LONG EnumKey(DWORD iIndex, LPWSTR pszName, LPDWORD pnNameLength, FILETIME* pftLastWriteTime = nullptr);
    LONG DeleteSubKey(LPCWSTR lpszSubKey);
    LONG RecurseDeleteKey(LPCWSTR lpszKey);
    LONG DeleteValue(LPCWSTR lpszValue);
};
