/*
 * Stores named COM property values in memory and keeps them as a text file with one "name =
 * type:value" line per property. Objects save themselves through Write into a nested bag, whose
 * lines carry the object's name and a slash in front; Read creates or fills the object again from
 * that bag. formatValue and parseValue are counterparts and must know the same types, as must
 * escape and unescape for the text. Loading goes from load through parse to parseLine, and saving
 * from text through writeLines to writeFileReplacing, which swaps in the finished file.
 */
#include "host/bag_file.h"

#include "platform/base/cstring.h"
#include "platform/base/guid.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/safearray.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vodid::host {

namespace {

// Works on single UTF-16 units, so the length stays the same; it serves for comparing names, which
// are stored as they were written.
std::u16string lowerCase(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        c = toLowerChar(c);
    return out;
}

void appendEscape(std::string& out, char16_t unit) {
    // Backslash, u, four digits and the terminator take 7 bytes, and a 16-bit unit never needs
    // more than four digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(unit));
    out += buf;
}

// Text as UTF-8 with the escapes of the format; inName adds the characters names may not carry.
std::string escape(std::u16string_view text, bool inName) {
    std::string out;
    // Line breaks must be escaped in names and values alike, since one property is one line. In
    // names an equals sign could form the " = " separator, a slash would split the path and a
    // leading # would make the line a comment.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\\')
            out += "\\\\";
        else if (c == u'\n')
            out += "\\n";
        else if (c == u'\r')
            out += "\\r";
        else if (c == u'\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F)
            appendEscape(out, c);
        else if (inName && (c == u'=' || c == u'/' || (c == u'#' && i == 0) ||
                            (c == u' ' && (i == 0 || i + 1 == text.size()))))
            appendEscape(out, c);
        else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                 text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The extra step of i skips the second half.
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF)
            appendEscape(out, c); // a lone surrogate has no UTF-8 form
        else
            appendUtf8(out, c);
    }
    return out;
}

// Undoes escape and is strict: an unknown escape, a cut-off one or malformed UTF-8 fails. After a
// failure out may hold the part read so far.
bool unescape(std::string_view text, std::u16string& out) {
    out.clear();
    for (size_t pos = 0; pos < text.size();) {
        if (text[pos] == '\\') {
            if (pos + 1 >= text.size()) return false;
            const char e = text[pos + 1];
            if (e == '\\' || e == 'n' || e == 'r' || e == 't') {
                out.push_back(e == '\\' ? u'\\' : e == 'n' ? u'\n' : e == 'r' ? u'\r' : u'\t');
                pos += 2;
                continue;
            }
            if (e != 'u' || pos + 6 > text.size()) return false;
            unsigned v = 0;
            // Exactly four hex digits are required, which the check of the end pointer enforces. A
            // lone surrogate comes back through this branch as the same unit.
            const auto r = std::from_chars(text.data() + pos + 2, text.data() + pos + 6, v, 16);
            if (r.ec != std::errc() || r.ptr != text.data() + pos + 6) return false;
            out.push_back(static_cast<char16_t>(v));
            pos += 6;
            continue;
        }
        char32_t cp = 0;
        if (!decodeUtf8(text, pos, cp)) return false;
        appendUtf16(out, cp);
    }
    return true;
}

