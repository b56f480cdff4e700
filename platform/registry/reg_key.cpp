/*
 * Wraps one registry handle in an owning object and forwards its operations to the Reg* functions,
 * passing their LONG result codes back. Create, Open and Attach replace the handle held, Close and
 * Detach give it up, and the other methods work on whatever handle is current. Typed setters go
 * through SetValue with sizes in bytes; typed getters also check the stored type, and the text
 * getters count in characters including terminators.
 */
#include "platform/registry/reg_key.h"

// Without the self check, Close() would close the very handle that is about to be taken over.
CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
    if (this != &other) {
        Close();
        m_hKey = other.Detach();
    }
    return *this;
}

// The old handle is closed only after success, so a failed call leaves the object as it was, and
// the object's own handle may serve as the parent.
LONG CRegKey::Create(HKEY hKeyParent, LPCWSTR lpszKeyName, LPWSTR lpszClass, DWORD dwOptions,
                     REGSAM samDesired, const void* lpSecAttr, LPDWORD lpdwDisposition) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(hKeyParent, lpszKeyName, 0, lpszClass, dwOptions, samDesired, lpSecAttr, &key,
                              lpdwDisposition);
    if (rc == ERROR_SUCCESS) {
        Close();
        m_hKey = key;
    }
    return rc;
}

// As in Create(), the new handle is obtained first and a failure keeps the old one.
LONG CRegKey::Open(HKEY hKeyParent, LPCWSTR lpszKeyName, REGSAM samDesired) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(hKeyParent, lpszKeyName, 0, samDesired, &key);
    if (rc == ERROR_SUCCESS) {
        Close();
        m_hKey = key;
    }
    return rc;
}

// The handle is forgotten even if closing it fails, so a second call does nothing and returns
// ERROR_SUCCESS.
LONG CRegKey::Close() {
    LONG rc = ERROR_SUCCESS;
    if (m_hKey) {
        rc = RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
    return rc;
}

// Takes ownership. key must not be the handle already held, because that one is closed first.
void CRegKey::Attach(HKEY key) {
    Close();
    m_hKey = key;
}

// The caller becomes responsible for closing the returned handle.
HKEY CRegKey::Detach() {
    HKEY key = m_hKey;
    m_hKey = nullptr;
    return key;
}

// nBytes counts bytes and the data is passed on as given; string terminators are the business of
// the typed setters.
LONG CRegKey::SetValue(LPCWSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes) {
    return RegSetValueExW(m_hKey, pszValueName, 0, dwType, static_cast<const BYTE*>(pValue), nBytes);
}

LONG CRegKey::QueryValue(LPCWSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes) {
    return RegQueryValueExW(m_hKey, pszValueName, nullptr, pdwType, static_cast<BYTE*>(pData), pnBytes);
}

namespace {

size_t length(LPCWSTR s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Reads a string-typed value into a character buffer, making sure it ends with a terminator.
LONG queryText(HKEY key, LPCWSTR name, LPWSTR buffer, ULONG* pnChars, bool multi) {
    if (!pnChars) return ERROR_INVALID_PARAMETER;
    DWORD type = 0, size = 0;
    // The first call has no buffer and only learns type and size, so a value of the wrong type is
    // refused before its data is read.
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (multi ? type != REG_MULTI_SZ : (type != REG_SZ && type != REG_EXPAND_SZ)) return ERROR_INVALID_DATA;
    // An odd byte count cannot be whole UTF-16 units.
    if (size % sizeof(WCHAR)) return ERROR_INVALID_DATA;
    std::u16string text(size / sizeof(WCHAR), u'\0');
    rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    if (rc != ERROR_SUCCESS) return rc;
    // The value may have become shorter between the two calls, so the size from the second one
    // counts.
    text.resize(size / sizeof(WCHAR));
    size_t terminators = multi ? 2 : 1;
    size_t have = 0;
    // Counts the nulls already at the end, up to the number wanted, so that only the lacking ones
    // are added. A list stored as "a" and one null has one of two; another is appended and needed
    // becomes 3.
    while (have < terminators && have < text.size() && text[text.size() - 1 - have] == 0)
        ++have;
    text.append(terminators - have, u'\0');
    auto needed = static_cast<ULONG>(text.size());
    // A null buffer is a size query: the count includes the terminators and the result is success.
    if (!buffer) {
        *pnChars = needed;
        return ERROR_SUCCESS;
    }
    // Nothing is copied when the buffer is too small; the caller gets the size to retry with.
    if (*pnChars < needed) {
        *pnChars = needed;
        return ERROR_MORE_DATA;
    }
    std::copy(text.begin(), text.end(), buffer);
    *pnChars = needed;
    return ERROR_SUCCESS;
}

} // namespace

LONG CRegKey::SetStringValue(LPCWSTR pszValueName, LPCWSTR pszValue, DWORD dwType) {
    if (!pszValue || (dwType != REG_SZ && dwType != REG_EXPAND_SZ)) return ERROR_INVALID_PARAMETER;
    // The terminator is stored too: "ab" takes (2 + 1) * 2 = 6 bytes.
    return SetValue(pszValueName, dwType, pszValue,
                    static_cast<ULONG>((length(pszValue) + 1) * sizeof(WCHAR)));
}

LONG CRegKey::QueryStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG* pnChars) {
    return queryText(m_hKey, pszValueName, pszValue, pnChars, false);
}

// pszValue must end with two nulls, even for an empty list. For "a", null, null the loop stops at
// n = 2, the second null, and 3 characters are stored.
LONG CRegKey::SetMultiStringValue(LPCWSTR pszValueName, LPCWSTR pszValue) {
    if (!pszValue) return ERROR_INVALID_PARAMETER;
    size_t n = 0;
    while (pszValue[n] || (n > 0 && pszValue[n - 1]))
        ++n;           // up to the second null of the pair
    // The loop stops at once on a leading null, so n is raised to make n + 1 cover both nulls.
    if (n == 0) n = 1; // an empty list: two nulls
    return SetValue(pszValueName, REG_MULTI_SZ, pszValue, static_cast<ULONG>((n + 1) * sizeof(WCHAR)));
}

LONG CRegKey::QueryMultiStringValue(LPCWSTR pszValueName, LPWSTR pszValue, ULONG* pnChars) {
    return queryText(m_hKey, pszValueName, pszValue, pnChars, true);
}

LONG CRegKey::SetDWORDValue(LPCWSTR pszValueName, DWORD dwValue) {
    return SetValue(pszValueName, REG_DWORD, &dwValue, sizeof dwValue);
}

// dwValue is written only on success, so a caller can preset a default and ignore the error.
LONG CRegKey::QueryDWORDValue(LPCWSTR pszValueName, DWORD& dwValue) {
    DWORD type = 0, value = 0;
    ULONG size = sizeof value;
    LONG rc = QueryValue(pszValueName, &type, &value, &size);
    // The buffer is fixed at four bytes, so more data means that the stored value is no DWORD, not
    // that the caller should retry.
    if (rc == ERROR_MORE_DATA) return ERROR_INVALID_DATA;
    if (rc != ERROR_SUCCESS) return rc;
    // The size check also catches a value marked REG_DWORD that holds fewer than four bytes.
    if (type != REG_DWORD || size != sizeof value) return ERROR_INVALID_DATA;
    dwValue = value;
    return ERROR_SUCCESS;
}

LONG CRegKey::SetQWORDValue(LPCWSTR pszValueName, ULONGLONG qwValue) {
    return SetValue(pszValueName, REG_QWORD, &qwValue, sizeof qwValue);
}

// Works as QueryDWORDValue() does, with eight bytes, and likewise leaves qwValue alone on failure.
LONG CRegKey::QueryQWORDValue(LPCWSTR pszValueName, ULONGLONG& qwValue) {
    DWORD type = 0;
    ULONGLONG value = 0;
    ULONG size = sizeof value;
    LONG rc = QueryValue(pszValueName, &type, &value, &size);
    if (rc == ERROR_MORE_DATA) return ERROR_INVALID_DATA;
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_QWORD || size != sizeof value) return ERROR_INVALID_DATA;
    qwValue = value;
    return ERROR_SUCCESS;
}

