#include "platform/base/ini_file.h"
#include "platform/base/last_error.h"

// Work in progress: defaults only.
DWORD GetPrivateProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR defaultValue, LPWSTR buffer, DWORD size, LPCWSTR) {
    if (!buffer || size == 0) return 0;
    DWORD n = 0;
    if (defaultValue)
        while (defaultValue[n] && n + 1 < size)
            buffer[n] = defaultValue[n], ++n;
    buffer[n] = 0;
    return n;
}
UINT GetPrivateProfileIntW(LPCWSTR, LPCWSTR, INT defaultValue, LPCWSTR) {
    return UINT(defaultValue);
}
BOOL WritePrivateProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR) {
    return FALSE;
}
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR) {
    if (buffer && size >= 2) buffer[0] = buffer[1] = 0;
    return 0;
}
DWORD GetPrivateProfileSectionW(LPCWSTR, LPWSTR buffer, DWORD size, LPCWSTR) {
    if (buffer && size >= 2) buffer[0] = buffer[1] = 0;
    return 0;
}
