// CString: MFC-style text over std::u16string (UTF-16, TCHAR = char16_t).
//
// Indexes and lengths are int and count UTF-16 code units. Out-of-range indexes are clamped the way
// MFC clamps them (Mid, Left, Right, Insert, Delete); GetAt/operator[] past the end give 0 and SetAt
// past the end does nothing, so bad indexes never touch memory outside the text.
//
// Format/AppendFormat take printf pictures:
//   %s %ls  UTF-16 text (const char16_t*, CString, std::u16string; a const char* is read as UTF-8)
//   %S %hs  narrow UTF-8 text (const char*)
//   %c %lc  a char16_t (passed as int);  %C %hc  a narrow char
//   d i u x X o  with h, hh, l (32-bit, as on Windows), ll, I64, I32, I, z, j, t size prefixes
//   f F e E g G a A, p, %%;  flags - + space # 0;  width and precision, also as *
// Numbers never depend on the process locale: the decimal point is always '.'.
// Arguments are typed (a variadic template), so a CString can be passed for %s directly and a
// mismatched argument is converted rather than misread. %n is not supported and prints nothing.
// FormatV reads a C va_list with the C rules (int for d/c, LONG for l, int64 for ll/I64, double,
// pointers for s/S/p); only there must strings be passed as pointers.
#pragma once

#include "platform/base/win_types.h"

#include <compare>
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

class CString;

namespace vodid {

// Simple one-to-one case mapping for the BMP letters of Latin-1, Latin Extended-A/B (common part),
// Greek, Cyrillic, Armenian and the fullwidth forms; other characters map to themselves.
char16_t toUpperChar(char16_t c);
char16_t toLowerChar(char16_t c);
// The white space that Trim removes: ASCII blanks plus the Unicode space separators (not NBSP).
bool isSpaceChar(char16_t c);

// One Format argument, converted from whatever the caller passed.
struct FormatArg {
    enum class Kind { Int, UInt, Double, Text16, Text8, Pointer };
    Kind kind = Kind::Int;
    int bits = 32; // natural width of an integer argument
    union {
        int64_t i;
        uint64_t u;
        double d;
        const char16_t* s16;
        const char* s8;
        const void* p;
    };
    size_t len = size_t(-1); // length of s16 when known (embedded zeros allowed)

    FormatArg() : i(0) {}
    FormatArg(bool v) : kind(Kind::Int), i(v ? 1 : 0) {}
    FormatArg(char v) : kind(Kind::Int), i(v) {}
    FormatArg(signed char v) : kind(Kind::Int), i(v) {}
    FormatArg(unsigned char v) : kind(Kind::UInt), u(v) {}
    FormatArg(char16_t v) : kind(Kind::UInt), u(v) {}
    FormatArg(char32_t v) : kind(Kind::UInt), u(v) {}
    FormatArg(short v) : kind(Kind::Int), i(v) {}
    FormatArg(unsigned short v) : kind(Kind::UInt), u(v) {}
    FormatArg(int v) : kind(Kind::Int), i(v) {}
    FormatArg(unsigned v) : kind(Kind::UInt), u(v) {}
    FormatArg(long v) : kind(Kind::Int), bits(int(sizeof(long) * 8)), i(v) {}
    FormatArg(unsigned long v) : kind(Kind::UInt), bits(int(sizeof(long) * 8)), u(v) {}
    FormatArg(long long v) : kind(Kind::Int), bits(64), i(v) {}
    FormatArg(unsigned long long v) : kind(Kind::UInt), bits(64), u(v) {}
    FormatArg(float v) : kind(Kind::Double), d(v) {}
    FormatArg(double v) : kind(Kind::Double), d(v) {}
    FormatArg(long double v) : kind(Kind::Double), d(static_cast<double>(v)) {}
    FormatArg(const char16_t* v) : kind(Kind::Text16), s16(v) {}
    FormatArg(const char* v) : kind(Kind::Text8), s8(v) {}
    FormatArg(const std::u16string& v) : kind(Kind::Text16), s16(v.c_str()), len(v.size()) {}
    FormatArg(std::u16string_view v) : kind(Kind::Text16), s16(v.data()), len(v.size()) {}
    FormatArg(const std::string& v) : kind(Kind::Text8), s8(v.c_str()) {}
    FormatArg(std::nullptr_t) : kind(Kind::Pointer), p(nullptr) {}
    FormatArg(const CString& v);
    template <class T>
    requires(std::is_enum_v<T>) FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, char16_t>)
        FormatArg(T* v)
        : kind(Kind::Pointer), p(v) {}
};

