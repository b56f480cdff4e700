/*
 * Turns a registrar script into changes of the hive store in two stages. The Lexer cuts the text
 * into tokens and fills in replacements, and the Parser, holding one token of lookahead, builds a
 * tree of entries for each root block. Any error in these stages is thrown as a ScriptError,
 * before a transaction exists. RunRegistrarScript then opens one write transaction, walks each
 * tree with registerEntries or unregisterEntries, and commits once after the last root.
 */
#include "platform/registry/registrar.h"

#include "platform/registry/hive_store.h"

#include <charconv>
#include <optional>

namespace vodid::registry {

namespace {

// Thrown by Lexer::fail and caught in RunRegistrarScript, which hands the text to the caller; it
// does not leave this file.
struct ScriptError {
    std::u16string text;
};

// Widens character by character without decoding, so it is right for 7-bit text alone.
std::u16string ascii(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

bool sameWord(std::u16string_view a, std::u16string_view b) {
    return foldName(a) == foldName(b);
}

// ---- lexer ------------------------------------------------------------------

enum class Tok { Word, Quoted, Open, Close, Equals, End };

// The line is the one where the token starts, even when quoted text runs over several lines. A
// default Token is the end marker that next() returns once the input is used up.
struct Token {
    Tok kind = Tok::End;
    std::u16string text;
    int line = 1;
};

class Lexer {
public:
    // The script is kept by reference and must outlive the lexer, while the replacements are
    // copied under their folded names. Two names that differ only in case share one slot, and the
    // later one in the map's order wins.
    Lexer(const std::u16string& s, const std::map<std::u16string, std::u16string>& replacements) : s_(s) {
        for (const auto& [name, value] : replacements)
            repl_[foldName(name)] = value;
    }

    Token next() {
        skipSpace();
        Token t;
        t.line = line_;
        if (pos_ >= s_.size()) return t;
        char16_t c = s_[pos_];
        if (c == u'\'') {
            t.kind = Tok::Quoted;
            ++pos_;
            // A doubled quote stands for one quote and a single one ends the text, so 'it''s'
            // gives it's. Line breaks are allowed inside and still have to be counted, or later
            // error messages would name the wrong line.
            while (true) {
                if (pos_ >= s_.size()) fail(u"unterminated quoted text", t.line);
                if (s_[pos_] == u'\'') {
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'\'') {
                        t.text += u'\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (s_[pos_] == u'\n') ++line_;
                t.text += s_[pos_++];
            }
            // Expansion waits until the closing quote has been found, so a quote inside a
            // replacement cannot end the text early.
            t.text = expand(t.text, t.line);
            return t;
        }
        // A brace is a block opener unless braceName() sees a closed name: "{ABC}" is one word,
        // while "{ ABC }" is a block because of the space.
        if (c == u'{' && !braceName()) {
            ++pos_;
            t.kind = Tok::Open;
            return t;
        }
        if (c == u'}') {
            ++pos_;
            t.kind = Tok::Close;
            return t;
        }
        if (c == u'=') {
            ++pos_;
            t.kind = Tok::Equals;
            return t;
        }
        t.kind = Tok::Word;
        if (c == u'{') { // a GUID-like name runs to its closing brace
            // braceName() has already found the closing brace, so find() cannot fail here.
            size_t end = s_.find(u'}', pos_);
            t.text = s_.substr(pos_, end + 1 - pos_);
            pos_ = end + 1;
        } else {
            size_t start = pos_;
            // The first character was ruled out as a space, quote, brace or equals sign above, so
            // at least one character is taken and the lexer moves on. A word also ends without a
            // space, as in "Name={GUID}", which gives a word, an equals sign and a word.
            while (pos_ < s_.size() && !isSpace(s_[pos_]) && s_[pos_] != u'{' && s_[pos_] != u'}' &&
                   s_[pos_] != u'=' && s_[pos_] != u'\'')
                ++pos_;
            t.text = s_.substr(start, pos_ - start);
        }
        t.text = expand(t.text, t.line);
        return t;
    }

    [[noreturn]] static void fail(const std::u16string& what, int line) {
        std::u16string text = u"line ";
        for (char ch : std::to_string(line))
            text += static_cast<char16_t>(ch);
        throw ScriptError{text + u": " + what};
    }

private:
    static bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

    // Whether the '{' at pos_ opens a name such as {GUID} rather than a block: it closes before any
    // space, quote or other brace.
    bool braceName() const {
        for (size_t i = pos_ + 1; i < s_.size(); ++i) {
            char16_t c = s_[i];
            // An empty pair "{}" is not a name; it reads as a block with no entries.
            if (c == u'}') return i > pos_ + 1;
            if (isSpace(c) || c == u'\'' || c == u'{' || c == u'=') return false;
        }
        return false;
    }

    void skipSpace() {
        while (pos_ < s_.size() && isSpace(s_[pos_])) {
            if (s_[pos_] == u'\n') ++line_;
            ++pos_;
        }
    }

    // Copies the text up to each percent sign, then looks up the name before the next one.
    // Inserted text is not scanned again, so percent signs inside a replacement stay as they are.
    // "50%%" gives "50%", because the name between the two signs is empty.
    std::u16string expand(const std::u16string& text, int line) const {
        std::u16string out;
        size_t pos = 0;
        while (true) {
            size_t open = text.find(u'%', pos);
            out += text.substr(pos, open == std::u16string::npos ? std::u16string::npos : open - pos);
            if (open == std::u16string::npos) return out;
            size_t close = text.find(u'%', open + 1);
            if (close == std::u16string::npos) fail(u"unterminated %NAME%", line);
            std::u16string name = text.substr(open + 1, close - open - 1);
            if (name.empty()) {
                out += u'%';
            } else {
                auto it = repl_.find(foldName(name));
                if (it == repl_.end()) fail(u"no replacement for %" + name + u"%", line);
                out += it->second;
            }
            pos = close + 1;
        }
    }

    const std::u16string& s_;
    std::map<std::u16string, std::u16string> repl_;
    size_t pos_ = 0;
    int line_ = 1;
};

// ---- parse tree -------------------------------------------------------------

enum class Flag { Normal, NoRemove, ForceRemove, Delete };

// Holds the bytes exactly as they go into the store, with string terminators included.
struct ScriptValue {
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

// The parser guarantees that a value entry has a value, one path element and no children, and that
// a Delete entry has neither value nor children. The running code relies on this and does not
// check again.
struct Entry {
    Flag flag = Flag::Normal;
    bool isValue = false;
    std::vector<std::u16string> path; // a value has one name (possibly empty)
    std::optional<ScriptValue> value;
    std::vector<Entry> children;
};

// The base is where the root sits in the store: a hive and the key names below it, under which the
// entries are applied.
struct RootTree {
    KeyPath base;
    std::vector<Entry> entries;
};

// Writes each character low byte first whatever the machine's byte order, so 0x20AC becomes AC 20.
std::vector<BYTE> textBytes(const std::u16string& s) {
    std::vector<BYTE> out;
    for (char16_t c : s) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
    return out;
}

class Parser {
public:
    // Reads the first token at once, since every parse method expects tok_ to hold the next unread
    // token and leaves it that way. This first read can already throw.
    explicit Parser(Lexer& lex) : lex_(lex) { advance(); }

    std::vector<RootTree> script() {
        std::vector<RootTree> roots;
        while (tok_.kind != Tok::End) {
            if (tok_.kind != Tok::Word && tok_.kind != Tok::Quoted)
                Lexer::fail(u"root key expected", tok_.line);
            RootTree root;
            root.base = rootPath(tok_);
            advance();
            expect(Tok::Open, u"'{' expected after the root key");
            root.entries = body();
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    // Asks predefinedKeyPath for the location, so scripts and registry calls agree on where a root
    // lives.
    static KeyPath rootPath(const Token& t) {
        static const std::pair<const char16_t*, HKEY> names[] = {
            {u"HKCR", HKEY_CLASSES_ROOT},  {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
            {u"HKCU", HKEY_CURRENT_USER},  {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
            {u"HKLM", HKEY_LOCAL_MACHINE}, {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        };
        for (const auto& [name, key] : names) {
            if (sameWord(t.text, name)) {
                KeyPath path;
                predefinedKeyPath(key, path);
                return path;
            }
        }
        Lexer::fail(u"unsupported root key " + t.text, t.line);
    }

    void advance() { tok_ = lex_.next(); }

    void expect(Tok kind, const char16_t* what) {
        if (tok_.kind != kind) Lexer::fail(what, tok_.line);
        advance();
    }

    bool isName() const { return tok_.kind == Tok::Word || tok_.kind == Tok::Quoted; }
    // Quoted text is not taken as a keyword, so a key that is really named Delete has to be
    // written 'Delete'.
    bool isKeyword(const char16_t* word) const { return tok_.kind == Tok::Word && sameWord(tok_.text, word); }

    // Entries up to and including the closing brace.
    std::vector<Entry> body() {
        std::vector<Entry> entries;
        while (tok_.kind != Tok::Close) {
            if (tok_.kind == Tok::End) Lexer::fail(u"'}' expected", tok_.line);
            entries.push_back(entry());
        }
        advance();
        return entries;
    }

    Entry entry() {
        Entry e;
        if (isKeyword(u"ForceRemove"))
            e.flag = Flag::ForceRemove;
        else if (isKeyword(u"NoRemove"))
            e.flag = Flag::NoRemove;
        else if (isKeyword(u"Delete"))
            e.flag = Flag::Delete;
        else if (isKeyword(u"val"))
            e.isValue = true;
        if (e.flag != Flag::Normal || e.isValue) advance();
        if (!isName()) Lexer::fail(u"name expected", tok_.line);
        int line = tok_.line;
        std::u16string name = tok_.text;
        advance();
        if (e.isValue) {
            e.path.push_back(name);
        } else {
            // Splits the name at backslashes, so 'A\B' gives the path A, B. A leading, doubled or
            // trailing backslash, or an empty name, produces an empty part and is refused. Value
            // names skip this step, so they may be empty or contain backslashes.
            size_t pos = 0;
            while (true) {
                size_t end = name.find(u'\\', pos);
                std::u16string part = name.substr(pos, end == std::u16string::npos ? end : end - pos);
                if (part.empty()) Lexer::fail(u"empty key name", line);
                if (part.size() > 255) Lexer::fail(u"key name longer than 255 characters", line);
                e.path.push_back(part);
                if (end == std::u16string::npos) break;
                pos = end + 1;
            }
        }
        if (tok_.kind == Tok::Equals) {
            if (e.flag == Flag::Delete) Lexer::fail(u"a Delete entry takes no value", tok_.line);
            advance();
            e.value = value();
        } else if (e.isValue) {
            Lexer::fail(u"'=' expected after the value name", tok_.line);
        }
        if (tok_.kind == Tok::Open) {
            if (e.isValue || e.flag == Flag::Delete) Lexer::fail(u"unexpected '{'", tok_.line);
            advance();
            e.children = body();
        }
        return e;
    }

    // The type has to be a bare word, but the text after it may be bare or quoted, so d 5 and d
    // '5' are the same.
    ScriptValue value() {
        if (tok_.kind != Tok::Word) Lexer::fail(u"value type (s, d, b or m) expected", tok_.line);
        // The type is compared in folded form, which is why the letters below are capitals.
        std::u16string type = foldName(tok_.text);
        int line = tok_.line;
        advance();
        if (!isName()) Lexer::fail(u"value expected", tok_.line);
        std::u16string text = tok_.text;
        advance();
        ScriptValue v;
        if (type == u"S") {
            v.type = REG_SZ;
            // The terminator is stored as part of the data: s 'ab' takes 6 bytes.
            v.data = textBytes(text + u'\0');
        } else if (type == u"D") {
            v.type = REG_DWORD;
            std::string narrow;
            for (char16_t c : text) {
                if (c > 0x7F) Lexer::fail(u"bad number " + text, line);
                narrow += static_cast<char>(c);
            }
            int base = 10;
            std::string_view digits = narrow;
            // The prefix counts only when digits follow it. "0x10" is 16, while "0x" alone is read
            // as decimal, stops at the x and fails below.
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
                base = 16;
                digits.remove_prefix(2);
            }
            uint32_t n = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
            // The whole text has to be used up, so "12a" fails, as do a minus sign and a number
            // above 4294967295.
            if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
                Lexer::fail(u"bad number " + text, line);
            v.data.resize(4);
            std::memcpy(v.data.data(), &n, 4);
        } else if (type == u"B") {
            v.type = REG_BINARY;
            // Two digits make one byte, so '1F' gives 1 * 16 + 15 = 31. Empty text is accepted and
            // gives a value without data.
            if (text.size() % 2) Lexer::fail(u"odd number of hex digits", line);
            for (size_t i = 0; i < text.size(); i += 2) {
                auto hex = [&](char16_t c) {
                    if (c >= u'0' && c <= u'9') return c - u'0';
                    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
                    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
                    Lexer::fail(u"bad hex digit", line);
                };
                v.data.push_back(static_cast<BYTE>(hex(text[i]) * 16 + hex(text[i + 1])));
            }
        } else if (type == u"M") {
            v.type = REG_MULTI_SZ;
            std::u16string all;
            size_t pos = 0;
            // The separator is the two characters backslash and zero, not a null. 'a\0b' becomes
            // a, null, b, null, null: 10 bytes.
            while (pos <= text.size()) {
                size_t sep = text.find(u"\\0", pos);
                std::u16string item = text.substr(pos, sep == std::u16string::npos ? sep : sep - pos);
                // Empty items are dropped because an empty string marks the end of a multi-string,
                // and readers would miss whatever follows it.
                if (!item.empty()) all += item + u'\0';
                if (sep == std::u16string::npos) break;
                pos = sep + 2;
            }
            all += u'\0';
            v.data = textBytes(all);
        } else {
            Lexer::fail(u"unknown value type " + type, line);
        }
        return v;
    }

    Lexer& lex_;
    Token tok_;
};

// ---- running ------------------------------------------------------------------

void registerEntries(KeyNode& node, const std::vector<Entry>& entries) {
    for (const auto& e : entries) {
        if (e.isValue) {
            node.setValue(e.path[0], e.value->type, e.value->data.data(), e.value->data.size());
            continue;
        }
        KeyNode* parent = &node;
        // The flag applies to the last key of the path; the leading ones are created if missing
        // and otherwise left as they are.
        for (size_t i = 0; i + 1 < e.path.size(); ++i)
            parent = &parent->ensureChild(e.path[i]);
        const auto& last = e.path.back();
        // Removal has to come before ensureChild, so that a ForceRemove key starts again without
        // its old values and subkeys.
        if (e.flag == Flag::Delete || e.flag == Flag::ForceRemove) parent->removeChild(last);
        if (e.flag == Flag::Delete) continue;
        KeyNode& child = parent->ensureChild(last);
        // The empty name is the key's default value.
        if (e.value) child.setValue(u"", e.value->type, e.value->data.data(), e.value->data.size());
        registerEntries(child, e.children);
    }
}

// Returns whether a NoRemove key was kept below node.
bool unregisterEntries(KeyNode& node, const std::vector<Entry>& entries) {
    bool kept = false;
    for (const auto& e : entries) {
        if (e.isValue) {
            node.removeValue(e.path[0]);
            continue;
        }
        if (e.flag == Flag::Delete) continue;
        KeyNode* parent = &node;
        for (size_t i = 0; parent && i + 1 < e.path.size(); ++i)
            parent = parent->child(e.path[i]);
        KeyNode* child = parent ? parent->child(e.path.back()) : nullptr;
        if (!child) continue;
        // Children go first, because their result decides whether this key may be removed.
        // Removing it takes everything below along, including keys and values the script does not
        // name.
        bool keptBelow = unregisterEntries(*child, e.children);
        if (e.flag == Flag::NoRemove || keptBelow)
            kept = true;
        else
            parent->removeChild(e.path.back());
        // Removing C for an entry B\C leaves B in place, so the key that encloses the entry has to
        // stay as well.
        if (e.path.size() > 1) kept = true; // the leading keys of a path belong to others
    }
    return kept;
}

} // namespace

HRESULT RunRegistrarScript(const std::u16string& script,
                           const std::map<std::u16string, std::u16string>& replacements, bool doRegister,
                           std::u16string* errorText) {
    if (errorText) errorText->clear();
    std::vector<RootTree> roots;
    // The whole script is parsed before the transaction starts, so a syntax error in the last
    // block is found before the first one is applied.
    try {
        Lexer lex(script, replacements);
        roots = Parser(lex).script();
    } catch (const ScriptError& err) {
        if (errorText) *errorText = err.text;
        return DISP_E_EXCEPTION;
    }

    Transaction tx(true);
    for (const auto& root : roots) {
        // Two root blocks may lie in the same hive, in which case it is opened again here. An
        // error returns without reaching the commit.
        if (LONG rc = tx.open(root.base.hive); rc != ERROR_SUCCESS) {
            if (errorText) *errorText = ascii("the registry cannot be opened");
            return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
        }
        KeyNode& hiveRoot = tx.root(root.base.hive);
        tx.markDirty(root.base.hive);
        if (doRegister) {
            KeyNode* node = &hiveRoot;
            for (const auto& part : root.base.parts)
                node = &node->ensureChild(part);
            registerEntries(*node, root.entries);
        } else if (KeyNode* node = findPath(hiveRoot, root.base.parts)) {
            unregisterEntries(*node, root.entries);
        }
    }
    if (LONG rc = tx.commit(); rc != ERROR_SUCCESS) {
        if (errorText) *errorText = ascii("the registry cannot be written");
        return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    }
    return S_OK;
}

} // namespace vodid::registry
