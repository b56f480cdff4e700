/*
 * Reads and edits INI files through the Windows profile calls. Every call loads the whole file
 * afresh into an IniDoc, a list of text lines, and searches those lines with findSection and
 * keyLine; nothing is cached between calls. The writing calls check their arguments first, then
 * hold g_writeMutex while they load, change the lines and save, which replaces the file by
 * renaming a finished temporary over it. Lines that an edit does not touch keep their text, so
 * comments and layout survive. Section and key names compare without case.
 */
#include "platform/base/ini_file.h"
#include "platform/base/cstring.h"
#include "platform/base/last_error.h"
#include "platform/base/text_convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using std::u16string;
using std::u16string_view;

// Writers in this process take turns; the rename keeps readers safe across processes.
std::mutex g_writeMutex;

// Lines are held without their terminators. The two flags record how the file looked when loaded,
// so that save can put the same line ending and byte order mark back.
struct IniDoc {
    std::vector<u16string> lines;
    bool crlf = false;
    bool bom = false;
};

// The result is a view into the argument's characters and must not outlive them. Text of blanks
// only gives an empty view.
u16string_view trim(u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && vodid::isSpaceChar(s[b]))
        ++b;
    while (e > b && vodid::isSpaceChar(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Compares character by character after lowering each one, so texts of different length are never
// equal.
bool equalNoCase(u16string_view a, u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (vodid::toLowerChar(a[i]) != vodid::toLowerChar(b[i])) return false;
    return true;
}

// The file's path; a symbolic link is followed, so that a rewrite replaces its target, not the link.
std::string pathOf(LPCWSTR fileName) {
    std::string path = vodid::toUtf8(u16string_view(fileName));
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    return path;
}

// The byte order marks are tested first because they settle the encoding; only unmarked text needs
// the trial conversion further down.
u16string decode(const std::string& bytes, IniDoc& doc) {
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        doc.bom = true;
        return vodid::fromUtf8(std::string_view(bytes).substr(3));
    }
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        u16string out;
        // Low byte first: 0x41 0x00 gives u'A'. An odd byte at the end has no partner and is
        // dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            out.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        return out;
    }
    u16string text = vodid::fromUtf8(bytes);
    // Converting back and comparing shows whether the bytes survived the conversion; a difference
    // means that something in them was not valid UTF-8.
    if (vodid::toUtf8(text) == bytes) return text;
    // Not UTF-8: an old single-byte file. Read it as Latin-1 so a rewrite keeps its characters.
    u16string latin;
    latin.reserve(bytes.size());
    // Going through unsigned char matters where char is signed: byte 0xE9 must become U+00E9, not
    // the sign-extended 0xFFE9.
    for (char c : bytes)
        latin.push_back(static_cast<unsigned char>(c));
    return latin;
}

// The file's lines, or nothing when it does not exist or cannot be read; *unreadable tells the two apart
// (a writer must not replace a file it could not read).
std::optional<IniDoc> load(LPCWSTR fileName, bool* unreadable = nullptr) {
    // Cleared before the first return, so that the caller reads a defined value on every path.
    if (unreadable) *unreadable = false;
    if (!fileName || !*fileName) return std::nullopt;
    const std::string path = pathOf(fileName);
    // Not blocking on the open: a pipe under the file's name would wait for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // These two errors mean that there is no such file, which a writer may then create. Any
        // other, such as a denied permission, means that something is there that must not be
        // overwritten.
        if (unreadable) *unreadable = errno != ENOENT && errno != ENOTDIR;
        return std::nullopt;
    }
    // Only a regular file is a profile: a pipe or a device (a link to /dev/zero) would block or never
    // end. It counts as unreadable, so no writer replaces it.
    struct stat st {};
    // The check uses the open descriptor rather than the path, so it describes the very file that
    // is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (unreadable) *unreadable = true;
        return std::nullopt;
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal can interrupt the read before any data arrives; that is not an error, so it is
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            if (unreadable) *unreadable = true;
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(chunk, size_t(n));
    }
    ::close(fd);
    IniDoc doc;
    u16string text = decode(bytes, doc);
    size_t pos = 0;
    // A final newline ends the last line and does not start an empty one: "a\n" and "a" both give
    // one line. Otherwise each load and save would add a blank line.
    while (pos < text.size()) {
        size_t nl = text.find(u'\n', pos);
        size_t end = nl == u16string::npos ? text.size() : nl;
        size_t lineEnd = end;
        if (lineEnd > pos && text[lineEnd - 1] == u'\r') {
            --lineEnd;
            // The list is still empty only while the first line is handled, so that line alone
            // decides the ending that save uses for the whole file.
            if (doc.lines.empty()) doc.crlf = true;
        }
        doc.lines.emplace_back(text, pos, lineEnd - pos);
        pos = nl == u16string::npos ? text.size() : nl + 1;
    }
    return doc;
}