// The whole text must be the number: an empty text, trailing characters and a value too large for
// T all fail, so "300" is refused for an 8-bit field.
template <class T> bool parseInt(std::string_view s, T& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parseDouble(std::string_view s, double& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The caller picks digits so that reading gives the same number back: 9 are enough for a float and
// 17 for a double.
std::string formatDouble(double v, int digits) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

// "type:value" of a scalar or byte array; false for a type the format has no form for.
bool formatValue(const VARIANT& v, std::string& out) {
    char buf[40];
    switch (v.vt) {
    case VT_EMPTY:
        out = "empty:";
        return true;
    case VT_NULL:
        out = "null:";
        return true;
    case VT_BSTR:
        // A null BSTR has length 0 and is written like an empty string. The length comes from the
        // BSTR itself, so embedded zero characters are kept.
        out =
            "str:" + escape(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)), false);
        return true;
    case VT_BOOL:
        out = v.boolVal ? "bool:true" : "bool:false";
        return true;
    case VT_I1:
        // to_string widens the character type to int, so the number is written and not the
        // character.
        out = "i1:" + std::to_string(v.cVal);
        return true;
    case VT_I2:
        out = "i2:" + std::to_string(v.iVal);
        return true;
    case VT_I4:
        out = "i4:" + std::to_string(v.lVal);
        return true;
    case VT_I8:
        out = "i8:" + std::to_string(v.llVal);
        return true;
    case VT_INT:
        out = "int:" + std::to_string(v.intVal);
        return true;
    case VT_UI1:
        out = "ui1:" + std::to_string(v.bVal);
        return true;
    case VT_UI2:
        out = "ui2:" + std::to_string(v.uiVal);
        return true;
    case VT_UI4:
        out = "ui4:" + std::to_string(v.ulVal);
        return true;
    case VT_UI8:
        out = "ui8:" + std::to_string(v.ullVal);
        return true;
    case VT_UINT:
        out = "uint:" + std::to_string(v.uintVal);
        return true;
    case VT_R4:
        out = "r4:" + formatDouble(v.fltVal, 9);
        return true;
    case VT_R8:
        out = "r8:" + formatDouble(v.dblVal, 17);
        return true;
    case VT_DATE:
        out = "date:" + formatDouble(v.date, 17);
        return true;
    case VT_CY:
        // A currency value is an integer count of ten-thousandths: 1.25 is written as "cy:12500",
        // with no rounding.
        out = "cy:" + std::to_string(v.cyVal.int64);
        return true;
    case VT_ERROR:
        std::snprintf(buf, sizeof buf, "error:0x%08" PRIX32, static_cast<uint32_t>(v.scode));
        out = buf;
        return true;
    case VT_ARRAY | VT_UI1: {
        // Only one-dimensional arrays have a text form. The lower bound is not written, and
        // parseValue builds arrays that start at 0.
        if (!v.parray || SafeArrayGetDim(v.parray) != 1) return false;
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(v.parray, 1, &lo);
        SafeArrayGetUBound(v.parray, 1, &hi);
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(v.parray, &data))) return false;
        out = "bytes:";
        // An empty array has an upper bound one below its lower bound, so the loop does not run
        // and "bytes:" stands alone.
        for (LONG i = 0; i <= hi - lo; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", static_cast<const BYTE*>(data)[i]);
            out += buf;
        }
        SafeArrayUnaccessData(v.parray);
        return true;
    }
    default:
        return false;
    }
}

