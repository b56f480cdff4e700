/*
 * Implements the CString text class on top of a std::u16string, together with the case tables,
 * space test and printf-style formatter it relies on. Formatting runs through one engine,
 * formatImpl, which parses the directives and pulls arguments from an ArgSource, so typed lists
 * and C va_lists share the same rules. Numbers are rendered by snprintf under the "C" locale, and
 * text is padded and cut here. The CString methods mostly treat null pointers as empty text and
 * clamp or ignore bad indexes. Those that take raw text copy it before changing the string where
 * it may point into the string itself.
 */
#include "platform/base/cstring.h"
#include "platform/base/bstr.h"
#include "platform/base/text_convert.h"

#include <algorithm>
#include <cstdio>
#include <locale.h>

namespace vodid {

namespace {

// Ranges where upper and lower case alternate (even code = upper, or odd code = upper).
struct PairRange {
    // Both ends are inclusive. evenUpper tells which parity is the upper-case half of each pair.
    char16_t first, last;
    bool evenUpper;
};
// A code that breaks the alternation must stay outside these ranges, because a range hit is
// answered before the single cases in the two mappers. 0x0130, 0x0131, 0x0178 and 0x017F are left
// out for that reason.
constexpr PairRange kPairRanges[] = {
    {0x0100, 0x012F, true},  {0x0132, 0x0137, true}, {0x0139, 0x0148, false}, {0x014A, 0x0177, true},
    {0x0179, 0x017E, false}, {0x0182, 0x0185, true}, {0x01A0, 0x01A5, true},  {0x01CD, 0x01DC, false},
    {0x01DE, 0x01EF, true},  {0x01F8, 0x021F, true}, {0x0222, 0x0233, true},  {0x03D8, 0x03EF, true},
    {0x0460, 0x0481, true},  {0x048A, 0x04BF, true}, {0x04C1, 0x04CE, false}, {0x04D0, 0x052F, true},
    {0x1E00, 0x1E95, true},  {0x1EA0, 0x1EFF, true},
};

// Null means that the code is in no alternating range and the caller goes on to its own cases.
const PairRange* findPair(char16_t c) {
    for (const auto& r : kPairRanges)
        if (c >= r.first && c <= r.last) return &r;
    return nullptr;
}

} // namespace

// Maps one UTF-16 unit to one unit, so lengths never change. A letter without a single-unit upper
// case here, such as 0xDF, comes back as it is, and so do surrogates.
char16_t toUpperChar(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (c < 0x100) {
        // 0xF7 is the division sign, which sits among the letters but has no case.
        if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 32);
        if (c == 0xFF) return 0x178;
        if (c == 0xB5) return 0x39C;
        return c;
    }
    if (const PairRange* r = findPair(c)) {
        bool even = (c % 2) == 0;
        // A parity unlike the upper half's means lower case, whose upper case is one below: 0x101
        // gives 0x100, and 0x13A in an odd-upper range gives 0x139.
        return (even != r->evenUpper) ? char16_t(c - 1) : c;
    }
    // This and the next line do not reverse: toLowerChar gives the plain ASCII letters for "I" and
    // "S".
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return char16_t(c - 32);
    // The final sigma shares its capital with the ordinary sigma, so the range above skips it;
    // subtracting 32 would give the unassigned 0x3A2.
    if (c == 0x3C2) return 0x3A3;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return char16_t(c - 37);
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return char16_t(c - 63);
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    if (c == 0x4CF) return 0x4C0;
    if (c >= 0x561 && c <= 0x586) return char16_t(c - 48);
    if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 32);
    return c;
}

// The counterpart of toUpperChar, with the same ranges shifted to the capitals. Comparisons
// without case go through this one.
char16_t toLowerChar(char16_t c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c < 0x100) return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? char16_t(c + 32) : c;
    if (const PairRange* r = findPair(c)) {
        bool even = (c % 2) == 0;
        // The lower-case partner follows its capital: 0x100 gives 0x101.
        return (even == r->evenUpper) ? char16_t(c + 1) : c;
    }
    if (c == 0x130) return u'i';
    if (c == 0x178) return 0xFF;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return char16_t(c + 37);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return char16_t(c + 63);
    if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x531 && c <= 0x556) return char16_t(c + 48);
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);
    return c;
}