// The umask, read without changing it (umask() itself would race with other threads).
mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The value is octal text: "0022" gives 18, which is 022. The same mask is assumed when no
    // such line is found.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// Writes the whole document as UTF-8 with a terminator after every line, including the last.
// Callers hold g_writeMutex from their load up to this call. On failure the old file stays in
// place and the last error is set.
bool save(LPCWSTR fileName, const IniDoc& doc) {
    u16string text;
    for (const auto& line : doc.lines) {
        text += line;
        text += doc.crlf ? u"\r\n" : u"\n";
    }
    std::string bytes = (doc.bom ? "\xEF\xBB\xBF" : "") + vodid::toUtf8(text);

    const std::string path = pathOf(fileName);
    // The temporary file sits beside the target because rename cannot move a file across file
    // systems.
    std::string tmpl = path + ".XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND), false;
    struct stat st {};
    // mkostemp creates the file for its owner only, so the mode is set by hand: that of the file
    // being replaced, or for a new file the usual default, such as 0644 under a umask of 022.
    if (::stat(path.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, 0666 & ~processUmask());
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        // A write may take only part of the data, so the loop goes on from the count already
        // written.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying without progress could loop for ever.
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // The data is flushed before the rename, so that after a crash the name does not point to a
    // file whose contents never reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even after an earlier failure; the
    // other order would leak the descriptor.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        SetLastError(ERROR_ACCESS_DENIED);
    }
    return ok;
}

// "[name]" -> name.
bool sectionHeader(u16string_view line, u16string_view& name) {
    line = trim(line);
    if (line.empty() || line[0] != u'[') return false;
    size_t close = line.find(u']');
    // The name ends at the first bracket and text after it is ignored: "[ net ] x" gives "net".
    // Without a closing bracket, the rest of the line is the name.
    name = trim(line.substr(1, close == u16string_view::npos ? u16string_view::npos : close - 1));
    return true;
}

// Blank lines count as comments too, so callers need a single test to skip both.
bool isComment(u16string_view line) {
    line = trim(line);
    return line.empty() || line[0] == u';';
}

// "key = value" -> key, raw value (trimmed).
bool keyLine(u16string_view line, u16string_view& key, u16string_view& value) {
    if (isComment(line)) return false;
    // The first equals sign splits the line, so "a=b=c" has the key "a" and the value "b=c". The
    // value keeps its quotes; reading a single value removes them later through unquote.
    size_t eq = line.find(u'=');
    if (eq == u16string_view::npos) return false;
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return !key.empty();
}

// Removes one matching pair only. A lone quote or a mixed pair stays as it is, and two quotes with
// nothing between them give an empty text.
u16string unquote(u16string_view v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return u16string(v);
}

// [begin, end) of the first section called name: begin is the header line.
bool findSection(const IniDoc& doc, u16string_view name, size_t& begin, size_t& end) {
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        u16string_view s;
        if (sectionHeader(doc.lines[i], s) && equalNoCase(s, name)) {
            begin = i;
            for (end = i + 1; end < doc.lines.size(); ++end)
                if (sectionHeader(doc.lines[end], s)) break;
            return true;
        }
    }
    return false;
}

// Uses the same per-character lowering as equalNoCase, so a lookup in a set of folded names agrees
// with a direct comparison.
u16string folded(u16string_view s) {
    u16string out(s);
    for (auto& c : out)
        c = vodid::toLowerChar(c);
    return out;
}

std::vector<u16string> sectionNames(const IniDoc& doc) {
    std::vector<u16string> names;
    std::unordered_set<u16string> seen; // lower-case forms, so a file of many sections stays linear
    for (const auto& line : doc.lines) {
        u16string_view s;
        if (!sectionHeader(line, s)) continue;
        // A repeated name is listed once, at the place and in the spelling of its first
        // occurrence.
        if (seen.insert(folded(s)).second) names.emplace_back(s);
    }
    return names;
}

