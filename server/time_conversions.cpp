/*
 * Converts between FILETIME counts, automation dates, seconds since 1980 and SQL text, and maps
 * these forms to and from the VARIANT values of a table's columns. The small converters come
 * first; fileTimeToKeyVariant and keyVariantToFileTime build on them, choosing a branch by the
 * conversion setting and the VARIANT type. Nothing is shared between calls, so the order of calls
 * is free. What matters is the frame of each count, UTC or local, because the type itself does not
 * tell them apart.
 */
#include "server/time_conversions.h"

#include "platform/base/time_convert.h"

#include <cstring>

// The platform applies the zone offset in force at the time of the call, not the one of the
// converted date. toUtcFileTime uses the same offset, so the two undo each other while the offset
// stays the same.
HRESULT toLocalFileTime(const FILETIME& utc, FILETIME* local) {
    return FileTimeToLocalFileTime(&utc, local) ? S_OK : E_FAIL;
}

HRESULT toUtcFileTime(const FILETIME& local, FILETIME* utc) {
    return LocalFileTimeToFileTime(&local, utc) ? S_OK : E_FAIL;
}

HRESULT fileTimeToVariantDate(const FILETIME& ft, DATE* date) {
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&ft, &st)) return E_FAIL;
    return SystemTimeToVariantTime(&st, date) ? S_OK : E_FAIL;
}

HRESULT variantDateToFileTime(DATE date, FILETIME* ft) {
    // The platform's conversion keeps the milliseconds, rounded to the nearest one, so that a date for
    // 18:00:00.600 neither gains a second nor loses the last millisecond to binary rounding.
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st)) return E_FAIL;
    return SystemTimeToFileTime(&st, ft) ? S_OK : E_FAIL;
}

bool secondsSince1980ToFileTime(LONG seconds, FILETIME* utc) {
    // 86400 seconds give the base plus 864,000,000,000 ticks, which is 1980-01-02 00:00 local. A
    // negative count wraps in the unsigned sum and so lands before the base.
    FILETIME local = uint64ToFileTime(kSeconds1980Base + ULONGLONG(LONGLONG(seconds) * kTicksPerSecond));
    // A failed zone step leaves zero in utc, and the return value then reports false.
    if (FAILED(toUtcFileTime(local, utc))) *utc = FILETIME{0, 0};
    return fileTimeToUInt64(*utc) != 0;
}

bool fileTimeToSecondsSince1980(const FILETIME& utc, LONG* seconds) {
    FILETIME local{};
    // When the zone step fails, the seconds are counted from the UTC value instead.
    if (FAILED(toLocalFileTime(utc, &local))) local = utc;
    // The subtraction is signed, so a time before 1980 gives a negative count. Division drops the
    // fraction towards zero: 1.9 s after the base gives 1.
    LONGLONG s = (fileTimeToInt64(local) - LONGLONG(kSeconds1980Base)) / kTicksPerSecond;
    *seconds = static_cast<LONG>(s);
    return *seconds > 0;
}

void addSecondsToFileTime(LONGLONG seconds, FILETIME* ft) {
    *ft = uint64ToFileTime(fileTimeToUInt64(*ft) + ULONGLONG(seconds * kTicksPerSecond));
}

void fileTimeDiffSeconds(const FILETIME& a, const FILETIME& b, LONGLONG* seconds) {
    *seconds = (fileTimeToInt64(b) - fileTimeToInt64(a)) / kTicksPerSecond;
}

void compareFileTime64(const FILETIME& a, const FILETIME& b, int* result) {
    // The counts are compared rather than subtracted, since a 64-bit difference would not fit the
    // int result.
    ULONGLONG x = fileTimeToUInt64(a), y = fileTimeToUInt64(b);
    *result = x < y ? -1 : (x > y ? 1 : 0);
}

HRESULT formatTimestampLiteral(const FILETIME& ft, CString* literal) {
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&ft, &st)) return E_FAIL;
    literal->Format(u"{ts '%04d-%02d-%02d %02d:%02d:%02d.%03d'}", st.wYear, st.wMonth, st.wDay, st.wHour,
                    st.wMinute, st.wSecond, st.wMilliseconds);
    return S_OK;
}