// printf-style formatting into out (appends). The template front ends below call these.
void formatAppend(std::u16string& out, const char16_t* format, const FormatArg* args, size_t count);
void formatAppendV(std::u16string& out, const char16_t* format, va_list args);

template <class... Args> std::u16string format(const char16_t* fmt, const Args&... args) {
    std::u16string out;
    if constexpr (sizeof...(Args) == 0) {
        formatAppend(out, fmt, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        formatAppend(out, fmt, list, sizeof...(Args));
    }
    return out;
}

} // namespace vodid

class CString {
public:
    using XCHAR = char16_t;
    using PXSTR = char16_t*;
    using PCXSTR = const char16_t*;

    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(const char16_t* text) : m_str(text ? text : u"") {}
    CString(const char16_t* text, int length);
    CString(const std::u16string& text) : m_str(text) {}
    CString(std::u16string&& text) noexcept : m_str(std::move(text)) {}
    explicit CString(std::u16string_view text) : m_str(text) {}
    CString(std::nullptr_t) {}
    explicit CString(char16_t ch, int repeat = 1);
    // Narrow text is UTF-8.
    explicit CString(const char* utf8);
    CString(const char* utf8, int length);

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(const char16_t* text);
    CString& operator=(const std::u16string& text);
    CString& operator=(std::u16string&& text) noexcept;
    CString& operator=(char16_t ch);
    CString& operator=(std::nullptr_t);

    static CString FromUtf8(std::string_view utf8);

    // ---- access ----------------------------------------------------------------
    operator LPCTSTR() const noexcept { return m_str.c_str(); }
    LPCTSTR GetString() const noexcept { return m_str.c_str(); }
    const std::u16string& str() const noexcept { return m_str; }
    std::u16string& str() noexcept { return m_str; }
    std::u16string_view view() const noexcept { return m_str; }

    int GetLength() const noexcept { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const noexcept { return m_str.empty(); }
    void Empty() noexcept { m_str.clear(); }
    char16_t GetAt(int index) const noexcept;
    void SetAt(int index, char16_t ch) noexcept;
    char16_t operator[](int index) const noexcept { return GetAt(index); }

    void SetString(const char16_t* text);
    void SetString(const char16_t* text, int length);
    void Append(const CString& text) { m_str += text.m_str; }
    void Append(const char16_t* text);
    void Append(const char16_t* text, int length);
    void AppendChar(char16_t ch) { m_str.push_back(ch); }

    CString& operator+=(const CString& text);
    CString& operator+=(const char16_t* text);
    CString& operator+=(const std::u16string& text);
    CString& operator+=(char16_t ch);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char16_t* b);
    friend CString operator+(const char16_t* a, const CString& b);
    friend CString operator+(const CString& a, char16_t b);
    friend CString operator+(char16_t a, const CString& b);

    friend bool operator==(const CString& a, const CString& b) noexcept { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const char16_t* b) noexcept { return a.Compare(b) == 0; }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept {
        return a.Compare(b.m_str.c_str(), b.GetLength()) <=> 0;
    }
    friend std::strong_ordering operator<=>(const CString& a, const char16_t* b) noexcept {
        return a.Compare(b) <=> 0;
    }