// Cuts the text to fit and always terminates it. The result excludes the terminator: "hello" with
// size 4 stores "hel" and returns 3, so size - 1 tells the caller that the text may have been cut.
DWORD copyString(u16string_view text, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy(text.begin(), text.begin() + n, buffer);
    buffer[n] = 0;
    return DWORD(n);
}

// Each item zero-terminated, then one more zero. When it does not fit, the last item is cut and the
// buffer ends in two zeros; the result is then size - 2.
DWORD copyList(const std::vector<u16string>& items, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    u16string all;
    for (const auto& item : items) {
        all += item;
        all.push_back(0);
    }
    // The items "a" and "bc" make 5 characters with their zeros and need a size of 6; the result
    // is 5. With size 5, "a", a zero and "b" are copied, two zeros follow, and the result is 3.
    if (all.size() + 1 <= size) {
        std::copy(all.begin(), all.end(), buffer);
        buffer[all.size()] = 0;
        // An empty list has no item terminator of its own, so the second zero is added here.
        if (all.empty() && size >= 2) buffer[1] = 0;
        return DWORD(all.size());
    }
    // Handled apart because size - 2 would wrap around to a huge unsigned count.
    if (size == 1) return buffer[0] = 0, 0;
    std::copy(all.begin(), all.begin() + (size - 2), buffer);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// The buffer size that copyList needs to hold every item: each terminated, one more zero, at least two.
DWORD listSize(const std::vector<u16string>& items) {
    size_t n = 1;
    for (const auto& item : items)
        n += item.size() + 1;
    return DWORD(std::max<size_t>(n, 2));
}

bool hasLineBreak(u16string_view s) {
    return s.find_first_of(u"\r\n") != u16string_view::npos;
}

} // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
    if (!buffer || size == 0) return 0;
    // The default loses trailing blanks and surrounding quotes, like a stored value.
    u16string_view def = defaultValue ? u16string_view(defaultValue) : u16string_view();
    while (!def.empty() && vodid::isSpaceChar(def.back()))
        def.remove_suffix(1);
    const u16string defText = unquote(def);

    std::optional<IniDoc> doc = load(fileName);
    // A missing or unreadable file is treated as an empty one, so the lookups below end in the
    // default or an empty list with no separate path.
    if (!doc) doc.emplace();
    // The null arguments choose the kind of answer: no section lists the section names, and no key
    // lists the keys of the section.
    if (!section) return copyList(sectionNames(*doc), buffer, size);
    if (key && !*key) return copyString(defText, buffer, size);
    size_t begin = 0, end = 0;
    const bool found = findSection(*doc, trim(section), begin, end);
    if (!key) {
        std::vector<u16string> keys;
        // The test of found is needed because begin and end are both meaningless zeros without a
        // section.
        for (size_t i = begin + 1; found && i < end; ++i) {
            u16string_view k, v;
            if (keyLine(doc->lines[i], k, v)) keys.emplace_back(k);
        }
        if (keys.empty()) return copyString(defText, buffer, size); // no keys: the default, as Windows does
        return copyList(keys, buffer, size);
    }
    // The first matching key in the first section of that name wins; later duplicates are not
    // looked at.
    for (size_t i = begin + 1; found && i < end; ++i) {
        u16string_view k, v;
        if (keyLine(doc->lines[i], k, v) && equalNoCase(k, trim(key)))
            return copyString(unquote(v), buffer, size);
    }
    return copyString(defText, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    if (!section || !key) return UINT(defaultValue);
    static const char16_t kMissing[] = u"\x01missing\x01";
    char16_t text[64];
    // The marker is passed as the default, so getting it back means that the key is absent, while
    // an empty or non-numeric value still counts as present and gives 0.
    GetPrivateProfileStringW(section, key, kMissing, text, DWORD(std::size(text)), fileName);
    u16string_view s(text);
    if (s == kMissing) return UINT(defaultValue);
    s = trim(s);
    bool negative = false;
    size_t i = 0;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    uint64_t value = 0;
    // Hex needs at least one character after the prefix, so a bare "0x" falls to the decimal
    // branch and gives 0.
    if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        for (i += 2; i < s.size(); ++i) {
            int d = s[i] >= u'0' && s[i] <= u'9'   ? s[i] - u'0'
                    : s[i] >= u'a' && s[i] <= u'f' ? s[i] - u'a' + 10
                    : s[i] >= u'A' && s[i] <= u'F' ? s[i] - u'A' + 10
                                                   : -1;
            if (d < 0) break;
            // Only the low 32 bits are kept at each step, so long numbers wrap: decimal 4294967297
            // gives 1. Reading stops at the first character that is not a digit, so "12abc" gives
            // 12.
            value = (value * 16 + uint64_t(d)) & 0xFFFFFFFFu;
        }
    } else {
        for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
            value = (value * 10 + (s[i] - u'0')) & 0xFFFFFFFFu;
    }
    // Negation is done on unsigned values, where wrapping is defined: "-5" gives 4294967291, which
    // is -5 when the caller reads it as INT.
    return negative ? UINT(0u - uint32_t(value)) : UINT(value);
}

