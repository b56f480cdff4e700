// Conversions between the server's time forms: UTC FILETIMEs (kept internally and sent to clients in
// VT_R8 slots), automation dates, whole seconds since 1980-01-01 00:00 local time, SQL timestamp
// literals, and the key and time column values of a table as its definition describes them.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/win_types.h"
#include "platform/com/variant.h"
#include "server/contract/dastrell_contract.h"

// FILETIME count of 1980-01-01 00:00, the base of seconds since 1980 (read as a local time).
inline constexpr ULONGLONG kSeconds1980Base = 0x01A8E79FE1D58000ull;
inline constexpr LONGLONG kTicksPerSecond = 10'000'000;

HRESULT toLocalFileTime(const FILETIME& utc, FILETIME* local);
HRESULT toUtcFileTime(const FILETIME& local, FILETIME* utc);

inline LONGLONG fileTimeToInt64(const FILETIME& ft) {
    return static_cast<LONGLONG>((ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
inline ULONGLONG fileTimeToUInt64(const FILETIME& ft) {
    return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME uint64ToFileTime(ULONGLONG v) {
    return FILETIME{DWORD(v & 0xFFFFFFFFu), DWORD(v >> 32)};
}
inline void copyInt64(const FILETIME& from, FILETIME* to) {
    *to = from;
}

// Through a SYSTEMTIME; E_FAIL when the date conversion fails.
HRESULT fileTimeToVariantDate(const FILETIME& ft, DATE* date);
// The date to the millisecond, in the same frame (no zone step); E_FAIL outside the date range.
HRESULT variantDateToFileTime(DATE date, FILETIME* ft);

// base + seconds, read as local time, converted to UTC; whether the result is nonzero.
bool secondsSince1980ToFileTime(LONG seconds, FILETIME* utc);
// UTC to local, minus the base, in whole seconds (truncating); whether the result is positive.
bool fileTimeToSecondsSince1980(const FILETIME& utc, LONG* seconds);
void addSecondsToFileTime(LONGLONG seconds, FILETIME* ft);
// (b - a) in whole seconds, truncating.
void fileTimeDiffSeconds(const FILETIME& a, const FILETIME& b, LONGLONG* seconds);
// -1, 0 or 1 as a is before, equal to or after b.
void compareFileTime64(const FILETIME& a, const FILETIME& b, int* result);

// "{ts 'yyyy-MM-dd HH:mm:ss.mmm'}" of the FILETIME without any zone step.
HRESULT formatTimestampLiteral(const FILETIME& ft, CString* literal);

// A UTC time as a value of the kind requested by v's type on entry (see the conversion tables of the
// key column); toLocal: convert to local time first where the table keeps local times.
HRESULT fileTimeToKeyVariant(const FILETIME& utc, VARIANT* v, enumTimeConv conversion, BOOL toLocal);
// A table's time value as a UTC FILETIME; isUtc zero: the value is local time. E_FAIL for a type the
// conversion cannot read (nothing written).
HRESULT keyVariantToFileTime(const VARIANT& v, FILETIME* ft, enumTimeConv conversion, BOOL isUtc);
