// Windows-style fundamental types, result codes and small macros.
// Widths follow Windows (LONG and BOOL are 32-bit) whatever the Linux ABI says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- integers -------------------------------------------------------------
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using UCHAR = uint8_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using FLOAT = float;
using DOUBLE = double;
using LPARAM = intptr_t;
using WPARAM = uintptr_t;
using LRESULT = intptr_t;
using LPVOID = void*;
using LPCVOID = const void*;
using HANDLE = void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPWORD = WORD*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;

// One 64-bit value seen whole or as two halves. LowPart comes first, so the halves line up with
// QuadPart only on a little-endian machine. The named member u repeats the unnamed struct, for
// code that spells out the access.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        // Signed, because it carries the sign of QuadPart: -1 has HighPart -1 and LowPart
        // 0xFFFFFFFF.
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
// Unsigned counterpart of LARGE_INTEGER with the same layout; here the upper half is unsigned too,
// so large values never turn negative.
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;
using PULARGE_INTEGER = ULARGE_INTEGER*;

// Module instance handle (the program or a loaded library).
struct HINSTANCE__ {
    // Exists only to give the struct a body; the distinct type stops an instance handle from being
    // mixed up with other pointer types.
    int unused;
};
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// ---- text -----------------------------------------------------------------
// Text is UTF-16 everywhere; wchar_t (32-bit here) is never used.
using WCHAR = char16_t;
using OLECHAR = char16_t;
using TCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPTSTR = char16_t*;
using LPCTSTR = const char16_t*;
using LPOLESTR = char16_t*;
using LPCOLESTR = const char16_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using BSTR = char16_t*;

// ---- automation scalars -----------------------------------------------------
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
// All bits set, so a bitwise NOT turns it into VARIANT_FALSE and back. TRUE is 1, so comparing a
// VARIANT_BOOL with TRUE fails even when it is true.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;
using DATE = double; // OLE date: days since 1899-12-30
using SCODE = int32_t;
using DISPID = int32_t;
using MEMBERID = int32_t;
using LCID = uint32_t;
using LANGID = uint16_t;

// Automation currency: an integer count of ten-thousandths, so 1.25 is stored as 12500. The two
// halves overlay int64 in little-endian order.
union CY {
    struct {
        uint32_t Lo;
        // Holds the sign of the whole amount; Lo is plain low bits.
        int32_t Hi;
    };
    int64_t int64;
};

// ---- colours and geometry ---------------------------------------------------
using COLORREF = uint32_t; // 0x00BBGGRR

// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Each argument is cut to 8 bits and
// not clamped, so 256 becomes 0.
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Right and bottom are exclusive.
struct RECT {
    // With exclusive edges, width is right - left and height is bottom - top, with no +1.
    LONG left, top, right, bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
struct POINT {
    LONG x, y;
};
using LPPOINT = POINT*;
struct SIZE {
    LONG cx, cy;
};
using LPSIZE = SIZE*;

// Takes a pointer-sized argument so that WPARAM and LPARAM values can be passed directly; bits
// above the chosen word are ignored.
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// The high word is widened to an unsigned type before the shift, which keeps the shift out of the
// sign bit. MAKELONG(0, 0x8000) still ends up negative.
constexpr LONG MAKELONG(WORD lo, WORD hi) { return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// Passes through DWORD so that a set top bit is not spread over the upper half of a 64-bit WPARAM:
// MAKEWPARAM(0, 0x8000) is 0x80000000.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))); }
// Sign-extends, unlike MAKEWPARAM: with 64-bit pointers MAKELPARAM(0, 0x8000) is
// 0xFFFFFFFF80000000. HIWORD and LOWORD still recover both words.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
// The primary language takes the low 10 bits and the sublanguage the bits above: MAKELANGID(9, 1)
// is 0x0409.
constexpr LANGID MAKELANGID(WORD p, WORD s) { return static_cast<LANGID>((s << 10) | p); }
// The language id stays in the low word, where LANGIDFROMLCID finds it; the sort id goes above it.
constexpr LCID MAKELCID(WORD lang, WORD sort) { return (static_cast<DWORD>(sort) << 16) | lang; }
constexpr WORD LANGIDFROMLCID(LCID l) { return static_cast<WORD>(l & 0xFFFF); }

// number * numerator / denominator rounded half away from zero, -1 on a zero denominator or overflow.
constexpr int MulDiv(int number, int numerator, int denominator) {
    // A genuine result of -1 looks the same as this failure value, so callers cannot tell them
    // apart from the result alone.
    if (denominator == 0) return -1;
    // The product of two 32-bit values fits in 64 bits, so only the final quotient can be out of
    // range.
    int64_t p = int64_t(number) * numerator;
    bool neg = (p < 0) != (denominator < 0);
    // Works on magnitudes so that rounding is symmetric. The denominator is widened before it is
    // negated, because the negative of the smallest int does not fit in an int.
    int64_t a = p < 0 ? -p : p, d = denominator < 0 ? -int64_t(denominator) : denominator;
    // Adding half the divisor rounds halves up in magnitude: for -7 * 1 / 2, (7 + 1) / 2 = 4, and
    // the sign makes it -4.
    int64_t q = (a + d / 2) / d;
    // The test is on the magnitude, so a quotient of exactly -2147483648 also counts as overflow.
    if (q > INT32_MAX) return -1;
    return static_cast<int>(neg ? -q : q);
}

// Resource numbers passed where a resource name is expected.
inline LPCTSTR MAKEINTRESOURCE(uintptr_t id) {
    // The result is a number dressed as a pointer and must not be dereferenced. Callers tell it
    // from a real name with IS_INTRESOURCE.
    return reinterpret_cast<LPCTSTR>(id & 0xFFFF);
}
#define MAKEINTRESOURCEW(id) MAKEINTRESOURCE(id)
inline bool IS_INTRESOURCE(LPCTSTR name) {
    // Also true for a null pointer, since its value is below 65536.
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// String comparison flag (VarCmp, CompareString).
constexpr ULONG NORM_IGNORECASE = 0x00000001;

// ---- times ------------------------------------------------------------------
// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    // Two 32-bit halves give the struct 4-byte alignment, so combine them by shifting and do not
    // read it through a 64-bit pointer.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;
using PFILETIME = FILETIME*;

// wDayOfWeek stands between month and day, so a positional initialiser has to supply it there.
// Months count from 1, days of the week from 0 for Sunday.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// ---- GUID -------------------------------------------------------------------
struct GUID {
    // The members add up to 16 bytes with no padding, which is what lets the comparisons below use
    // memcmp on the whole struct.
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
// Orders by bytes in memory, which is enough for sorted containers but is not numeric order: on a
// little-endian machine Data1 = 0x100 sorts before Data1 = 1.
inline bool operator<(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// ---- HRESULT ----------------------------------------------------------------
using HRESULT = int32_t;

// Tests only the sign, so S_FALSE and other positive codes count as success. Compare with S_OK
// where the difference matters.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr int HRESULT_CODE(HRESULT hr) { return hr & 0xFFFF; }
// The mask also removes the copies of the sign bit that the right shift brings in: 0x80040200
// gives 4.
constexpr int HRESULT_FACILITY(HRESULT hr) { return (hr >> 16) & 0x1FFF; }
constexpr int SCODE_CODE(HRESULT hr) { return hr & 0xFFFF; }
// The parts are combined unmasked, so each must fit its own field. MAKE_HRESULT(1, FACILITY_ITF,
// 0x200) is 0x80040200, the value of CONNECT_E_NOCONNECTION.
constexpr HRESULT MAKE_HRESULT(unsigned sev, unsigned fac, unsigned code) {
    return static_cast<HRESULT>((sev << 31) | (fac << 16) | code);
}
constexpr unsigned FACILITY_NULL = 0, FACILITY_RPC = 1, FACILITY_DISPATCH = 2, FACILITY_STORAGE = 3,
                   FACILITY_ITF = 4, FACILITY_WIN32 = 7, FACILITY_WINDOWS = 8, FACILITY_CONTROL = 10;
// Zero stays S_OK, so success is not turned into a failure. Error 87 is 0x57 and becomes
// 0x80070057, which equals E_INVALIDARG.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD e) {
    return e == 0 ? 0 : static_cast<HRESULT>((e & 0xFFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}
// Lets the codes below be written in their usual unsigned hexadecimal form, although HRESULT is
// signed and failures are negative.
constexpr HRESULT HR(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
// A success code: SUCCEEDED accepts it, and a test for S_OK does not.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT NOERROR = 0;
constexpr HRESULT E_UNEXPECTED = HR(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = HR(0x80004001);
constexpr HRESULT E_OUTOFMEMORY = HR(0x8007000E);
constexpr HRESULT E_INVALIDARG = HR(0x80070057);
constexpr HRESULT E_NOINTERFACE = HR(0x80004002);
constexpr HRESULT E_POINTER = HR(0x80004003);
constexpr HRESULT E_HANDLE = HR(0x80070006);
constexpr HRESULT E_ABORT = HR(0x80004004);
constexpr HRESULT E_FAIL = HR(0x80004005);
constexpr HRESULT E_ACCESSDENIED = HR(0x80070005);
constexpr HRESULT E_PENDING = HR(0x8000000A);
constexpr HRESULT E_BOUNDS = HR(0x8000000B);

constexpr HRESULT CLASS_E_NOAGGREGATION = HR(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HR(0x80040111);
constexpr HRESULT REGDB_E_READREGDB = HR(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = HR(0x80040151);
constexpr HRESULT REGDB_E_KEYMISSING = HR(0x80040152);
constexpr HRESULT REGDB_E_CLASSNOTREG = HR(0x80040154);
constexpr HRESULT REGDB_E_IIDNOTREG = HR(0x80040155);
constexpr HRESULT CO_E_NOTINITIALIZED = HR(0x800401F0);
constexpr HRESULT CO_E_CLASSSTRING = HR(0x800401F3);
constexpr HRESULT CO_E_APPNOTFOUND = HR(0x800401F5);
constexpr HRESULT CO_E_DLLNOTFOUND = HR(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = HR(0x800401F9);
constexpr HRESULT CO_E_OBJNOTCONNECTED = HR(0x800401FD);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = HR(0x80080005);
constexpr HRESULT CO_E_SERVER_STOPPING = HR(0x80080008);
constexpr HRESULT CONNECT_E_NOCONNECTION = HR(0x80040200);
constexpr HRESULT CONNECT_E_ADVISELIMIT = HR(0x80040201);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = HR(0x80040202);
constexpr HRESULT CONNECT_E_OVERRIDDEN = HR(0x80040203);
constexpr HRESULT OLE_E_BLANK = HR(0x80040007);
constexpr HRESULT OLE_E_NOCONNECTION = HR(0x80040004);

// Automation errors belong to facility 2, which shows as 0x8002 in the upper half.
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HR(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HR(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = HR(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = HR(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = HR(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = HR(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = HR(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = HR(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = HR(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = HR(0x8002000B);
constexpr HRESULT DISP_E_UNKNOWNLCID = HR(0x8002000C);
constexpr HRESULT DISP_E_ARRAYISLOCKED = HR(0x8002000D);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HR(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = HR(0x8002000F);
constexpr HRESULT DISP_E_BADCALLEE = HR(0x80020010);
constexpr HRESULT DISP_E_NOTACOLLECTION = HR(0x80020011);
constexpr HRESULT DISP_E_DIVBYZERO = HR(0x80020012);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = HR(0x8002802B);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = HR(0x8002801D);
constexpr HRESULT TYPE_E_TYPEMISMATCH = HR(0x80028CA0);
constexpr HRESULT TYPE_E_OUTOFBOUNDS = HR(0x80028CA1);

// Storage errors use facility 3. Several low words repeat Win32 numbers, such as 2 for a missing
// file and 5 for denied access, but the values are not interchangeable with HRESULT_FROM_WIN32
// results.
constexpr HRESULT STG_E_INVALIDFUNCTION = HR(0x80030001);
constexpr HRESULT STG_E_FILENOTFOUND = HR(0x80030002);
constexpr HRESULT STG_E_PATHNOTFOUND = HR(0x80030003);
constexpr HRESULT STG_E_ACCESSDENIED = HR(0x80030005);
constexpr HRESULT STG_E_INVALIDHANDLE = HR(0x80030006);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = HR(0x80030008);
constexpr HRESULT STG_E_INVALIDPOINTER = HR(0x80030009);
constexpr HRESULT STG_E_WRITEFAULT = HR(0x8003001D);
constexpr HRESULT STG_E_READFAULT = HR(0x8003001E);
constexpr HRESULT STG_E_MEDIUMFULL = HR(0x80030070);
constexpr HRESULT STG_E_INVALIDPARAMETER = HR(0x80030057);
constexpr HRESULT STG_E_CANTSAVE = HR(0x80030103);
constexpr HRESULT STG_E_DOCFILECORRUPT = HR(0x80030109);
constexpr HRESULT STG_E_INCOMPLETE = HR(0x80030201);

constexpr HRESULT RPC_E_CALL_REJECTED = HR(0x80010001);
constexpr HRESULT RPC_E_CALL_CANCELED = HR(0x80010002);
constexpr HRESULT RPC_E_CANTCALLOUT_ININPUTSYNCCALL = HR(0x8001010D);
constexpr HRESULT RPC_E_CHANGED_MODE = HR(0x80010106);
constexpr HRESULT RPC_E_DISCONNECTED = HR(0x80010108);
constexpr HRESULT RPC_E_SERVERFAULT = HR(0x80010105);
constexpr HRESULT RPC_E_INVALID_DATA = HR(0x8001000F);
constexpr HRESULT RPC_E_WRONG_THREAD = HR(0x8001010E);
constexpr HRESULT RPC_E_SERVERCALL_RETRYLATER = HR(0x8001010A);
constexpr HRESULT RPC_E_TIMEOUT = HR(0x8001011F);
// Carries facility 7, unlike its neighbours: it is Win32 error 1722 (0x6BA) in HRESULT form.
constexpr HRESULT RPC_S_SERVER_UNAVAILABLE_HR = HR(0x800706BA);

// Win32 error codes that the layers report through GetLastError or HRESULT_FROM_WIN32.
constexpr DWORD ERROR_SUCCESS = 0;
// Plain positive numbers, so SUCCEEDED would accept them; pass them through HRESULT_FROM_WIN32
// before returning them as an HRESULT.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr DWORD ERROR_NOT_FOUND = 1168;

// ---- waits ------------------------------------------------------------------
constexpr DWORD INFINITE = 0xFFFFFFFFu;
// Base of a range: a wait on several objects reports this value plus the index of the object that
// ended it.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
// Same bits as INFINITE, but this is a result and INFINITE is a timeout argument.
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// ---- misc ----------------------------------------------------------------------
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Binds only to real arrays, so passing a pointer fails to compile, where a sizeof division would
// give a wrong count. For a string literal the count includes the terminator.
template <class T, size_t N> constexpr size_t _countof_impl(T (&)[N]) { return N; }
#define _countof(a) _countof_impl(a)
