/*
 * Turns a tree of registry keys into line-based text and back. After a header line, writeKey goes
 * through the tree depth first, giving each key one line with its time and full path, followed by
 * its values. parseHive reads the lines in order and gives each value to the key line last seen.
 * Data that does not fit a readable form is written as hex, so its bytes survive the round trip.
 * The writing and reading halves mirror each other and must be changed together.
 */
#include "platform/registry/hive_format.h"

#include <charconv>
#include <cstdio>

#include "platform/base/text_convert.h"

namespace vodid::registry {

namespace {

// The first line must equal this exactly, so changing it makes files already written unreadable.
constexpr std::string_view kHeader = "vodid-registry 1";

// Writes a UTF-16 string as quoted UTF-8. Line breaks must be escaped, because the reader splits
// the text at '\n' before it looks at quotes.
void appendQuoted(std::string& out, std::u16string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            appendUtf8(out, 0x10000 + ((c - 0xD800u) << 10) + (s[i + 1] - 0xDC00u));
            ++i;
            continue;
        }
        switch (c) {
        case u'\\':
            out += "\\\\";
            continue;
        case u'"':
            out += "\\\"";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        } else {
            appendUtf8(out, c);
        }
    }
    out += '"';
}

void appendHex(std::string& out, const std::vector<BYTE>& data) {
    static const char digits[] = "0123456789abcdef";
    for (BYTE b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

// Reads units low byte first. An odd last byte would be dropped, so callers refuse odd sizes
// beforehand.
std::u16string unitsOf(const std::vector<BYTE>& data) {
    std::u16string s(data.size() / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return s;
}

// The inverse of unitsOf; it adds no terminator of its own.
std::vector<BYTE> bytesOf(std::u16string_view s) {
    std::vector<BYTE> out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    return out;
}

// A string value is written readably when its data is exactly the text plus one terminator.
bool plainString(const std::vector<BYTE>& data, std::u16string& text) {
    if (data.size() < 2 || data.size() % 2) return false;
    auto units = unitsOf(data);
    if (units.back() != 0) return false;
    units.pop_back();
    // A null inside the text would be lost in the readable form if the reader took it as the end,
    // so such data goes out as hex.
    if (units.find(u'\0') != std::u16string::npos) return false;
    text = std::move(units);
    return true;
}

// Multi-strings: non-empty strings, each terminated, then one more terminator.
bool plainMulti(const std::vector<BYTE>& data, std::vector<std::u16string>& items) {
    if (data.size() < 2 || data.size() % 2) return false;
    auto units = unitsOf(data);
    if (units.back() != 0) return false;
    units.pop_back();
    size_t pos = 0;
    // After the final terminator is removed, "a" and "b" stand as a, 0, b, 0, and each round takes
    // one string with its null. A lone terminator leaves nothing to loop over and is a valid empty
    // list.
    while (pos < units.size()) {
        size_t end = units.find(u'\0', pos);
        // An unterminated string, or an empty one in the middle, cannot be rebuilt byte for byte
        // from the quoted items.
        if (end == std::u16string::npos || end == pos) return false;
        items.emplace_back(units.substr(pos, end - pos));
        pos = end + 1;
    }
    return true;
}

void writeValue(std::string& out, const RegValue& v) {
    out += "val ";
    appendQuoted(out, v.name);
    std::u16string text;
    std::vector<std::u16string> items;
    // Each readable form is used only when the data fits its type. A REG_SZ without terminator, or
    // a REG_DWORD that is not four bytes long, falls through to the hex form that carries the type
    // number.
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && plainString(v.data, text)) {
        out += v.type == REG_SZ ? " sz " : " expand_sz ";
        appendQuoted(out, text);
    } else if (v.type == REG_MULTI_SZ && plainMulti(v.data, items)) {
        out += " multi_sz";
        for (const auto& item : items) {
            out += ' ';
            appendQuoted(out, item);
        }
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t n;
        // memcpy avoids reading a number through a byte pointer that may not be aligned. The
        // reader copies it back the same way.
        std::memcpy(&n, v.data.data(), 4);
        out += " dword " + std::to_string(n);
    } else if (v.type == REG_QWORD && v.data.size() == 8) {
        uint64_t n;
        std::memcpy(&n, v.data.data(), 8);
        out += " qword " + std::to_string(n);
    } else if (v.type == REG_BINARY) {
        out += " binary ";
        appendHex(out, v.data);
    } else {
        out += " hex(" + std::to_string(v.type) + ") ";
        appendHex(out, v.data);
    }
    out += '\n';
}

// The root has no path parts and so writes only "key" and its time. A key two levels down looks
// like: key 5 "Software" "App".
void writeKey(std::string& out, const KeyNode& node, std::vector<const std::u16string*>& path) {
    out += "key " + std::to_string(node.lastWrite);
    for (const auto* part : path) {
        out += ' ';
        appendQuoted(out, *part);
    }
    out += '\n';
    for (const auto& v : node.values)
        writeValue(out, v);
    for (const auto& [folded, sub] : node.subkeys) {
        // path holds pointers to names in the tree, which must not change during the walk. Each
        // push is matched by a pop, so siblings start from the same parent path.
        path.push_back(&sub->name);
        writeKey(out, *sub, path);
        path.pop_back();
    }
}

// ---- reading ----------------------------------------------------------------

class LineReader {
public:
    // Keeps a view, so the line must outlive the reader.
    explicit LineReader(std::string_view line) : s_(line) {}

    void skipSpace() {
        while (pos_ < s_.size() && s_[pos_] == ' ')
            ++pos_;
    }
    bool atEnd() {
        skipSpace();
        return pos_ >= s_.size();
    }
    bool peekQuote() {
        skipSpace();
        return pos_ < s_.size() && s_[pos_] == '"';
    }
    // Returns an empty view at the end of the line, which the number parser then rejects.
    std::string_view word() {
        skipSpace();
        size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != ' ')
            ++pos_;
        return s_.substr(start, pos_ - start);
    }
    // Reads one quoted string and undoes the escapes of appendQuoted. Returns false for an unknown
    // escape, bad UTF-8 or a missing closing quote; out may then hold part of the text.
    bool quoted(std::u16string& out) {
        out.clear();
        if (!peekQuote()) return false;
        ++pos_;
        while (pos_ < s_.size()) {
            auto b = static_cast<unsigned char>(s_[pos_]);
            if (b == '"') {
                ++pos_;
                return true;
            }
            if (b == '\\') {
                if (++pos_ >= s_.size()) return false;
                char e = s_[pos_++];
                switch (e) {
                case '\\':
                    out += u'\\';
                    break;
                case '"':
                    out += u'"';
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'u': {
                    if (pos_ + 4 > s_.size()) return false;
                    unsigned v = 0;
                    auto r = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, v, 16);
                    if (r.ptr != s_.data() + pos_ + 4) return false;
                    out += static_cast<char16_t>(v);
                    pos_ += 4;
                    break;
                }
                default:
                    return false;
                }
                continue;
            }
            if (b < 0x80) {
                out += static_cast<char16_t>(b);
                ++pos_;
                continue;
            }
            char32_t c;
            // The loop relies on decodeUtf8 to move pos_ past the sequence it has read.
            if (!decodeUtf8(s_, pos_, c)) return false;
            appendUtf16(out, c);
        }
        return false;
    }

private:
    std::string_view s_;
    size_t pos_ = 0;
};

