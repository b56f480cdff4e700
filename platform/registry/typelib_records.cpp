/*
 * Stores type-library and interface records as registry keys and reads them back. The register
 * functions build key paths from GUIDs and hex numbers, then write value after value until one
 * fails. The query functions open the same paths and parse the text back into a record. Removal
 * works from the innermost key outwards, so that a parent goes only once nothing else needs it. No
 * state is kept between calls: the registry holds it all.
 */
#include "platform/registry/typelib_records.h"

#include "platform/registry/key_node.h"
#include "platform/registry/reg_key.h"

#include <charconv>
#include <cstdio>
#include <optional>

namespace vodid::registry {

namespace {

// Widens char by char, so it suits 7-bit text only, such as the digits produced here.
std::u16string ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Anything outside ASCII becomes '?', which no number parser here accepts, so such a name fails to
// parse instead of passing for a digit.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::u16string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return ascii(buf);
}

std::u16string versionText(WORD major, WORD minor) {
    return hex(major) + u"." + hex(minor);
}

// The whole string must be hex digits and fit a WORD: "a" gives 10, while "", "1g" and "10000"
// give nullopt.
std::optional<unsigned> parseHex(const std::string& s) {
    unsigned v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v > 0xFFFF) return std::nullopt;
    return v;
}

// Splits at the first dot, so "1.a" gives 1 and 10, and "1.2.3" fails because "2.3" is not a
// number. The outputs are written only on success; callers rely on their earlier values surviving
// a failure.
bool parseVersion(const std::u16string& text, WORD& major, WORD& minor) {
    std::string s = narrow(text);
    size_t dot = s.find('.');
    if (dot == std::string::npos) return false;
    auto a = parseHex(s.substr(0, dot));
    auto b = parseHex(s.substr(dot + 1));
    if (!a || !b) return false;
    major = static_cast<WORD>(*a);
    minor = static_cast<WORD>(*b);
    return true;
}

HRESULT fromWin32(LONG rc) {
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

std::u16string libKey(REFGUID libid) {
    return u"TypeLib\\" + guidToString(libid);
}

// Drops the status, so it is for values a record can do without.
std::u16string readString(HKEY key, const char16_t* sub, const char16_t* name) {
    std::u16string out;
    QueryString(key, sub, name, out);
    return out;
}

bool hasSubkeys(HKEY key) {
    DWORD n = 0;
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr) == ERROR_SUCCESS &&
           n > 0;
}

} // namespace

HRESULT RegisterTypeLibRecord(const TypeLibRecord& r) {
    CRegKey version;
    LONG rc =
        version.Create(HKEY_CLASSES_ROOT, (libKey(r.libid) + u"\\" + versionText(r.major, r.minor)).c_str());
    if (rc == ERROR_SUCCESS) rc = version.SetStringValue(nullptr, r.name.c_str());
    // Flags are written in decimal, unlike the version and language, which are hex; the query
    // parses them the same way.
    if (rc == ERROR_SUCCESS) rc = version.SetKeyValue(u"FLAGS", ascii(std::to_string(r.flags)).c_str());
    if (rc == ERROR_SUCCESS) rc = version.SetKeyValue(u"HELPDIR", r.helpDir.c_str());
    if (rc == ERROR_SUCCESS) rc = version.SetKeyValue((hex(r.lcid) + u"\\win32").c_str(), r.path.c_str());
    return fromWin32(rc);
}

HRESULT UnregisterTypeLibRecord(REFGUID libid, WORD major, WORD minor, LCID lcid) {
    CRegKey lib, version;
    std::u16string versionName = versionText(major, minor);
    if (lib.Open(HKEY_CLASSES_ROOT, libKey(libid).c_str()) != ERROR_SUCCESS ||
        version.Open(lib, versionName.c_str()) != ERROR_SUCCESS)
        return TYPE_E_LIBNOTREGISTERED;
    if (version.RecurseDeleteKey(hex(lcid).c_str()) != ERROR_SUCCESS) return TYPE_E_LIBNOTREGISTERED;
    // What is left besides FLAGS and HELPDIR are other languages.
    DWORD index = 0;
    bool otherLanguage = false;
    WCHAR name[256];
    // EnumKey replaces cch with the length of the name, so the buffer size is set again before
    // each call.
    for (DWORD cch = 256; version.EnumKey(index, name, &cch) == ERROR_SUCCESS; cch = 256, ++index) {
        std::u16string n(name, cch);
        if (foldName(n) != u"FLAGS" && foldName(n) != u"HELPDIR") otherLanguage = true;
    }
    // Gives up this function's own handle before the key is deleted through its parent.
    version.Close();
    if (!otherLanguage) {
        if (LONG rc = lib.RecurseDeleteKey(versionName.c_str()); rc != ERROR_SUCCESS) return fromWin32(rc);
    }
    if (!hasSubkeys(lib)) {
        lib.Close();
        return fromWin32(RegDeleteTreeW(HKEY_CLASSES_ROOT, libKey(libid).c_str()));
    }
    return S_OK;
}

