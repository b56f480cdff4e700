/*
 * Looks up COM class registrations under HKEY_CLASSES_ROOT and decides who may connect to a
 * server. The simple class look-ups go through classString, which folds the ways a registration
 * can be absent into one error code. GetClassAppId yields the GUID that GetAppId takes, and the
 * access text read there is in the form AccessAllows expects. Nothing is kept here between calls.
 */
#include "platform/registry/class_registration.h"

#include "platform/registry/registry.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <vector>

namespace vodid::registry {

namespace {

std::u16string clsidKey(REFCLSID clsid) {
    return u"CLSID\\" + guidToString(clsid);
}

// A null sub reads the class key itself and a null value reads the default value. Missing,
// malformed and empty data all mean "not registered"; other registry errors are passed on as
// HRESULTs.
HRESULT classString(REFCLSID clsid, const char16_t* sub, const char16_t* value, std::u16string& out) {
    std::u16string path = clsidKey(clsid);
    if (sub) path += std::u16string(u"\\") + sub;
    LONG rc = QueryString(HKEY_CLASSES_ROOT, path.c_str(), value, out);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_INVALID_DATA || (rc == ERROR_SUCCESS && out.empty()))
        return REGDB_E_CLASSNOTREG;
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

// Splits at ';', ',' and null, the last being what parts the items of a multi-string. "uid:1000;
// Users" gives "uid:1000" and "Users".
std::vector<std::u16string> accessEntries(const std::u16string& text) {
    std::vector<std::u16string> out;
    std::u16string current;
    // The added ';' closes the last entry, which would otherwise be lost.
    for (char16_t c : text + u';') {
        if (c == u';' || c == u',' || c == u'\0') {
            size_t a = current.find_first_not_of(u" \t");
            size_t b = current.find_last_not_of(u" \t");
            // Blank entries, as in ";;", are dropped.
            if (a != std::u16string::npos) out.push_back(current.substr(a, b - a + 1));
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

// The whole text must be a number: for "12x" parsing stops at the x and the result is false,
// though out may already hold 12.
bool parseId(const std::string& text, unsigned long& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Thread-safe user and group look-ups.
bool userName(uid_t uid, std::string& name) {
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    // A return of 0 with found still null means there is no such user, so both are tested. The
    // strings in pw point into buf and must be copied out before it goes.
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return false;
    name = pw.pw_name;
    return true;
}

bool userId(const std::string& name, uid_t& uid) {
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return false;
    uid = pw.pw_uid;
    return true;
}

bool groupId(const std::string& name, gid_t& gid) {
    group gr{};
    group* found = nullptr;
    // Larger than the user buffers because a group record also carries its member list.
    std::vector<char> buf(65536);
    if (::getgrnam_r(name.c_str(), &gr, buf.data(), buf.size(), &found) != 0 || !found) return false;
    gid = gr.gr_gid;
    return true;
}

// The primary group is compared first, since that needs no look-up; the supplementary groups need
// the user's name.
bool inGroup(uid_t uid, gid_t primary, gid_t wanted) {
    if (primary == wanted) return true;
    std::string name;
    if (!userName(uid, name)) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // A negative result means the array was too small and count now holds the needed size, so one
    // retry follows with that much room.
    if (::getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == wanted) return true;
    return false;
}

} // namespace

HRESULT GetInprocServer(REFCLSID clsid, std::u16string& path, std::u16string* threadingModel) {
    HRESULT hr = classString(clsid, u"InprocServer32", nullptr, path);
    // A missing threading model is no error and just gives an empty string. When the server
    // look-up fails, the string is left as it was.
    if (SUCCEEDED(hr) && threadingModel &&
        QueryString(HKEY_CLASSES_ROOT, (clsidKey(clsid) + u"\\InprocServer32").c_str(), u"ThreadingModel",
                    *threadingModel) != ERROR_SUCCESS)
        threadingModel->clear();
    return hr;
}

HRESULT GetLocalServer(REFCLSID clsid, std::u16string& commandLine) {
    return classString(clsid, u"LocalServer32", nullptr, commandLine);
}

HRESULT GetClassAppId(REFCLSID clsid, GUID& appId) {
    appId = GUID_NULL;
    std::u16string text;
    LONG rc = QueryString(HKEY_CLASSES_ROOT, clsidKey(clsid).c_str(), u"AppID", text);
    // This code can mean a missing class or a missing value, so opening the class key tells the
    // two apart.
    if (rc == ERROR_FILE_NOT_FOUND) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, clsidKey(clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return REGDB_E_CLASSNOTREG;
        RegCloseKey(key);
        return REGDB_E_KEYMISSING;
    }
    if (rc != ERROR_SUCCESS || !parseGuid(text, appId)) return REGDB_E_KEYMISSING;
    return S_OK;
}

// Tries the CLSID of the name, then follows CurVer: "A.B" without a CLSID but with CurVer "A.B.1"
// continues at "A.B.1\CLSID".
HRESULT ClsidFromProgId(std::u16string_view progId, CLSID& clsid) {
    clsid = GUID_NULL;
    std::u16string name(progId);
    // The limit of eight rounds ends a CurVer chain that loops. The name becomes part of a key
    // path, so one with a backslash is refused, and this holds for names read from CurVer too.
    for (int hops = 0; hops < 8 && !name.empty() && name.find(u'\\') == std::u16string::npos; ++hops) {
        std::u16string text;
        LONG rc = QueryString(HKEY_CLASSES_ROOT, (name + u"\\CLSID").c_str(), nullptr, text);
        // A CLSID that is present settles the matter, even when its text cannot be parsed.
        if (rc == ERROR_SUCCESS) return parseGuid(text, clsid) ? S_OK : REGDB_E_CLASSNOTREG;
        if (QueryString(HKEY_CLASSES_ROOT, (name + u"\\CurVer").c_str(), nullptr, text) != ERROR_SUCCESS)
            break;
        name = text;
    }
    return CO_E_CLASSSTRING;
}

HRESULT ProgIdFromClsid(REFCLSID clsid, std::u16string& progId) {
    return classString(clsid, u"ProgID", nullptr, progId);
}

HRESULT VersionIndependentProgIdFromClsid(REFCLSID clsid, std::u16string& progId) {
    return classString(clsid, u"VersionIndependentProgID", nullptr, progId);
}

HRESULT GetAppId(REFGUID appId, AppIdRegistration& out) {
    out = AppIdRegistration();
    std::u16string path = u"AppID\\" + guidToString(appId);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REGDB_E_KEYMISSING;
    // The results are ignored because these values are optional.
    QueryString(key, nullptr, nullptr, out.name);
    QueryString(key, nullptr, u"LocalService", out.localService);
    QueryString(key, nullptr, u"ServiceParameters", out.serviceParameters);
    DWORD type = 0, size = 0;
    // The first call fetches only type and size in bytes; a value that is not a string type is
    // treated as absent.
    if (RegQueryValueExW(key, u"AccessPermission", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
        std::u16string text(size / 2, u'\0');
        if (RegQueryValueExW(key, u"AccessPermission", nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size) == ERROR_SUCCESS) {
            text.resize(size / 2);
            // Strips the terminators at the end, while nulls between items stay.
            while (!text.empty() && text.back() == 0)
                text.pop_back();
            out.hasAccessPermission = true;
            out.accessPermission = text; // multi-string items keep their nulls: separators for AccessAllows
        }
    }
    RegCloseKey(key);
    return S_OK;
}

// Root and the server's own user pass before the list is read, so no setting can lock them out.
// Otherwise the first matching entry admits the peer; there are no denying entries, so order does
// not affect the result.
bool AccessAllows(const std::u16string* accessPermission, uid_t peerUid, gid_t peerGid, uid_t serverUid) {
    if (peerUid == 0 || peerUid == serverUid) return true;
    if (!accessPermission) return false;
    for (const auto& entry : accessEntries(*accessPermission)) {
        std::string e;
        bool ascii = true;
        for (char16_t c : entry) {
            if (c > 0x7F) ascii = false;
            e += static_cast<char>(c);
        }
        // The cast above keeps only the low byte, so U+0155 would turn into 'U' and could make a
        // foreign text read "Users". Such entries are skipped.
        if (!ascii) continue;
        auto hasPrefix = [&](const char* p) { return e.rfind(p, 0) == 0; };
        unsigned long id = 0;
        if (e == "Users" || e == "users") return true;
        // Compared at full width, so a number too large for a uid cannot wrap round to a match.
        if (hasPrefix("uid:") && parseId(e.substr(4), id) && id == peerUid) return true;
        if (hasPrefix("gid:") && parseId(e.substr(4), id) &&
            inGroup(peerUid, peerGid, static_cast<gid_t>(id)))
            return true;
        uid_t uid = 0;
        gid_t gid = 0;
        if (hasPrefix("user:") && userId(e.substr(5), uid) && uid == peerUid) return true;
        if (hasPrefix("group:") && groupId(e.substr(6), gid) && inGroup(peerUid, peerGid, gid)) return true;
    }
    return false;
}

} // namespace vodid::registry