// The whole word must be a decimal number that fits T: 4294967296 fails for a 32-bit type instead
// of wrapping.
template <class T> bool parseNumber(std::string_view w, T& out) {
    auto r = std::from_chars(w.data(), w.data() + w.size(), out, 10);
    return r.ec == std::errc() && r.ptr == w.data() + w.size() && !w.empty();
}

// Two digits make one byte, so an odd length is refused. Bytes are appended, so out should start
// empty.
bool parseHex(std::string_view w, std::vector<BYTE>& out) {
    if (w.size() % 2) return false;
    for (size_t i = 0; i < w.size(); i += 2) {
        unsigned v = 0;
        auto r = std::from_chars(w.data() + i, w.data() + i + 2, v, 16);
        if (r.ptr != w.data() + i + 2) return false;
        out.push_back(static_cast<BYTE>(v));
    }
    return true;
}

bool parseValue(LineReader& r, RegValue& v) {
    if (!r.quoted(v.name)) return false;
    auto kind = r.word();
    std::u16string text;
    if (kind == "sz" || kind == "expand_sz") {
        v.type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
        if (!r.quoted(text)) return false;
        // Restores the terminator that the writer left out.
        text += u'\0';
        v.data = bytesOf(text);
    } else if (kind == "multi_sz") {
        v.type = REG_MULTI_SZ;
        std::u16string all;
        while (r.peekQuote()) {
            // An empty item would put two nulls in a row, which marks the end of the list.
            if (!r.quoted(text) || text.empty()) return false;
            all += text;
            all += u'\0';
        }
        // The closing terminator; with no items it is the only unit, the form the writer accepts
        // as an empty list.
        all += u'\0';
        v.data = bytesOf(all);
    } else if (kind == "dword") {
        uint32_t n;
        if (!parseNumber(r.word(), n)) return false;
        v.type = REG_DWORD;
        v.data.resize(4);
        std::memcpy(v.data.data(), &n, 4);
    } else if (kind == "qword") {
        uint64_t n;
        if (!parseNumber(r.word(), n)) return false;
        v.type = REG_QWORD;
        v.data.resize(8);
        std::memcpy(v.data.data(), &n, 8);
    } else if (kind == "binary") {
        v.type = REG_BINARY;
        // Empty data leaves no word after the kind and gives an empty byte list.
        if (!parseHex(r.atEnd() ? std::string_view() : r.word(), v.data)) return false;
    } else if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')') {
        // For "hex(11)", seven characters long, this takes 7 - 5 = 2 characters from position 4,
        // giving 11.
        if (!parseNumber(kind.substr(4, kind.size() - 5), v.type)) return false;
        if (!parseHex(r.atEnd() ? std::string_view() : r.word(), v.data)) return false;
    } else {
        return false;
    }
    // Anything left after the data makes the line invalid.
    return r.atEnd();
}

} // namespace