bool parseValue(std::string_view type, std::string_view text, CComVariant& v) {
    v.Clear();
    // The type is set after the number has parsed, so a failed parse leaves v empty.
    const auto integer = [&](VARTYPE vt, auto& field) {
        if (!parseInt(text, field)) return false;
        v.vt = vt;
        return true;
    };
    // v was cleared above and is already the right value; text after the colon makes the line
    // invalid.
    if (type == "empty") return text.empty();
    if (type == "null") {
        v.vt = VT_NULL;
        return text.empty();
    }
    if (type == "str") {
        std::u16string s;
        if (!unescape(text, s)) return false;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return true;
    }
    if (type == "bool") {
        if (text != "true" && text != "false") return false;
        v.vt = VT_BOOL;
        v.boolVal = text == "true" ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    }
    if (type == "i1") return integer(VT_I1, v.cVal);
    if (type == "i2") return integer(VT_I2, v.iVal);
    if (type == "i4") return integer(VT_I4, v.lVal);
    if (type == "i8") return integer(VT_I8, v.llVal);
    if (type == "int") return integer(VT_INT, v.intVal);
    if (type == "ui1") return integer(VT_UI1, v.bVal);
    if (type == "ui2") return integer(VT_UI2, v.uiVal);
    if (type == "ui4") return integer(VT_UI4, v.ulVal);
    if (type == "ui8") return integer(VT_UI8, v.ullVal);
    if (type == "uint") return integer(VT_UINT, v.uintVal);
    if (type == "cy") return integer(VT_CY, v.cyVal.int64);
    if (type == "r4" || type == "r8" || type == "date") {
        double d = 0;
        if (!parseDouble(text, d)) return false;
        if (type == "r4") {
            v.vt = VT_R4;
            v.fltVal = static_cast<float>(d);
        } else if (type == "r8") {
            v.vt = VT_R8;
            v.dblVal = d;
        } else {
            v.vt = VT_DATE;
            v.date = d;
        }
        return true;
    }
    if (type == "error") {
        // formatValue writes the code as 0x with eight digits. The prefix is checked and skipped
        // by hand because from_chars does not accept it.
        if (!text.starts_with("0x")) return false;
        uint32_t code = 0;
        const auto r = std::from_chars(text.data() + 2, text.data() + text.size(), code, 16);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
        v.vt = VT_ERROR;
        v.scode = static_cast<SCODE>(code);
        return true;
    }
    if (type == "bytes") {
        // Each byte takes two hex digits, so an odd length cannot be valid.
        if (text.size() % 2) return false;
        SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size() / 2));
        if (!sa) return false;
        void* data = nullptr;
        SafeArrayAccessData(sa, &data);
        bool ok = true;
        for (size_t i = 0; ok && i < text.size() / 2; ++i) {
            unsigned b = 0;
            const auto r = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, b, 16);
            // Both digits must be used: "4g" stops after the first one and fails.
            ok = r.ec == std::errc() && r.ptr == text.data() + 2 * i + 2;
            static_cast<BYTE*>(data)[i] = static_cast<BYTE>(b);
        }
        SafeArrayUnaccessData(sa);
        // v takes the array even after a bad digit, so that clearing v frees it.
        v.vt = VT_ARRAY | VT_UI1;
        v.parray = sa;
        return ok;
    }
    return false;
}

} // namespace

// Names match without regard to case. The pointer leads into entries_, so use it only until
// entries are next added or cleared.
CPropertyBagFile::Entry* CPropertyBagFile::find(const std::u16string& name) {
    const std::u16string key = lowerCase(name);
    for (auto& e : entries_)
        if (lowerCase(e.name) == key) return &e;
    return nullptr;
}

// An existing entry keeps its place and its first spelling; a new name goes to the end, so the
// file keeps the order in which properties were first written.
CPropertyBagFile::Entry& CPropertyBagFile::entry(const std::u16string& name) {
    if (Entry* e = find(name)) return *e;
    entries_.push_back(Entry{name, {}, {}, {}});
    return entries_.back();
}

std::vector<std::u16string> CPropertyBagFile::names() const {
    std::vector<std::u16string> out;
    for (const auto& e : entries_)
        out.push_back(e.name);
    return out;
}

