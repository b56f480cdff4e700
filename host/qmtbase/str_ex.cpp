#include "host/qmtbase/str_ex.h"

#include "platform/base/text_convert.h"
#include "platform/gdi/gdi_object.h" // completes the GDI types that resources.h names
#include "platform/ui/resources.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// Language key of the "*" entries: no LCID uses the top value.
constexpr uint64_t kAnyLanguage = 0xFFFFFFFFull + 1;

struct Store {
    std::string path;
    off_t size = -1;
    timespec mtime{};
    // (lower-case module name, language or kAnyLanguage, id) -> text
    std::map<std::tuple<std::u16string, uint64_t, UINT>, std::u16string> texts;
};

std::u16string lowerCase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        c = vodid::toLowerChar(c);
    return out;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A decimal number of at most max; false for anything else (signs, blanks, overflow).
bool parseNumber(std::string_view s, uint64_t max, uint64_t& value) {
    if (s.empty() || s.size() > 10) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= max;
}

// The text with its escapes resolved, as UTF-16; false when it is not valid UTF-8.
bool decodeText(std::string_view s, std::u16string& out) {
    out.clear();
    for (size_t pos = 0; pos < s.size();) {
        if (s[pos] == '\\' && pos + 1 < s.size()) {
            const char e = s[pos + 1];
            if (e == 'n' || e == 't' || e == '\\') {
                out.push_back(e == 'n' ? u'\n' : e == 't' ? u'\t' : u'\\');
                pos += 2;
                continue;
            }
        }
        char32_t cp = 0;
        if (!vodid::decodeUtf8(s, pos, cp)) return false;
        vodid::appendUtf16(out, cp);
    }
    return true;
}

void parseStore(std::istream& in, Store& store) {
    std::u16string module;
    bool haveModule = false;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        std::string_view l = line;
        if (first && l.starts_with("\xEF\xBB\xBF")) l.remove_prefix(3);
        first = false;
        l = trim(l);
        if (l.empty() || l.front() == '#') continue;
        if (l.front() == '[') {
            // A garbled module line ends the previous module's section all the same, so that its
            // entries are not taken for another module's.
            haveModule = false;
            std::u16string name;
            if (l.back() != ']' || !decodeText(trim(l.substr(1, l.size() - 2)), name) || name.empty())
                continue;
            module = lowerCase(name);
            haveModule = true;
            continue;
        }
        if (!haveModule) continue;
        const size_t eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(l.substr(0, eq));
        const size_t dot = key.find('.');
        if (dot == std::string_view::npos) continue;
        const std::string_view lang = key.substr(0, dot);
        uint64_t language = 0;
        uint64_t id = 0;
        if (lang == "*")
            language = kAnyLanguage;
        else if (!parseNumber(lang, 0xFFFFFFFFull, language))
            continue;
        if (!parseNumber(key.substr(dot + 1), 0xFFFFFFFFull, id)) continue;
        std::u16string text;
        if (!decodeText(trim(l.substr(eq + 1)), text)) continue;
        store.texts[{module, language, static_cast<UINT>(id)}] = std::move(text);
    }
}

std::mutex storeMutex;
Store& currentStore() {
    static auto* store = new Store; // used until process exit, also from other libraries' teardown
    return *store;
}

// The store as the file now is; an absent or unreadable file is an empty store.
const Store& loadStore(const char* path) {
    Store& store = currentStore();
    struct stat st {};
    const bool exists = path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
    const off_t size = exists ? st.st_size : -1;
    const timespec mtime = exists ? st.st_mtim : timespec{};
    const std::string name = path ? path : "";
    if (name == store.path && size == store.size && mtime.tv_sec == store.mtime.tv_sec &&
        mtime.tv_nsec == store.mtime.tv_nsec)
        return store;
    store = Store{};
    store.path = name;
    store.size = size;
    store.mtime = mtime;
    if (exists) {
        std::ifstream in(path, std::ios::binary);
        if (in) parseStore(in, store);
    }
    return store;
}

} // namespace

BOOL CStrEx::KSResGetModuleString(int kind, LPCTSTR moduleName, UINT id, LCID language, HINSTANCE module) {
    Empty();
    if (kind != KSRES_KIND_STRING) return FALSE;
    if (module) {
        // The module's own table. The layer keeps one text per id; the language is the layer's choice.
        const char16_t* text = nullptr;
        const int n = ::LoadString(module, id, reinterpret_cast<LPTSTR>(&text), 0);
        if (n <= 0 || !text) return FALSE;
        str().assign(text, static_cast<size_t>(n));
        return TRUE;
    }
    if (!moduleName) return FALSE;
    std::lock_guard lock(storeMutex);
    const Store& store = loadStore(std::getenv("VODID_RESOURCES"));
    const std::u16string key = lowerCase(moduleName);
    auto it = store.texts.find({key, language, id});
    if (it == store.texts.end()) it = store.texts.find({key, kAnyLanguage, id});
    if (it == store.texts.end()) return FALSE;
    str() = it->second;
    return TRUE;
}