// The root's own name is not written; paths in the text start with its children.
std::string serializeHive(const KeyNode& root) {
    std::string out(kHeader);
    out += '\n';
    std::vector<const std::u16string*> path;
    writeKey(out, root, path);
    return out;
}

// Replaces whatever root held. On any error the tree is emptied again, so the caller never sees
// half a hive, and error, if given, names the line.
bool parseHive(std::string_view text, KeyNode& root, std::string* error) {
    root = KeyNode();
    auto fail = [&](size_t lineNo, const char* why) {
        root = KeyNode();
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    size_t lineNo = 0;
    KeyNode* current = nullptr;
    std::vector<std::pair<KeyNode*, uint64_t>> times; // applied last: adding children touches parents
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // Every line has to end in a newline, so text cut off in the middle of a line is refused
        // instead of being read as a shorter value.
        if (end == std::string_view::npos) return fail(lineNo + 1, "truncated (no final newline)");
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (lineNo == 1) {
            if (line != kHeader) return fail(lineNo, "not a registry hive");
            continue;
        }
        // Blank lines and lines starting with '#' are skipped but still counted, which keeps the
        // line numbers in messages right.
        if (line.empty() || line[0] == '#') continue;
        LineReader r(line);
        auto tag = r.word();
        if (tag == "key") {
            uint64_t t;
            if (!parseNumber(r.word(), t)) return fail(lineNo, "bad time");
            KeyNode* node = &root;
            std::u16string part;
            while (!r.atEnd()) {
                if (!r.quoted(part) || part.empty()) return fail(lineNo, "bad key name");
                // Goes down from the root one name at a time; a key line without names means the
                // root itself.
                node = &node->ensureChild(part);
            }
            times.emplace_back(node, t);
            current = node;
        } else if (tag == "val") {
            RegValue v;
            // A value before the first key line has no owner and is refused.
            if (!current || !parseValue(r, v)) return fail(lineNo, "bad value");
            if (current->value(v.name)) return fail(lineNo, "duplicate value");
            current->values.push_back(std::move(v));
        } else {
            return fail(lineNo, "unknown line");
        }
    }
    // Empty text never enters the loop, so the missing header has to be caught here.
    if (lineNo == 0) return fail(1, "empty file");
    for (auto [node, t] : times)
        node->lastWrite = t;
    return true;
}

} // namespace vodid::registry