// The no-break spaces 0xA0, 0x2007 and 0x202F are not counted, so trimming keeps them.
bool isSpaceChar(char16_t c) {
    if (c == u' ' || (c >= 0x09 && c <= 0x0D)) return true;
    if (c < 0x85) return false;
    return c == 0x85 || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

// ---- formatting ------------------------------------------------------------------------------

namespace {

// Reads the arguments of one Format call, typed or from a C va_list.
class ArgSource {
public:
    virtual ~ArgSource() = default;
    // Each call consumes one argument. conv and lengthBits say which C type a va_list holds next;
    // a typed source can ignore them because its arguments carry their own kind.
    virtual FormatArg next(char conv, int lengthBits) = 0;
};

// Borrows the array, which must outlive the source. Past its end it yields default-made arguments
// instead of reading on.
class ListSource : public ArgSource {
public:
    ListSource(const FormatArg* args, size_t count) : m_args(args), m_count(count) {}
    FormatArg next(char, int) override { return m_pos < m_count ? m_args[m_pos++] : FormatArg(); }

private:
    const FormatArg* m_args;
    size_t m_count;
    size_t m_pos = 0;
};

// Works on its own copy of the list, so the caller's va_list is not advanced and the caller still
// has to end it.
class VaSource : public ArgSource {
public:
    explicit VaSource(va_list args) { va_copy(m_args, args); }
    ~VaSource() override { va_end(m_args); }
    // The type read must match the type passed, or this and the following arguments are misread.
    // char and short arrive promoted to int, so no narrower reads are needed.
    FormatArg next(char conv, int lengthBits) override {
        switch (conv) {
        case 'd':
        case 'i':
            if (lengthBits == 64) return FormatArg(static_cast<long long>(va_arg(m_args, long long)));
            return FormatArg(va_arg(m_args, int));
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c':
        case 'C':
            if (lengthBits == 64)
                return FormatArg(static_cast<unsigned long long>(va_arg(m_args, unsigned long long)));
            return FormatArg(va_arg(m_args, unsigned));
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return FormatArg(va_arg(m_args, double));
        case 's':
            // 's' and 'S' mean wide and narrow text here. formatImpl has already settled that from
            // the letter and the size prefix, so this may differ from the letter in the format.
            return FormatArg(va_arg(m_args, const char16_t*));
        case 'S':
            return FormatArg(va_arg(m_args, const char*));
        case '*':
            return FormatArg(va_arg(m_args, int));
        default:
            return FormatArg(va_arg(m_args, void*));
        }
    }

private:
    va_list m_args;
};

// Created on first use and kept for the life of the process.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

// snprintf in the "C" locale, whatever the thread's or process's locale is.
template <class... T> std::string cFormat(const char* directive, T... values) {
    // uselocale changes the calling thread alone, and the earlier locale is put back before
    // returning. Without the switch, a locale with a decimal comma would print 1,5 for 1.5.
    locale_t old = uselocale(cLocale());
    char small[128];
    int n = std::snprintf(small, sizeof small, directive, values...);
    std::string out;
    // snprintf returns the length without the terminator, so 127 still fits the small buffer and
    // 128 does not.
    if (n >= 0 && n < int(sizeof small)) {
        out.assign(small, size_t(n));
    } else if (n >= 0) {
        // One extra place for the terminator that snprintf writes, cut off again afterwards. A
        // negative result leaves the string empty.
        out.resize(size_t(n) + 1);
        std::snprintf(out.data(), out.size(), directive, values...);
        out.resize(size_t(n));
    }
    uselocale(old);
    return out;
}

// Gives any argument as 64 bits, so a directive that does not suit the argument's kind still
// prints something defined.
int64_t asInt(const FormatArg& a) {
    switch (a.kind) {
    case FormatArg::Kind::Int:
        return a.i;
    case FormatArg::Kind::UInt:
        // Values above INT64_MAX keep their bits and turn negative; the unsigned conversions cast
        // them back.
        return static_cast<int64_t>(a.u);
    case FormatArg::Kind::Double:
        // Only NaN differs from itself. It gives 0, and values near or past the 64-bit limits are
        // pinned to them, since converting an out-of-range double is undefined.
        if (!(a.d == a.d)) return 0;
        if (a.d >= 9.2e18) return INT64_MAX;
        if (a.d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(a.d);
    default:
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(a.p));
    }
}

double asDouble(const FormatArg& a) {
    switch (a.kind) {
    case FormatArg::Kind::Int:
        return double(a.i);
    case FormatArg::Kind::UInt:
        return double(a.u);
    case FormatArg::Kind::Double:
        return a.d;
    // Text and pointers have no numeric reading here and print as zero.
    default:
        return 0.0;
    }
}

// Width counts UTF-16 units and never shortens the text. Padding on the right is always spaces; no
// caller passes pad, so the 0 flag does not affect %s and %c.
void appendPadded(std::u16string& out, std::u16string_view text, int width, bool left, char16_t pad = u' ') {
    size_t w = width > 0 ? size_t(width) : 0;
    if (!left && text.size() < w) out.append(w - text.size(), pad);
    out.append(text);
    if (left && text.size() < w) out.append(w - text.size(), u' ');
}

void appendAscii(std::u16string& out, const std::string& s) {
    for (char c : s)
        out.push_back(static_cast<unsigned char>(c));
}

// The limit is tested before the character is read, so "%.3s" is fine on a three-character buffer
// without a terminator.
size_t length16(const char16_t* s, size_t limit) {
    size_t n = 0;
    while (n < limit && s[n])
        ++n;
    return n;
}

// Parses each directive in the order flags, width, precision, size, conversion. "*" arguments must
// be pulled in that same order, ahead of the value, or a va_list would get out of step.
void formatImpl(std::u16string& out, const char16_t* fmt, ArgSource& src) {
    if (!fmt) return;
    for (const char16_t* p = fmt; *p;) {
        if (*p != u'%') {
            out.push_back(*p++);
            continue;
        }
        // Remembers the "%" so that an unknown or unfinished directive can be printed whole.
        const char16_t* start = p++;
        if (*p == u'%') {
            out.push_back(u'%');
            ++p;
            continue;
        }
        std::string flags;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
            // Repeated flags are dropped, which keeps the directive rebuilt for snprintf short.
            if (flags.find(char(*p)) == std::string::npos) flags.push_back(char(*p));
            ++p;
        }
        // A precision of -1 means none was given. A width without digits becomes 0 below, and both
        // 0 and -1 mean no padding.
        int width = -1, precision = -1;
        if (*p == u'*') {
            width = int(asInt(src.next('*', 32)));
            // As in C, a negative "*" width means left alignment with the positive width.
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
            ++p;
        } else {
            // The cap keeps a long run of digits from overflowing int and bounds the padding a
            // literal width can ask for.
            for (width = 0; *p >= u'0' && *p <= u'9'; ++p)
                width = std::min(width * 10 + (*p - u'0'), 100000);
        }
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                precision = int(asInt(src.next('*', 32)));
                // A negative "*" precision counts as no precision at all, unlike ".0".
                if (precision < 0) precision = -1;
                ++p;
            } else {
                // A "." without digits means precision 0, so "%.f" prints 3 for 3.2.
                for (precision = 0; *p >= u'0' && *p <= u'9'; ++p)
                    precision = std::min(precision * 10 + (*p - u'0'), 100000);
            }
        }
        // Size prefix: 0 = natural, 8/16/32/64 explicit. 'l'/'h' also select wide/narrow text.
        int bits = 0;
        int textWidth = 0; // 1 = wide (l), -1 = narrow (h)
        if (*p == u'h') {
            ++p;
            if (*p == u'h')
                ++p, bits = 8;
            else
                bits = 16;
            textWidth = -1;
        } else if (*p == u'l') {
            ++p;
            if (*p == u'l')
                ++p, bits = 64;
            else
                bits = 32;
            textWidth = 1;
        } else if (*p == u'I') {
            // "I64" and "I32" are the Windows size prefixes. A bare "I" stands for the pointer
            // width, which is 64 bits in a 64-bit build.
            if (p[1] == u'6' && p[2] == u'4')
                p += 3, bits = 64;
            else if (p[1] == u'3' && p[2] == u'2')
                p += 3, bits = 32;
            else
                ++p, bits = int(sizeof(void*) * 8);
        } else if (*p == u'z' || *p == u'j' || *p == u't') {
            ++p, bits = 64;
        } else if (*p == u'L' || *p == u'q') {
            ++p, bits = 64;
        } else if (*p == u'w') {
            ++p, textWidth = 1;
        }
        // The terminator must not be stepped over, so p moves on only after this test.
        const char16_t conv = *p;
        if (!conv) { // incomplete directive at the end: print it as it stands
            out.append(start, p);
            break;
        }
        ++p;
        const bool left = flags.find('-') != std::string::npos;
        switch (conv) {
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            // Only 64 or 32 bits are requested, because shorter arguments are passed as int; "h"
            // and "hh" are applied afterwards by narrowing.
            FormatArg a = src.next(char(conv), bits == 64 ? 64 : 32);
            // h/hh/ll/I64 select the width; otherwise the argument's own width (LONG is 32-bit).
            int useBits = (bits == 8 || bits == 16 || bits == 64) ? bits : a.bits;
            // These kinds are shown in full, so a double 3.7 under "%d" prints 3 and a pointer
            // keeps its upper half.
            if (a.kind == FormatArg::Kind::Double || a.kind == FormatArg::Kind::Pointer) useBits = 64;
            int64_t v = asInt(a);
            std::string directive = "%" + flags;
            if (width > 0) directive += std::to_string(width);
            if (precision >= 0) directive += "." + std::to_string(precision);
            // The value is always handed to snprintf as long long, whatever size the format named;
            // the narrowing to useBits happens before that.
            directive += "ll";
            directive += char(conv);
            if (conv == u'd' || conv == u'i') {
                // Cuts to the chosen width with its sign: 70000 under "%hd" becomes 4464.
                long long sv = useBits == 8    ? (long long)int8_t(v)
                               : useBits == 16 ? (long long)int16_t(v)
                               : useBits == 32 ? (long long)int32_t(v)
                                               : (long long)v;
                if (a.kind == FormatArg::Kind::UInt && useBits == 64) sv = (long long)a.u;
                appendAscii(out, cFormat(directive.c_str(), sv));
            } else {
                // The cut matters for negative values: a 32-bit -1 under "%x" prints ffffffff
                // rather than sixteen digits.
                unsigned long long uv = useBits == 8    ? (unsigned long long)uint8_t(v)
                                        : useBits == 16 ? (unsigned long long)uint16_t(v)
                                        : useBits == 32 ? (unsigned long long)uint32_t(v)
                                                        : (unsigned long long)uint64_t(v);
                appendAscii(out, cFormat(directive.c_str(), uv));
            }
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            // The size prefix plays no part here: the argument is read as a double even under
            // "%Lf".
            double v = asDouble(src.next(char(conv), 64));
            std::string directive = "%" + flags;
            if (width > 0) directive += std::to_string(width);
            if (precision >= 0) directive += "." + std::to_string(precision);
            directive += char(conv);
            appendAscii(out, cFormat(directive.c_str(), v));
            break;
        }
        case u'c':
        case u'C': {
            FormatArg a = src.next(char(conv), 32);
            char16_t ch = static_cast<char16_t>(asInt(a));
            // "%c" is wide unless "h" is given and "%C" narrow unless "l" or "w" is, as in the
            // wide printf family on Windows. A narrow character keeps its low byte alone.
            bool narrow = conv == u'C' ? textWidth != 1 : textWidth == -1;
            if (narrow) ch = static_cast<unsigned char>(ch);
            appendPadded(out, std::u16string_view(&ch, 1), width, left);
            break;
        }
        case u's':
        case u'S': {
            // The same wide and narrow rule as for characters. It decides how a raw pointer is
            // read; typed text arguments are read by their own kind.
            bool narrow = conv == u'S' ? textWidth != 1 : textWidth == -1;
            FormatArg a = src.next(narrow ? 'S' : 's', 64);
            // Precision counts UTF-16 units; the largest size_t stands for no limit.
            size_t limit = precision >= 0 ? size_t(precision) : size_t(-1);
            // Must live as long as text, which may be a view into it.
            std::u16string converted;
            std::u16string_view text;
            // A known length wins over the terminator, so embedded zeros can be printed; otherwise
            // the text is measured up to the limit.
            if (a.kind == FormatArg::Kind::Text16 || (a.kind == FormatArg::Kind::Pointer && !narrow)) {
                const char16_t* s =
                    a.kind == FormatArg::Kind::Text16 ? a.s16 : static_cast<const char16_t*>(a.p);
                if (!s)
                    text = u"(null)";
                else
                    text = std::u16string_view(s, a.len != size_t(-1) ? std::min(a.len, limit)
                                                                      : length16(s, limit));
            } else if (a.kind == FormatArg::Kind::Text8 || a.kind == FormatArg::Kind::Pointer) {
                const char* s = a.kind == FormatArg::Kind::Text8 ? a.s8 : static_cast<const char*>(a.p);
                // Decoded as UTF-8 before the precision is applied, so the precision counts
                // converted units and not bytes.
                converted = s ? fromUtf8(s) : std::u16string(u"(null)");
                text = converted;
            } else if (a.kind == FormatArg::Kind::Double) {
                // A number under "%s" prints its value instead of being followed as a pointer.
                appendAscii(converted, cFormat("%g", a.d));
                text = converted;
            } else {
                appendAscii(converted,
                            a.kind == FormatArg::Kind::UInt ? std::to_string(a.u) : std::to_string(a.i));
                text = converted;
            }
            // Applies to the "(null)" placeholder too: "%.3s" of a null pointer prints "(nu".
            if (text.size() > limit) text = text.substr(0, limit);
            appendPadded(out, text, width, left);
            break;
        }
        case u'p': {
            FormatArg a = src.next('p', 64);
            // Fixed at sixteen upper-case digits with no prefix; width, precision and flags are
            // ignored.
            appendAscii(out, cFormat("%016llX", (unsigned long long)asInt(a)));
            break;
        }
        case u'n':
            // Pulling the argument keeps the ones after it in step.
            src.next('n', 64); // consumed, never written through
            break;
        default: // unknown conversion: print the directive as it stands
            // No value is taken for an unknown conversion, though a "*" in it has already consumed
            // its own.
            out.append(start, p);
            break;
        }
    }
}

} // namespace