// A null key deletes the section and a null value deletes the key; otherwise the entry is replaced
// or added. Deleting something that is not there succeeds without writing the file.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (!section || !fileName || !*fileName) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    u16string_view sectionName = trim(section);
    // Text that would break the line structure (and so could add entries) is refused.
    if (sectionName.empty() || hasLineBreak(sectionName) || sectionName.find(u']') != u16string_view::npos)
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    u16string_view keyName = key ? trim(key) : u16string_view();
    if (key && (keyName.empty() || hasLineBreak(keyName) || keyName.find(u'=') != u16string_view::npos ||
                keyName[0] == u'[' || keyName[0] == u';'))
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    if (value && hasLineBreak(value)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;

    // The lock is taken before the load, not just around the save; otherwise two threads could
    // start from the same contents and the later save would drop the earlier change.
    std::lock_guard lock(g_writeMutex);
    bool unreadable = false;
    std::optional<IniDoc> doc = load(fileName, &unreadable);
    if (unreadable) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    const bool existed = doc.has_value();
    if (!doc) doc.emplace();
    auto& lines = doc->lines;
    size_t begin = 0, end = 0;
    bool found = findSection(*doc, sectionName, begin, end);

    if (!key) { // delete every section of that name
        if (!found) return TRUE;
        while (found) {
            lines.erase(lines.begin() + std::ptrdiff_t(begin), lines.begin() + std::ptrdiff_t(end));
            // The erase shifts the lines behind it, so the old range is no longer valid and the
            // search starts again.
            found = findSection(*doc, sectionName, begin, end);
        }
        return save(fileName, *doc) ? TRUE : FALSE;
    }
    if (!value) { // delete the key
        if (!found) return TRUE;
        bool changed = false;
        // Goes from the end backwards so that an erase does not move lines still to be visited.
        // Every duplicate of the key in this section is removed, and the header at begin is never
        // reached.
        for (size_t i = end; i-- > begin + 1;) {
            u16string_view k, v;
            if (keyLine(lines[i], k, v) && equalNoCase(k, keyName)) {
                lines.erase(lines.begin() + std::ptrdiff_t(i));
                changed = true;
            }
        }
        return !changed || save(fileName, *doc) ? TRUE : FALSE;
    }

    u16string entry = u16string(keyName) + u"=" + u16string(value);
    if (!found) {
        // A blank line separates the new section from what precedes it, unless the file is empty
        // or already ends in one.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back(u"[" + u16string(sectionName) + u"]");
        lines.push_back(entry);
        return save(fileName, *doc) ? TRUE : FALSE;
    }
    for (size_t i = begin + 1; i < end; ++i) {
        u16string_view k, v;
        if (keyLine(lines[i], k, v) && equalNoCase(k, keyName)) {
            // The whole line is compared, so "key = v" is rewritten as "key=v" while an identical
            // line leaves the file untouched.
            if (lines[i] == entry && existed) return TRUE;
            lines[i] = entry;
            return save(fileName, *doc) ? TRUE : FALSE;
        }
    }
    // New key: after the section's last non-blank line.
    size_t at = end;
    // With "[a]", "x=1", a blank line and "[b]", end is 3 and the new key goes in at 2, which
    // keeps the blank line before "[b]". The bound stops the walk at the header.
    while (at > begin + 1 && trim(lines[at - 1]).empty())
        --at;
    lines.insert(lines.begin() + std::ptrdiff_t(at), entry);
    return save(fileName, *doc) ? TRUE : FALSE;
}