    // ---- comparison ------------------------------------------------------------
    // Ordinal by code unit; results are -1, 0 or 1. A null pointer compares as empty text.
    int Compare(const char16_t* other) const noexcept;
    int Compare(const char16_t* other, int length) const noexcept;
    int CompareNoCase(const char16_t* other) const noexcept;
    // Case-insensitive first, then lower case before upper case (a dictionary order).
    int Collate(const char16_t* other) const noexcept;
    int CollateNoCase(const char16_t* other) const noexcept { return CompareNoCase(other); }

    // ---- extraction ------------------------------------------------------------
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int start) const;
    CString Mid(int start, int count) const;
    CString SpanIncluding(const char16_t* charSet) const;
    CString SpanExcluding(const char16_t* charSet) const;
    // Skips delimiters from start, returns the next token and moves start past it; at the end returns
    // an empty string and sets start to -1.
    CString Tokenize(const char16_t* delimiters, int& start) const;

    // ---- searching (-1 when not found) -----------------------------------------
    int Find(char16_t ch, int start = 0) const noexcept;
    int Find(const char16_t* sub, int start = 0) const noexcept;
    int ReverseFind(char16_t ch) const noexcept;
    int FindOneOf(const char16_t* charSet) const noexcept;

    // ---- editing ---------------------------------------------------------------
    int Replace(char16_t oldCh, char16_t newCh);
    int Replace(const char16_t* oldText, const char16_t* newText);
    int Remove(char16_t ch);
    int Insert(int index, char16_t ch);
    int Insert(int index, const char16_t* text);
    int Delete(int index, int count = 1);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(char16_t ch);
    CString& Trim(const char16_t* charSet);
    CString& TrimLeft();
    CString& TrimLeft(char16_t ch);
    CString& TrimLeft(const char16_t* charSet);
    CString& TrimRight();
    CString& TrimRight(char16_t ch);
    CString& TrimRight(const char16_t* charSet);

    // ---- formatting ------------------------------------------------------------
    // The picture and the arguments may point into this string (s.Format(u"%s!", s) works).
    template <class... Args> void Format(const char16_t* fmt, const Args&... args) {
        m_str = vodid::format(fmt, args...);
    }
    template <class... Args> void AppendFormat(const char16_t* fmt, const Args&... args) {
        m_str += vodid::format(fmt, args...);
    }
    void FormatV(const char16_t* fmt, va_list args);
    void AppendFormatV(const char16_t* fmt, va_list args);

    // ---- buffer access -----------------------------------------------------------
    // GetBuffer(n) returns room for at least n characters plus a terminator; the current text is kept.
    // ReleaseBuffer(-1) takes the text up to the first zero; ReleaseBuffer(n) keeps n characters.
    char16_t* GetBuffer(int minLength);
    char16_t* GetBuffer() { return GetBuffer(GetLength()); }
    char16_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength); }
    void Preallocate(int length) { m_str.reserve(length > 0 ? size_t(length) : 0); }
    void FreeExtra() { m_str.shrink_to_fit(); }
    void Truncate(int length);

    // A new BSTR with this text (SysAllocStringLen); the caller frees it with SysFreeString.
    BSTR AllocSysString() const;
    BSTR SetSysString(BSTR* target) const;

private:
    int clampIndex(int i) const noexcept { return i < 0 ? 0 : (i > GetLength() ? GetLength() : i); }
    std::u16string m_str;
};

inline vodid::FormatArg::FormatArg(const CString& v)
    : kind(Kind::Text16), s16(v.GetString()), len(size_t(v.GetLength())) {}

template <> struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

namespace vodid {

// UTF-8 at the edges. The template keeps toUtf8(std::u16string_view) unambiguous for other arguments.
template <class T>
requires std::is_same_v<T, CString> std::string toUtf8(const T& text);
std::string cstringToUtf8(const CString& text);
CString cstringFromUtf8(std::string_view utf8);

template <class T>
requires std::is_same_v<T, CString> std::string toUtf8(const T& text) {
    return cstringToUtf8(text);
}

} // namespace vodid