LONG CRegKey::SetBinaryValue(LPCWSTR pszValueName, const void* pValue, ULONG nBytes) {
    return SetValue(pszValueName, REG_BINARY, pValue, nBytes);
}

// The type is checked by a call without a buffer, so data of another type never reaches pValue.
LONG CRegKey::QueryBinaryValue(LPCWSTR pszValueName, void* pValue, ULONG* pnBytes) {
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = QueryValue(pszValueName, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    if (type != REG_BINARY) return ERROR_INVALID_DATA;
    return QueryValue(pszValueName, &type, pValue, pnBytes);
}

// A null key name becomes an empty path. The key is created before the value is checked, so a null
// lpszValue returns an error but leaves the key in place.
LONG CRegKey::SetKeyValue(LPCWSTR lpszKeyName, LPCWSTR lpszValue, LPCWSTR lpszValueName) {
    CRegKey key;
    LONG rc = key.Create(m_hKey, lpszKeyName ? lpszKeyName : u"");
    if (rc != ERROR_SUCCESS) return rc;
    return key.SetStringValue(lpszValueName, lpszValue);
}

// The reserved and class arguments are null, so only the name and the last write time are
// returned.
LONG CRegKey::EnumKey(DWORD iIndex, LPWSTR pszName, LPDWORD pnNameLength, FILETIME* pftLastWriteTime) {
    return RegEnumKeyExW(m_hKey, iIndex, pszName, pnNameLength, nullptr, nullptr, nullptr, pftLastWriteTime);
}

LONG CRegKey::DeleteSubKey(LPCWSTR lpszSubKey) {
    return RegDeleteKeyW(m_hKey, lpszSubKey);
}

LONG CRegKey::RecurseDeleteKey(LPCWSTR lpszKey) {
    // In the Windows API a null subkey makes RegDeleteTreeW clear out the key behind the handle
    // itself, so a name is required here.
    if (!lpszKey || !*lpszKey) return ERROR_INVALID_PARAMETER;
    return RegDeleteTreeW(m_hKey, lpszKey);
}

LONG CRegKey::DeleteValue(LPCWSTR lpszValue) {
    return RegDeleteValueW(m_hKey, lpszValue);
}