namespace {

bool isSmallNumber(VARTYPE vt) {
    return vt == VT_I2 || vt == VT_I4 || vt == VT_R4 || vt == VT_DECIMAL;
}

// 64-bit integer columns arrive as VT_I8 (or VT_UI8) from the database layer where another provider
// gives VT_DECIMAL: they are read as the DECIMAL would be.
bool isWideInteger(VARTYPE vt) {
    return vt == VT_I8 || vt == VT_UI8;
}

// Stores the 64 bits of the count in the VT_R8 payload without numeric conversion; reading the
// slot as a double gives a meaningless number. The old content is cleared first, while vt still
// says how to free it.
void setSlot(VARIANT* v, const FILETIME& ft) {
    VariantClear(v);
    v->vt = VT_R8;
    ULONGLONG bits = fileTimeToUInt64(ft);
    std::memcpy(&v->dblVal, &bits, sizeof bits);
}

// Leaves out untouched when the value cannot be converted, so callers must test the result before
// using it.
HRESULT toI4(const VARIANT& v, LONG* out) {
    VARIANT t;
    VariantInit(&t);
    HRESULT hr = VariantChangeType(&t, &v, 0, VT_I4);
    if (SUCCEEDED(hr)) *out = t.lVal;
    return hr;
}

} // namespace

HRESULT fileTimeToKeyVariant(const FILETIME& utc, VARIANT* v, enumTimeConv conversion, BOOL toLocal) {
    FILETIME L = utc;
    if (toLocal && FAILED(toLocalFileTime(utc, &L))) return E_FAIL;
    // The requested type has to be read before VariantClear, which resets vt to VT_EMPTY.
    VARTYPE requested = v->vt;
    if (conversion == timeKSSec || (conversion != timeMSFileTime && isSmallNumber(requested))) {
        LONG seconds = 0;
        // Takes utc and not L, because fileTimeToSecondsSince1980 makes the local step itself;
        // passing L would shift the time twice.
        fileTimeToSecondsSince1980(utc, &seconds);
        VariantClear(v);
        v->vt = VT_I4;
        v->lVal = seconds;
        return S_OK;
    }
    if (conversion == timeMSFileTime && isSmallNumber(requested)) {
        VariantClear(v);
        v->vt = VT_I4;
        v->lVal = static_cast<LONG>(L.dwLowDateTime);
        return S_OK;
    }
    if (requested == VT_DATE) {
        DATE d = 0;
        HRESULT hr = fileTimeToVariantDate(L, &d);
        if (FAILED(hr)) return hr;
        VariantClear(v);
        v->vt = VT_DATE;
        v->date = d;
        return S_OK;
    }
    // Under timeMSFileTime a VT_BSTR request passes this branch by and ends in the VT_R8 slot
    // below.
    if (conversion != timeMSFileTime && requested == VT_BSTR) {
        CString text;
        HRESULT hr = formatTimestampLiteral(L, &text);
        if (FAILED(hr)) return hr;
        VariantClear(v);
        v->vt = VT_BSTR;
        v->bstrVal = SysAllocString(text);
        return v->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    setSlot(v, L);
    return S_OK;
}

HRESULT keyVariantToFileTime(const VARIANT& v, FILETIME* ft, enumTimeConv conversion, BOOL isUtc) {
    FILETIME result{};
    // These numbers are seconds since 1980 in local time, whatever isUtc says: VT_I4 60 stands for
    // 1980-01-01 00:01:00 local.
    if (conversion == timeKSSec || (conversion == timeNormal && (isSmallNumber(v.vt) || isWideInteger(v.vt)))) {
        LONG seconds = 0;
        HRESULT hr = toI4(v, &seconds);
        if (FAILED(hr)) return hr;
        secondsSince1980ToFileTime(seconds, ft);
        return S_OK; // already UTC
    }
    // For another conversion ft is not written although S_OK is returned, so the caller must
    // initialise it.
    if (conversion != timeNormal && conversion != timeMSFileTime) return S_OK;
    switch (v.vt) {
    case VT_R8: {
        ULONGLONG bits;
        std::memcpy(&bits, &v.dblVal, sizeof bits);
        result = uint64ToFileTime(bits);
        break;
    }
    case VT_DATE:
        if (FAILED(variantDateToFileTime(v.date, &result))) return E_FAIL;
        break;
    case VT_I2:
    case VT_I4:
    case VT_R4:
        if (conversion != timeMSFileTime) return E_FAIL;
        {
            LONG n = 0;
            HRESULT hr = toI4(v, &n);
            if (FAILED(hr)) return hr;
            result = uint64ToFileTime(ULONGLONG(LONGLONG(n)));
        }
        break;
    case VT_DECIMAL:
        if (conversion != timeMSFileTime) return E_FAIL;
        result = uint64ToFileTime(v.decVal.Lo64);
        break;
    // Only timeMSFileTime gets here with these types, as timeNormal has already read them as
    // seconds.
    case VT_I8:
    case VT_UI8:
        result = uint64ToFileTime(v.ullVal);
        break;
    default:
        return E_FAIL;
    }
    // The zone step works on a copy, so a failure here leaves the caller's ft unchanged.
    if (!isUtc) {
        FILETIME utc{};
        if (FAILED(toUtcFileTime(result, &utc))) return E_FAIL;
        result = utc;
    }
    *ft = result;
    return S_OK;
}