HRESULT CPropertyBagFile::Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) {
    if (!pszPropName || !pVar) return E_POINTER;
    Entry* e = find(pszPropName);
    if (!e) return E_INVALIDARG;
    // The type the caller puts into pVar is the type wanted back, and VT_EMPTY accepts the saved
    // one.
    const VARTYPE wanted = pVar->vt;
    if (e->child) {
        if (wanted != VT_EMPTY && wanted != VT_UNKNOWN && wanted != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        // Into the object the caller gives, else into a new one of the saved class.
        CComPtr<IPersistPropertyBag> target;
        // With VT_EMPTY the pointer field means nothing and must not be looked at. A given object
        // that lacks the interface leaves target null, which is caught below.
        if (wanted != VT_EMPTY && pVar->punkVal) {
            pVar->punkVal->QueryInterface(&target);
        } else {
            HRESULT hr = CoCreateInstance(e->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistPropertyBag,
                                          reinterpret_cast<void**>(&target));
            if (FAILED(hr)) return hr;
        }
        if (!target) return E_NOINTERFACE;
        HRESULT hr = target->Load(e->child, nullptr);
        if (FAILED(hr)) return hr;
        // The caller's own object has been filled in place, so there is nothing to hand back.
        if (wanted != VT_EMPTY && pVar->punkVal) return S_OK;
        if (wanted == VT_DISPATCH) {
            IDispatch* disp = nullptr;
            hr = target->QueryInterface(&disp);
            if (FAILED(hr)) return hr;
            pVar->pdispVal = disp;
        } else {
            pVar->vt = VT_UNKNOWN;
            // Detach passes the reference on to the caller, who has to release it.
            pVar->punkVal = target.Detach();
        }
        return S_OK;
    }
    if (wanted == VT_EMPTY || wanted == e->value.vt) {
        // VariantCopy clears its destination first. Initialising pVar keeps it from freeing a
        // pointer field that came in with nothing but a type set.
        VariantInit(pVar);
        return VariantCopy(pVar, &e->value);
    }
    VARIANT converted;
    VariantInit(&converted);
    // Converts into a local variant so that pVar stays untouched on failure. A saved i4 of 42 read
    // as VT_BSTR gives "42". The result is then moved by plain assignment, so converted must not
    // be cleared afterwards.
    HRESULT hr = VariantChangeType(&converted, &e->value, 0, wanted);
    if (FAILED(hr)) return hr;
    *pVar = converted;
    return S_OK;
}

HRESULT CPropertyBagFile::Write(LPCOLESTR pszPropName, VARIANT* pVar) {
    if (!pszPropName || !pVar) return E_POINTER;
    const std::u16string name(pszPropName);
    if (name.empty()) return E_INVALIDARG;
    // Script callers often pass a reference to a variant, which is followed one level. Other
    // by-reference types have no text form and are refused below.
    const VARIANT& v = pVar->vt == (VT_VARIANT | VT_BYREF) && pVar->pvarVal ? *pVar->pvarVal : *pVar;
    if (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) {
        CComPtr<IPersistPropertyBag> source;
        if (!v.punkVal || FAILED(v.punkVal->QueryInterface(&source))) return DISP_E_BADVARTYPE;
        CLSID clsid{};
        HRESULT hr = source->GetClassID(&clsid);
        if (FAILED(hr)) return hr;
        CComPtr<CPropertyBagFile> child;
        // Attach adds no reference of its own, so child takes over the one a new bag has to start
        // with.
        child.Attach(new CPropertyBagFile);
        hr = source->Save(child, TRUE, TRUE);
        if (FAILED(hr)) return hr;
        // The entry is made after the object has saved itself, so a failed save leaves this bag as
        // it was.
        Entry& e = entry(name);
        // An entry holds either a child or a value; Read and writeLines test the child first, so
        // setting one means dropping the other.
        e.value.Clear();
        e.clsid = clsid;
        e.child = child;
        return S_OK;
    }
    std::string probe;
    // The text is thrown away: the call tests whether the type can be written at all, so an
    // unsupported value fails here and not when the file is saved.
    if (!formatValue(v, probe)) return DISP_E_BADVARTYPE;
    Entry& e = entry(name);
    e.child = nullptr;
    return e.value.Copy(&v);
}

void CPropertyBagFile::writeLines(std::string& out, const std::string& prefix) const {
    for (const auto& e : entries_) {
        // The prefix is already escaped and a slash inside a name is not written raw, so a raw
        // slash in the output is purely a path separator.
        const std::string name = prefix + escape(e.name, true);
        if (e.child) {
            // The object's line must come before the lines of its properties, because parseLine
            // accepts "Chart/Title" only when Chart is already an object.
            out += name + " = object:" + toUtf8(guidToString(e.clsid)) + "\n";
            e.child->writeLines(out, name + "/");
            continue;
        }
        std::string value;
        // The result needs no check, since Write and parseLine store just the types that have a
        // text form.
        formatValue(e.value, value);
        out += name + " = " + value + "\n";
    }
}

std::string CPropertyBagFile::text() const {
    std::string out = "# vodid-host property bag\n";
    writeLines(out, "");
    return out;
}

bool CPropertyBagFile::parseLine(const std::string& line, std::string& error) {
    // The first " = " ends the name, as names carry their equals signs escaped; a value may
    // contain the same characters. Likewise the first colon ends the type, so "str:a:b" holds
    // "a:b".
    const auto eq = line.find(" = ");
    if (eq == std::string::npos) {
        error = "no \" = \"";
        return false;
    }
    const std::string rawName = line.substr(0, eq);
    const std::string rest = line.substr(eq + 3);
    const auto colon = rest.find(':');
    if (colon == std::string::npos) {
        error = "no type";
        return false;
    }
    const std::string type = rest.substr(0, colon);
    const std::string value = rest.substr(colon + 1);
    // The path of nested objects: every part but the last names an object entry seen before.
    CPropertyBagFile* bag = this;
    size_t start = 0;
    // For "A/B/C" the bag moves to the child of A, then to the child of B, and C is left as the
    // name. The path is split before unescaping, so an escaped slash stays part of its name.
    for (size_t slash; (slash = rawName.find('/', start)) != std::string::npos; start = slash + 1) {
        std::u16string part;
        if (!unescape(std::string_view(rawName).substr(start, slash - start), part)) {
            error = "bad name";
            return false;
        }
        Entry* parent = bag->find(part);
        if (!parent || !parent->child) {
            error = "nested property of no object";
            return false;
        }
        bag = parent->child.p;
    }
    std::u16string name;
    if (!unescape(std::string_view(rawName).substr(start), name) || name.empty()) {
        error = "bad name";
        return false;
    }
    if (type == "object") {
        CLSID clsid{};
        if (FAILED(CLSIDFromString(fromUtf8(value).c_str(), &clsid))) {
            error = "bad class id";
            return false;
        }
        Entry& e = bag->entry(name);
        e.value.Clear();
        e.clsid = clsid;
        // A repeated object line replaces the earlier nested bag, together with the properties
        // read into it, by an empty one.
        e.child.Attach(new CPropertyBagFile);
        return true;
    }
    CComVariant v;
    // Parsed into a local value first, so a bad line does not create or change an entry. When a
    // name occurs twice, the later line wins.
    if (!parseValue(type, value, v)) {
        error = "bad " + type + " value";
        return false;
    }
    Entry& e = bag->entry(name);
    e.child = nullptr;
    e.value.Copy(&v);
    return true;
}

// Takes in the whole text or nothing: the old entries go first, and a bad line empties the bag
// again. Line numbers in errors start at 1 and count blank and comment lines too.
bool CPropertyBagFile::parse(const std::string& text, std::string* error) {
    entries_.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Accepts files with CRLF line ends. Nothing of a value is lost, because escape writes a
        // carriage return as a backslash and r.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string why;
        if (!parseLine(line, why)) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            entries_.clear();
            return false;
        }
    }
    return true;
}