HRESULT QueryTypeLibRecord(REFGUID libid, WORD major, WORD minor, LCID lcid, TypeLibRecord& out) {
    CRegKey lib;
    if (lib.Open(HKEY_CLASSES_ROOT, libKey(libid).c_str(), KEY_READ) != ERROR_SUCCESS)
        return TYPE_E_LIBNOTREGISTERED;
    std::optional<WORD> best;
    std::u16string bestName;
    WCHAR name[256];
    DWORD index = 0;
    for (DWORD cch = 256; lib.EnumKey(index, name, &cch) == ERROR_SUCCESS; cch = 256, ++index) {
        WORD ma = 0, mi = 0;
        std::u16string n(name, cch);
        // When 1.2 is asked for and 1.1, 1.3, 1.a and 2.0 exist, 1.1 and 2.0 are skipped here and
        // 1.a wins over 1.3, since minors compare as numbers (10 against 3).
        if (!parseVersion(n, ma, mi) || ma != major || mi < minor) continue;
        if (!best || mi > *best) {
            best = mi;
            // The name is kept as enumerated: a key spelled "1.0A" could not be found again under
            // the rebuilt text "1.a".
            bestName = n;
        }
    }
    if (!best) return TYPE_E_LIBNOTREGISTERED;
    // The low ten bits are the primary language: 0x409 tries the keys "409", "9" and "0" in turn.
    const LCID candidates[] = {lcid, static_cast<LCID>(lcid & 0x3FF), 0};
    for (LCID l : candidates) {
        std::u16string path;
        // Only the chosen version is searched; a lower minor that has the language is not tried.
        if (QueryString(lib, (bestName + u"\\" + hex(l) + u"\\win32").c_str(), nullptr, path) !=
            ERROR_SUCCESS)
            continue;
        // Reset only after a path was found, so a failed query leaves the caller's record
        // untouched.
        out = TypeLibRecord();
        out.libid = libid;
        out.major = major;
        out.minor = *best;
        out.lcid = l;
        out.path = path;
        out.name = readString(lib, bestName.c_str(), nullptr);
        out.helpDir = readString(lib, (bestName + u"\\HELPDIR").c_str(), nullptr);
        // Stays 0 when the FLAGS text does not start with a decimal number.
        unsigned long flags = 0;
        std::string f = narrow(readString(lib, (bestName + u"\\FLAGS").c_str(), nullptr));
        std::from_chars(f.data(), f.data() + f.size(), flags);
        out.flags = static_cast<WORD>(flags);
        return S_OK;
    }
    return TYPE_E_LIBNOTREGISTERED;
}

HRESULT RegisterInterfaceRecord(const InterfaceRecord& r) {
    CRegKey key;
    LONG rc = key.Create(HKEY_CLASSES_ROOT, (u"Interface\\" + guidToString(r.iid)).c_str());
    if (rc == ERROR_SUCCESS) rc = key.SetStringValue(nullptr, r.name.c_str());
    if (rc == ERROR_SUCCESS && !(r.proxyStubClsid == GUID_NULL))
        rc = key.SetKeyValue(u"ProxyStubClsid32", guidToString(r.proxyStubClsid).c_str());
    if (rc == ERROR_SUCCESS && !(r.libid == GUID_NULL)) {
        rc = key.SetKeyValue(u"TypeLib", guidToString(r.libid).c_str());
        // Version is a named value on the TypeLib key itself, beside the default value that holds
        // the LIBID.
        if (rc == ERROR_SUCCESS)
            rc = key.SetKeyValue(u"TypeLib", (versionText(r.major, r.minor)).c_str(), u"Version");
    }
    return fromWin32(rc);
}

HRESULT UnregisterInterfaceRecord(REFIID iid) {
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"Interface\\" + guidToString(iid)).c_str());
    // Only a missing key means "not registered"; other failures, such as denied access, keep their
    // own code.
    return rc == ERROR_FILE_NOT_FOUND ? REGDB_E_IIDNOTREG : fromWin32(rc);
}

HRESULT QueryInterfaceRecord(REFIID iid, InterfaceRecord& out) {
    CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, (u"Interface\\" + guidToString(iid)).c_str(), KEY_READ) != ERROR_SUCCESS)
        return REGDB_E_IIDNOTREG;
    out = InterfaceRecord();
    out.iid = iid;
    out.name = readString(key, nullptr, nullptr);
    parseGuid(readString(key, u"ProxyStubClsid32", nullptr), out.proxyStubClsid);
    parseGuid(readString(key, u"TypeLib", nullptr), out.libid);
    // Without a readable Version value both numbers keep the 0 set by the reset above.
    parseVersion(readString(key, u"TypeLib", u"Version"), out.major, out.minor);
    return S_OK;
}

} // namespace vodid::registry