// A null buffer asks for the size needed instead, terminators included. With a buffer, the null
// section below selects the list of names.
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    if (!buffer) {
        std::optional<IniDoc> doc = load(fileName);
        return listSize(doc ? sectionNames(*doc) : std::vector<u16string>());
    }
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, fileName);
}

// Returns the trimmed lines of the section as a list, without comments or blank lines. Quotes
// stay, and so do lines without an equals sign. An unknown section gives an empty list.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    std::vector<u16string> entries;
    std::optional<IniDoc> doc = load(fileName);
    size_t begin = 0, end = 0;
    if (section && doc && findSection(*doc, trim(section), begin, end))
        for (size_t i = begin + 1; i < end; ++i)
            if (!isComment(doc->lines[i])) entries.emplace_back(trim(doc->lines[i]));
    if (!buffer) return listSize(entries);
    return copyList(entries, buffer, size);
}

// Replaces the content of the first section of that name, or appends a new section. A null list
// deletes the section instead, while an empty list keeps its header and removes the content.
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName) {
    if (!lines) return WritePrivateProfileStringW(section, nullptr, nullptr, fileName);
    if (!section || !fileName || !*fileName) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    u16string_view sectionName = trim(section);
    if (sectionName.empty() || hasLineBreak(sectionName) || sectionName.find(u']') != u16string_view::npos)
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    std::vector<u16string> body;
    // The list is a row of zero-terminated strings closed by an empty one, so each step skips a
    // string and its zero. The caller must supply that last zero, or the walk runs past the
    // buffer.
    for (LPCWSTR item = lines; *item; item += std::char_traits<char16_t>::length(item) + 1) {
        u16string_view line = trim(item);
        // A line starting with a bracket would be read back as a header and split the section.
        if (hasLineBreak(line) || (!line.empty() && line[0] == u'['))
            return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
        u16string_view k, v;
        // Entries are normalized, so "a = 1" is stored as "a=1"; comments and lines without an
        // equals sign are kept as they are, only trimmed.
        if (keyLine(line, k, v))
            body.push_back(u16string(k) + u"=" + u16string(v));
        else if (!line.empty())
            body.emplace_back(line);
    }

    std::lock_guard lock(g_writeMutex);
    bool unreadable = false;
    std::optional<IniDoc> doc = load(fileName, &unreadable);
    if (unreadable) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
    if (!doc) doc.emplace();
    auto& fileLines = doc->lines;
    size_t begin = 0, end = 0;
    if (!findSection(*doc, sectionName, begin, end)) {
        if (!fileLines.empty() && !trim(fileLines.back()).empty()) fileLines.emplace_back();
        u16string header(u"[");
        header.append(sectionName).append(u"]");
        fileLines.push_back(std::move(header));
        fileLines.insert(fileLines.end(), body.begin(), body.end());
        return save(fileName, *doc) ? TRUE : FALSE;
    }
    // The blank lines that end the old content stay as the separator before the next section.
    size_t last = end;
    while (last > begin + 1 && trim(fileLines[last - 1]).empty())
        --last;
    // The header at begin stays, so its spelling in the file is kept. The new lines then go in
    // directly below it.
    fileLines.erase(fileLines.begin() + std::ptrdiff_t(begin + 1), fileLines.begin() + std::ptrdiff_t(last));
    fileLines.insert(fileLines.begin() + std::ptrdiff_t(begin + 1), body.begin(), body.end());
    return save(fileName, *doc) ? TRUE : FALSE;
}

std::vector<vodid::ProfileSection> vodid::readProfileSections(LPCWSTR fileName) {
    std::vector<ProfileSection> sections;
    std::optional<IniDoc> doc = load(fileName);
    if (!doc) return sections;
    std::unordered_set<u16string> seen; // lower-case names: later occurrences of a name are not read
    // Null while lines are to be skipped: before the first header and inside a repeated section.
    ProfileSection* current = nullptr;
    for (const auto& line : doc->lines) {
        u16string_view name;
        if (sectionHeader(line, name)) {
            current = nullptr;
            if (seen.insert(folded(name)).second) {
                sections.push_back(ProfileSection{u16string(name), {}});
                // Adding a section may move the vector's elements, so the pointer is taken again
                // after each addition and not kept across one.
                current = &sections.back();
            }
        } else if (current && !isComment(line)) {
            current->lines.emplace_back(trim(line));
        }
    }
    return sections;
}