// A file that cannot be opened leaves the bag unchanged, while one that cannot be parsed leaves it
// empty.
bool CPropertyBagFile::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string why;
    if (!parse(text.str(), &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return true;
}

bool writeFileReplacing(const std::string& path, const void* data, size_t size, std::string* error) {
    // A temporary file of our own (mkstemp: a new name, never an existing file or link) beside the
    // target, renamed over it once complete: readers see the old file or the new one, never a part.
    const std::filesystem::path target(path);
    // The temporary file has to lie in the target's directory, since rename cannot cross file
    // systems. A bare file name has no parent path and uses the current directory.
    const std::filesystem::path dir =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string name(1, '.');
    name.append(target.filename().string()).append(".XXXXXX");
    std::string temp = (dir / name).string();
    // mkstemp replaces the six X characters in the string itself, so afterwards temp holds the
    // real name for the rename and the removal.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        // write may take fewer bytes than asked, so the loop goes on from done. An interrupted
        // call is repeated, and a result of 0 counts as failure because it could otherwise loop
        // forever.
        const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The file gets the permissions a newly created file would (mkstemp makes it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a usual mask of 022 this gives 0644.
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
    // close stands on the left so that it runs even after an earlier failure; its own error counts
    // as well, since a delayed write error can show up there.
    ok = ::close(fd) == 0 && ok;
    // After a failure the rename is not tried, so the target keeps its old content and just the
    // temporary file is removed.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool CPropertyBagFile::save(const std::string& path, std::string* error) const {
    const std::string content = text();
    return writeFileReplacing(path, content.data(), content.size(), error);
}

} // namespace vodid::host
