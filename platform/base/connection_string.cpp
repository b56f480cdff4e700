/*
 * Reads and writes "key=value;" text and blanks out the passwords in it. parseConnectionString
 * turns text into an ordered list of attributes plus the first error; the lookups search such a
 * list, or parse the text afresh on each call. composeConnectionString goes the other way and
 * picks braces so that the parser reads the same value back. Redaction does not use the parser: it
 * scans raw text of either character width for password keys, so it also works on messages that
 * merely contain a connection string.
 */
#include "platform/base/connection_string.h"

#include "platform/base/cstring.h"
#include "platform/base/text_convert.h"

namespace vodid {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Characters the ODBC rules keep out of keys.
bool isKeyBreaker(char16_t c) {
    // The range test covers tabs and line breaks inside a key as well; a space inside a key is
    // allowed.
    return c < 0x20 || std::u16string_view(u"[]{}(),;?*=!@\"'").find(c) != std::u16string_view::npos;
}

// The result is a view into the caller's text and must not outlive it.
std::u16string_view trimmed(std::u16string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Positions in messages count from 1, so index 0 reads "character 1".
std::u16string at(size_t pos) {
    return u"character " + fromUtf8(std::to_string(pos + 1));
}

} // namespace

ParsedConnectionString parseConnectionString(std::u16string_view s) {
    ParsedConnectionString out;
    // Keeps the first error and drops later ones; parsing goes on with the following parts.
    auto fail = [&](std::u16string why) {
        if (out.error.empty()) out.error = std::move(why);
    };
    size_t i = 0;
    while (i < s.size()) {
        size_t semi = s.find(u';', i);
        size_t eq = s.find(u'=', i);
        // A ";" ahead of the next "=" means that "=" belongs to a later part: in "a;b=1" the part
        // "a" ends at index 1 and is judged alone.
        if (eq == std::u16string_view::npos || (semi != std::u16string_view::npos && semi < eq)) {
            // A part without "=": empty ones are allowed, anything else is not a pair.
            size_t end = semi == std::u16string_view::npos ? s.size() : semi;
            if (!trimmed(s.substr(i, end - i)).empty()) fail(u"the part at " + at(i) + u" has no \"=\"");
            i = end + 1;
            continue;
        }
        ConnectionAttribute a;
        a.key = trimmed(s.substr(i, eq - i));
        // A bad or empty key sets the error, but the attribute is still stored at the end of the
        // loop.
        if (a.key.empty()) fail(u"the part at " + at(i) + u" has no key");
        for (char16_t c : a.key)
            if (isKeyBreaker(c)) {
                fail(u"the key at " + at(i) + u" holds a character that keys cannot hold");
                break;
            }
        size_t j = eq + 1;
        while (j < s.size() && isBlank(s[j]))
            ++j;
        // The end of a braced value is found by walking, not from semi, which may lie inside the
        // braces: "{a;b}}c}" gives "a;b}c".
        if (j < s.size() && s[j] == u'{') {
            ++j;
            bool closed = false;
            while (j < s.size()) {
                if (s[j] == u'}') {
                    if (j + 1 < s.size() && s[j + 1] == u'}') {
                        a.value += u'}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    closed = true;
                    break;
                }
                a.value += s[j++];
            }
            // Without a closing brace the value has taken the rest of the text, and j stands at
            // its end.
            if (!closed) fail(u"the braced value of \"" + a.key + u"\" is not closed");
            while (j < s.size() && isBlank(s[j]))
                ++j;
            if (j < s.size() && s[j] != u';') {
                fail(u"text follows the braced value of \"" + a.key + u"\"");
                // Skip the stray text so that parsing resumes at the next part.
                size_t next = s.find(u';', j);
                j = next == std::u16string_view::npos ? s.size() : next;
            }
            i = j + 1;
        } else {
            // j cannot have passed semi, since ";" is not a blank, so the length below is never
            // negative.
            size_t end = semi == std::u16string_view::npos ? s.size() : semi;
            a.value = trimmed(s.substr(j, end - j));
            i = end + 1;
        }
        // A tab inside the value counts as a control character too; outer tabs of a plain value
        // are already trimmed.
        for (char16_t c : a.value)
            if (c < 0x20) {
                fail(u"the value of \"" + a.key + u"\" holds a control character");
                break;
            }
        out.attributes.push_back(std::move(a));
    }
    return out;
}

// Compares unit by unit, which works because the case mapping never changes the length.
bool sameConnectionKey(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && toUpperChar(a[i]) != toUpperChar(b[i])) return false;
    return true;
}

// The pointer leads into the vector and lapses when the vector is changed or destroyed.
const ConnectionAttribute* findConnectionAttribute(const std::vector<ConnectionAttribute>& attributes,
                                                   std::u16string_view key) {
    for (const ConnectionAttribute& a : attributes)
        if (sameConnectionKey(a.key, key)) return &a;
    return nullptr;
}

ConnectionAttribute* findConnectionAttribute(std::vector<ConnectionAttribute>& attributes,
                                             std::u16string_view key) {
    for (ConnectionAttribute& a : attributes)
        if (sameConnectionKey(a.key, key)) return &a;
    return nullptr;
}

// The value can be moved out because the parsed list is local to this call.
std::u16string connectionAttribute(std::u16string_view connectionString, std::u16string_view key) {
    std::vector<ConnectionAttribute> attributes = parseConnectionString(connectionString).attributes;
    ConnectionAttribute* a = findConnectionAttribute(attributes, key);
    return a ? std::move(a->value) : std::u16string();
}

bool hasConnectionAttribute(std::u16string_view connectionString, std::u16string_view key) {
    // The temporary list lives to the end of this expression, long enough for the null test.
    return findConnectionAttribute(parseConnectionString(connectionString).attributes, key) != nullptr;
}

// "DSN=x" with key "UID" and value "a" becomes "DSN=x;UID=a;"; the separator is added only when
// the text does not already end in one.
void appendConnectionAttribute(std::u16string& connectionString, std::u16string_view key,
                               std::u16string_view value) {
    if (!connectionString.empty() && connectionString.back() != u';') connectionString += u';';
    connectionString += composeConnectionString({{std::u16string(key), std::u16string(value)}});
}

std::u16string composeConnectionString(const std::vector<ConnectionAttribute>& attributes) {
    std::u16string out;
    for (const ConnectionAttribute& a : attributes) {
        out += a.key;
        out += u'=';
        const std::u16string_view v = a.value;
        // These are the values the parser would otherwise cut at ";", trim, or take for a braced
        // one. A "}" alone needs no braces, as a plain value is read literally.
        const bool braces = v.find(u';') != std::u16string_view::npos ||
                            (!v.empty() && (v.front() == u'{' || isBlank(v.front()) || isBlank(v.back())));
        if (!braces) {
            out += v;
        } else {
            out += u'{';
            for (char16_t c : v) {
                out += c;
                // Doubled only inside braces: "a;b}" is written "{a;b}}}".
                if (c == u'}') out += u'}';
            }
            out += u'}';
        }
        out += u';';
    }
    return out;
}

namespace {

// Maps ASCII letters only, so bytes of multi-byte UTF-8 characters pass through unchanged.
template <typename Char> Char lower(Char c) {
    return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

// Whether the word (lower-case ASCII) ends at text[end) ignoring case.
template <typename Char>
bool endsWithWord(std::basic_string_view<Char> text, size_t end, std::string_view word) {
    if (end < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (lower(text[end - word.size() + k]) != Char(word[k])) return false;
    return true;
}

// The end of the value that starts at text[i] (after the blanks behind "=").
template <typename Char> size_t valueEnd(std::basic_string_view<Char> text, size_t i) {
    const size_t n = text.size();
    if (i >= n) return i;
    const Char open = text[i];
    if (open == Char('{')) {
        // Returns the index after the closing brace: 6 for "{a}}b};x" from 0. An unclosed brace
        // runs to the end of the text.
        for (size_t j = i + 1; j < n; ++j) {
            if (text[j] != Char('}')) continue;
            if (j + 1 < n && text[j + 1] == Char('}')) {
                ++j;
                continue;
            }
            return j + 1;
        }
        return n;
    }
    // Inside quotes both a backslash pair and a doubled quote are stepped over, so neither ends
    // the value early.
    if (open == Char('"') || open == Char('\'')) {
        for (size_t j = i + 1; j < n; ++j) {
            if (text[j] == Char('\\')) {
                ++j;
                continue;
            }
            if (text[j] == open) {
                if (j + 1 < n && text[j + 1] == open) {
                    ++j;
                    continue;
                }
                return j + 1;
            }
        }
        return n;
    }
    size_t j = i;
    while (j < n && text[j] != Char(';') && text[j] != Char('\n') && text[j] != Char('\r'))
        ++j;
    return j;
}

// Copies the text in pieces: copied marks where the part not yet written begins, and each hit
// writes the text before the value and then the stars.
template <typename Char> std::basic_string<Char> redact(std::basic_string_view<Char> text) {
    std::basic_string<Char> out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != Char('=')) continue;
        size_t k = i;
        // Step back over blanks so that "PWD =x" is matched as well.
        while (k > 0 && (text[k - 1] == Char(' ') || text[k - 1] == Char('\t')))
            --k;
        if (!endsWithWord(text, k, "pwd") && !endsWithWord(text, k, "password")) continue;
        size_t v = i + 1;
        while (v < text.size() && (text[v] == Char(' ') || text[v] == Char('\t')))
            ++v;
        const size_t end = valueEnd(text, v);
        out.append(text.substr(copied, v - copied));
        for (char c : std::string_view("***"))
            out += Char(c);
        copied = end;
        // The loop's own ++i then continues right at end, so an "=" within the hidden value is not
        // examined. In "PWD={x;y};A=1" the value spans 4 to 9 and the result is "PWD=***;A=1".
        i = end == 0 ? 0 : end - 1;
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace

std::u16string redactConnectionString(std::u16string_view text) {
    return redact(text);
}

std::string redactConnectionString(std::string_view text) {
    return redact(text);
}

} // namespace vodid
