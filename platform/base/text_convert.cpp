/*
 * Converts between UTF-8 and UTF-16 one code point at a time: each direction decodes from one form
 * and hands the code point to the append function of the other. Malformed input does not stop a
 * conversion; U+FFFD takes its place.
 */
#include "platform/base/text_convert.h"

namespace vodid {

// The lead byte carries the top bits and each further byte six more: U+20AC becomes E2 82 AC. c is
// not checked, so a surrogate would be written as three bytes.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        // Leaves 20 bits, ten for each half of the pair: U+1F600 becomes F600, then D83D DE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

bool decodeUtf8(std::string_view s, size_t& pos, char32_t& codePoint) {
    if (pos >= s.size()) return false;
    auto b = static_cast<unsigned char>(s[pos]);
    // The number of continuation bytes; 4 marks a byte that cannot start a sequence.
    size_t extra = b < 0x80             ? 0
                   : (b & 0xE0) == 0xC0 ? 1
                   : (b & 0xF0) == 0xE0 ? 2
                   : (b & 0xF8) == 0xF0 ? 3
                                        : 4;
    if (extra == 4 || pos + extra >= s.size()) return false;
    // The shift fits the mask to the lead byte: for two continuation bytes it is 0x0F, so E2
    // yields 2.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        auto cb = static_cast<unsigned char>(s[pos + k]);
        if ((cb & 0xC0) != 0x80) return false;
        c = (c << 6) | (cb & 0x3F);
    }
    // Only the shortest form of a code point is UTF-8: an overlong form (C0 80 for NUL, C1 9C for a
    // backslash) would let a reader see a character that a check on the bytes did not. Encoded
    // surrogates and values above U+10FFFF are no code points at all.
    static constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kShortest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    pos += extra + 1;
    codePoint = c;
    return true;
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // lone surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string fromUtf8(std::string_view s) {
    std::u16string out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char32_t c;
        if (decodeUtf8(s, i, c)) {
            appendUtf16(out, c);
        } else {
            out += u'\uFFFD';
            // Skips just one byte, so a valid character right after a bad byte is still decoded.
            ++i;
        }
    }
    return out;
}

} // namespace vodid
