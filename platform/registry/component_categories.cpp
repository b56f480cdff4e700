/*
 * Keeps component categories in the registry: their descriptions by language, and the lists of
 * categories each class implements or requires. The public calls for both lists share
 * addClassCategories and removeClassCategories and differ only in the key name. Changes are made
 * one entry at a time and stop at the first error, so entries handled before it stay changed.
 */
#include "platform/registry/component_categories.h"

#include "platform/registry/reg_key.h"

#include <cstdio>

namespace vodid::registry {

namespace {

HRESULT fromWin32(LONG rc) {
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

std::u16string categoryKey(REFGUID catid) {
    return u"Component Categories\\" + guidToString(catid);
}

// Lower-case hex without leading zeros: 0x0409 becomes "409". Writing and reading both use this,
// so the value names match.
std::u16string lcidName(LCID lcid) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", lcid);
    return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

// Collects the names before the caller works with them. A failed enumeration ends the list just as
// its normal end does.
std::vector<std::u16string> subkeyNames(HKEY key) {
    std::vector<std::u16string> names;
    WCHAR name[256];
    DWORD index = 0;
    // The call takes cch as the buffer size and returns the name's length in it, so it must be set
    // back to 256 before each round.
    for (DWORD cch = 256;
         RegEnumKeyExW(key, index, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         cch = 256, ++index)
        names.emplace_back(name, cch);
    return names;
}

// The presence of the subkey is the whole record; no value is stored in it. Creating one that
// exists just opens it, so registering twice does no harm.
HRESULT addClassCategories(REFCLSID clsid, const char16_t* list, const std::vector<GUID>& catids) {
    std::u16string base = u"CLSID\\" + guidToString(clsid) + u"\\" + list;
    for (const auto& catid : catids) {
        CRegKey key;
        if (LONG rc = key.Create(HKEY_CLASSES_ROOT, (base + u"\\" + guidToString(catid)).c_str());
            rc != ERROR_SUCCESS)
            return fromWin32(rc);
    }
    return S_OK;
}

HRESULT removeClassCategories(REFCLSID clsid, const char16_t* list, const std::vector<GUID>& catids) {
    std::u16string base = u"CLSID\\" + guidToString(clsid) + u"\\" + list;
    CRegKey key;
    // Without the list key there is nothing to remove, which counts as success.
    if (key.Open(HKEY_CLASSES_ROOT, base.c_str()) != ERROR_SUCCESS) return S_OK;
    for (const auto& catid : catids) {
        LONG rc = key.RecurseDeleteKey(guidToString(catid).c_str());
        // A category that was not listed is skipped, so removal can be repeated.
        if (rc != ERROR_SUCCESS && rc != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return fromWin32(rc);
    }
    DWORD subkeys = 0, values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    key.Close();
    // The list key goes only when nothing is left: with two categories and one removed, subkeys is
    // 1 and the key stays. The handle is closed before the key is deleted.
    if (subkeys == 0 && values == 0) return fromWin32(RegDeleteKeyW(HKEY_CLASSES_ROOT, base.c_str()));
    return S_OK;
}

} // namespace

// Two entries with the same catid and different LCIDs fill one key with two values, such as "409"
// and "407".
HRESULT RegisterCategories(const std::vector<CategoryInfo>& categories) {
    for (const auto& c : categories) {
        CRegKey key;
        LONG rc = key.Create(HKEY_CLASSES_ROOT, categoryKey(c.catid).c_str());
        if (rc == ERROR_SUCCESS) rc = key.SetStringValue(lcidName(c.lcid).c_str(), c.description.c_str());
        if (rc != ERROR_SUCCESS) return fromWin32(rc);
    }
    return S_OK;
}

HRESULT UnRegisterCategories(const std::vector<GUID>& catids) {
    for (const auto& catid : catids) {
        // Removes the descriptions in all languages at once. The lists under the classes are not
        // touched and may still name the category.
        LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, categoryKey(catid).c_str());
        if (rc != ERROR_SUCCESS && rc != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return fromWin32(rc);
    }
    return S_OK;
}

HRESULT GetCategoryDesc(REFGUID catid, LCID lcid, std::u16string& description) {
    description.clear();
    CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, categoryKey(catid).c_str(), KEY_READ) != ERROR_SUCCESS)
        return REGDB_E_KEYMISSING;
    // The wanted language is tried first; the loop below then takes the first named value that can
    // be read as a string.
    if (QueryString(key, nullptr, lcidName(lcid).c_str(), description) == ERROR_SUCCESS) return S_OK;
    WCHAR name[256];
    DWORD cch = 256;
    for (DWORD i = 0; RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         cch = 256, ++i) {
        // A length of 0 is the key's default value, which belongs to no language.
        if (cch > 0 && QueryString(key, nullptr, name, description) == ERROR_SUCCESS) return S_OK;
    }
    return REGDB_E_KEYMISSING;
}

HRESULT RegisterClassImplCategories(REFCLSID clsid, const std::vector<GUID>& catids) {
    return addClassCategories(clsid, u"Implemented Categories", catids);
}

HRESULT UnRegisterClassImplCategories(REFCLSID clsid, const std::vector<GUID>& catids) {
    return removeClassCategories(clsid, u"Implemented Categories", catids);
}

HRESULT RegisterClassReqCategories(REFCLSID clsid, const std::vector<GUID>& catids) {
    return addClassCategories(clsid, u"Required Categories", catids);
}

HRESULT UnRegisterClassReqCategories(REFCLSID clsid, const std::vector<GUID>& catids) {
    return removeClassCategories(clsid, u"Required Categories", catids);
}

std::vector<GUID> ClassImplCategories(REFCLSID clsid) {
    std::vector<GUID> out;
    CRegKey key;
    if (key.Open(HKEY_CLASSES_ROOT, (u"CLSID\\" + guidToString(clsid) + u"\\Implemented Categories").c_str(),
                 KEY_READ) != ERROR_SUCCESS)
        return out;
    for (const auto& name : subkeyNames(key)) {
        GUID g;
        // Subkeys whose names are not GUIDs are passed over.
        if (parseGuid(name, g)) out.push_back(g);
    }
    return out;
}

// Opens a key for each registered class, so the cost grows with the number of classes, not with
// the size of the category. Only implemented categories count, not required ones.
std::vector<CLSID> ClassesOfCategory(REFGUID catid) {
    std::vector<CLSID> out;
    CRegKey classes;
    if (classes.Open(HKEY_CLASSES_ROOT, u"CLSID", KEY_READ) != ERROR_SUCCESS) return out;
    std::u16string wanted = u"\\Implemented Categories\\" + guidToString(catid);
    for (const auto& name : subkeyNames(classes)) {
        GUID clsid;
        if (!parseGuid(name, clsid)) continue;
        CRegKey impl;
        // Being able to open the subkey is the test; the path is relative to the open CLSID key.
        if (impl.Open(classes, (name + wanted).c_str(), KEY_READ) == ERROR_SUCCESS) out.push_back(clsid);
    }
    return out;
}

} // namespace vodid::registry