// Appends to what out already holds. Here, unlike with a va_list, a missing argument cannot cause
// a read past the end.
void formatAppend(std::u16string& out, const char16_t* format, const FormatArg* args, size_t count) {
    ListSource src(args, count);
    formatImpl(out, format, src);
}

// The caller keeps ownership of args and must call va_end on it.
void formatAppendV(std::u16string& out, const char16_t* format, va_list args) {
    VaSource src(args);
    formatImpl(out, format, src);
}

std::string cstringToUtf8(const CString& text) {
    return toUtf8(text.view());
}
CString cstringFromUtf8(std::string_view utf8) {
    return CString(fromUtf8(utf8));
}

} // namespace vodid

// ---- CString -----------------------------------------------------------------------------------

namespace {

// Lets the methods below treat a null pointer as empty text.
std::u16string_view sv(const char16_t* s) {
    return s ? std::u16string_view(s) : std::u16string_view();
}

// view().compare may return any magnitude; callers get exactly -1, 0 or 1.
int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Ordering uses the lower-case forms, so "_" (0x5F) sorts before the letters. When one text begins
// the other, the shorter comes first.
int compareNoCase(std::u16string_view a, std::u16string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = vodid::toLowerChar(a[i]), y = vodid::toLowerChar(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// An empty set contains nothing, which decides how the span and trim methods treat a null set.
bool inSet(char16_t c, std::u16string_view set) {
    return set.find(c) != std::u16string_view::npos;
}

} // namespace

// Takes length units as they are, embedded zeros included, so text must be readable that far. Null
// text or a length below 1 leaves the string empty.
CString::CString(const char16_t* text, int length) {
    if (text && length > 0) m_str.assign(text, size_t(length));
}

CString::CString(char16_t ch, int repeat) {
    if (repeat > 0) m_str.assign(size_t(repeat), ch);
}

CString::CString(const char* utf8) {
    if (utf8) m_str = vodid::fromUtf8(utf8);
}

CString::CString(const char* utf8, int length) {
    // length counts bytes, so the resulting GetLength can be smaller.
    if (utf8 && length > 0) m_str = vodid::fromUtf8(std::string_view(utf8, size_t(length)));
}

CString& CString::operator=(const char16_t* text) {
    // Goes through SetString for its handling of null and of text inside this string.
    SetString(text);
    return *this;
}
CString& CString::operator=(const std::u16string& text) {
    m_str = text;
    return *this;
}
CString& CString::operator=(std::u16string&& text) noexcept {
    m_str = std::move(text);
    return *this;
}
CString& CString::operator=(char16_t ch) {
    m_str.assign(1, ch);
    return *this;
}
CString& CString::operator=(std::nullptr_t) {
    m_str.clear();
    return *this;
}

CString CString::FromUtf8(std::string_view utf8) {
    return CString(vodid::fromUtf8(utf8));
}

// An index out of range, negative ones included, reads as the zero character; SetAt ignores such
// an index.
char16_t CString::GetAt(int index) const noexcept {
    return index >= 0 && index < GetLength() ? m_str[size_t(index)] : u'\0';
}

void CString::SetAt(int index, char16_t ch) noexcept {
    if (index >= 0 && index < GetLength()) m_str[size_t(index)] = ch;
}

void CString::SetString(const char16_t* text) {
    // The text may point into this string.
    if (!text)
        m_str.clear();
    else
        m_str = std::u16string(text);
}

void CString::SetString(const char16_t* text, int length) {
    if (!text || length <= 0)
        m_str.clear();
    else
        m_str = std::u16string(text, size_t(length));
}

void CString::Append(const char16_t* text) {
    // The temporary keeps the source intact if text points into this string and the append moves
    // its buffer.
    if (text) m_str += std::u16string(text);
}

void CString::Append(const char16_t* text, int length) {
    if (text && length > 0) m_str += std::u16string(text, size_t(length));
}

CString& CString::operator+=(const CString& text) {
    m_str += text.m_str;
    return *this;
}
CString& CString::operator+=(const char16_t* text) {
    Append(text);
    return *this;
}
CString& CString::operator+=(const std::u16string& text) {
    m_str += text;
    return *this;
}
CString& CString::operator+=(char16_t ch) {
    m_str.push_back(ch);
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    // Joins by stored length, so embedded zeros in either string survive.
    return CString(a.m_str + b.m_str);
}
CString operator+(const CString& a, const char16_t* b) {
    CString r(a);
    // A null b adds nothing.
    r.Append(b);
    return r;
}
CString operator+(const char16_t* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, char16_t b) {
    CString r(a);
    r.AppendChar(b);
    return r;
}
CString operator+(char16_t a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

// Plain order by UTF-16 unit, independent of locale: all ASCII capitals come before the small
// letters.
int CString::Compare(const char16_t* other) const noexcept {
    return sign(view().compare(sv(other)));
}

int CString::Compare(const char16_t* other, int length) const noexcept {
    // A null pointer or a length below 1 compares as empty text.
    return sign(view().compare(std::u16string_view(other, other && length > 0 ? size_t(length) : 0)));
}

int CString::CompareNoCase(const char16_t* other) const noexcept {
    return compareNoCase(view(), sv(other));
}

// Letters decide first and case only breaks ties: "apple" sorts before "Apple", and both before
// "Banana".
int CString::Collate(const char16_t* other) const noexcept {
    int r = compareNoCase(view(), sv(other));
    if (r != 0) return r;
    return -Compare(other); // same letters: lower case first
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    // substr stops at the end by itself, so a count beyond the length gives the whole string.
    return CString(m_str.substr(0, size_t(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    // Also keeps the subtraction below from wrapping around.
    if (count >= GetLength()) return *this;
    return CString(m_str.substr(m_str.size() - size_t(count)));
}

CString CString::Mid(int start) const {
    // The full length is more than can remain after start, and the excess is clipped.
    return Mid(start, GetLength());
}

CString CString::Mid(int start, int count) const {
    // A negative start moves to 0 without shortening count: Mid(-2, 3) of "abcd" is "abc".
    if (start < 0) start = 0;
    if (count <= 0 || start >= GetLength()) return CString();
    return CString(m_str.substr(size_t(start), size_t(count)));
}

// The leading run of characters from the set; a null or empty set gives an empty result.
CString CString::SpanIncluding(const char16_t* charSet) const {
    std::u16string_view set = sv(charSet);
    size_t n = 0;
    while (n < m_str.size() && inSet(m_str[n], set))
        ++n;
    return Left(int(n));
}

// The leading run up to the first character from the set; with a null or empty set that is the
// whole string.
CString CString::SpanExcluding(const char16_t* charSet) const {
    std::u16string_view set = sv(charSet);
    size_t n = 0;
    while (n < m_str.size() && !inSet(m_str[n], set))
        ++n;
    return Left(int(n));
}

// start is the caller's cursor: begin at 0 and call until it turns -1. For "a,,b" with "," the
// calls give "a" (start 2), "b" (start 5), then an empty string with -1. Runs of delimiters are
// skipped, so empty tokens are never returned.
CString CString::Tokenize(const char16_t* delimiters, int& start) const {
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    std::u16string_view set = sv(delimiters);
    if (set.empty()) { // no delimiters: the rest is one token
        CString rest = Mid(start);
        // The next call then finds start at the end and reports -1.
        start = GetLength();
        return rest;
    }
    size_t from = size_t(start);
    while (from < m_str.size() && inSet(m_str[from], set))
        ++from;
    if (from >= m_str.size()) {
        start = -1;
        return CString();
    }
    size_t to = from;
    while (to < m_str.size() && !inSet(m_str[to], set))
        ++to;
    // Steps over the delimiter that ended the token; after the last token this lands past the end,
    // where the next call stops.
    start = int(to) + 1;
    return CString(m_str.substr(from, to - from));
}

int CString::Find(char16_t ch, int start) const noexcept {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    size_t r = m_str.find(ch, size_t(start));
    return r == std::u16string::npos ? -1 : int(r);
}

int CString::Find(const char16_t* sub, int start) const noexcept {
    if (start < 0) start = 0;
    // Unlike the search for a character, start may equal the length, where an empty sub still
    // matches: Find(u"", 3) in "abc" is 3.
    if (start > GetLength()) return -1;
    size_t r = m_str.find(sv(sub), size_t(start));
    return r == std::u16string::npos ? -1 : int(r);
}

int CString::ReverseFind(char16_t ch) const noexcept {
    size_t r = m_str.rfind(ch);
    return r == std::u16string::npos ? -1 : int(r);
}

int CString::FindOneOf(const char16_t* charSet) const noexcept {
    std::u16string_view set = sv(charSet);
    // Null and empty sets find nothing.
    if (set.empty()) return -1;
    size_t r = m_str.find_first_of(set);
    return r == std::u16string::npos ? -1 : int(r);
}

// Returns the number of matches, which are counted even if both characters are the same.
int CString::Replace(char16_t oldCh, char16_t newCh) {
    int n = 0;
    for (auto& c : m_str)
        if (c == oldCh) c = newCh, ++n;
    return n;
}

int CString::Replace(const char16_t* oldText, const char16_t* newText) {
    std::u16string from(sv(oldText)), to(sv(newText)); // copies: either may point into this string
    // An empty search text would match at every position without moving on.
    if (from.empty()) return 0;
    std::u16string out;
    int n = 0;
    size_t pos = 0;
    // Searches the old text from left to right and never the inserted text, so replacing "a" by
    // "aa" ends. "aaa" with "aa" to "b" gives "ba" and 1.
    for (size_t hit; (hit = m_str.find(from, pos)) != std::u16string::npos; pos = hit + from.size(), ++n) {
        out.append(m_str, pos, hit - pos);
        out += to;
    }
    if (n == 0) return 0;
    // The tail after the last match.
    out.append(m_str, pos, std::u16string::npos);
    m_str = std::move(out);
    return n;
}

// std::remove shifts the kept characters forward, and erase drops the leftover end. Returns how
// many were removed.
int CString::Remove(char16_t ch) {
    size_t before = m_str.size();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return int(before - m_str.size());
}

int CString::Insert(int index, char16_t ch) {
    // insert throws for a position past the end, so the index goes through clampIndex first.
    m_str.insert(size_t(clampIndex(index)), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char16_t* text) {
    // Copied because text may point into this string.
    std::u16string copy(sv(text));
    m_str.insert(size_t(clampIndex(index)), copy);
    return GetLength();
}

// Returns the new length even when nothing was deleted. A count past the end is clipped by erase.
int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    if (count > 0 && index < GetLength()) m_str.erase(size_t(index), size_t(count));
    return GetLength();
}

// Works in place, one unit for one unit, so the length and any index into the text stay valid.
CString& CString::MakeUpper() {
    for (auto& c : m_str)
        c = vodid::toUpperChar(c);
    return *this;
}

CString& CString::MakeLower() {
    for (auto& c : m_str)
        c = vodid::toLowerChar(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

CString& CString::Trim() {
    // The right end goes first, so the erase at the front has fewer characters to move.
    return TrimRight(), TrimLeft();
}
CString& CString::Trim(char16_t ch) {
    return TrimRight(ch), TrimLeft(ch);
}
CString& CString::Trim(const char16_t* charSet) {
    return TrimRight(charSet), TrimLeft(charSet);
}

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < m_str.size() && vodid::isSpaceChar(m_str[n]))
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(char16_t ch) {
    size_t n = 0;
    while (n < m_str.size() && m_str[n] == ch)
        ++n;
    m_str.erase(0, n);
    return *this;
}

// Strips the characters of the set in any order, not the set as a prefix; a null or empty set
// strips nothing.
CString& CString::TrimLeft(const char16_t* charSet) {
    std::u16string set(sv(charSet));
    size_t n = 0;
    while (n < m_str.size() && inSet(m_str[n], set))
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && vodid::isSpaceChar(m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(char16_t ch) {
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch)
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(const char16_t* charSet) {
    std::u16string set(sv(charSet));
    size_t n = m_str.size();
    while (n > 0 && inSet(m_str[n - 1], set))
        --n;
    m_str.resize(n);
    return *this;
}

// The result is built apart and moved in at the end, so fmt and the arguments may point into the
// current text.
void CString::FormatV(const char16_t* fmt, va_list args) {
    std::u16string out;
    vodid::formatAppendV(out, fmt, args);
    m_str = std::move(out);
}

void CString::AppendFormatV(const char16_t* fmt, va_list args) {
    std::u16string out;
    vodid::formatAppendV(out, fmt, args); // fmt or an argument may point into this string
    m_str += out;
}

// Grows the string with zeros when needed and never shrinks it. The caller may write up to the
// current length and should then call ReleaseBuffer to set the real one. The pointer lapses once
// another call changes the string.
char16_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_str.resize(size_t(minLength));
    return m_str.data();
}

// Sets the length exactly, cutting or filling with zeros, so no search for a terminator is needed
// afterwards.
char16_t* CString::GetBufferSetLength(int length) {
    m_str.resize(length > 0 ? size_t(length) : 0);
    return m_str.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means that the buffer holds zero-terminated text: cut at the first zero,
    // or keep everything if there is none.
    if (newLength < 0) {
        size_t z = m_str.find(u'\0');
        if (z != std::u16string::npos) m_str.resize(z);
    } else if (size_t(newLength) <= m_str.size()) {
        m_str.resize(size_t(newLength));
    }
}

// Shortens only; a negative or larger length changes nothing.
void CString::Truncate(int length) {
    if (length >= 0 && length < GetLength()) m_str.resize(size_t(length));
}

// The caller owns the result and frees it with SysFreeString. An empty string gives an empty BSTR,
// not a null one; null means that the allocation failed.
BSTR CString::AllocSysString() const {
    return SysAllocStringLen(m_str.data(), UINT(m_str.size()));
}

// target must hold null or a live BSTR, because the old value is freed once the new one exists. If
// the allocation fails, the old value stays in place and is what comes back.
BSTR CString::SetSysString(BSTR* target) const {
    SysReAllocStringLen(target, m_str.data(), UINT(m_str.size()));
    return target ? *target : nullptr;
}
