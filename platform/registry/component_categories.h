// Component categories, as the platform's category manager keeps them under HKEY_CLASSES_ROOT:
//   Component Categories\{CATID}  with one value per language, named by the LCID in hex ("409")
//   CLSID\{CLSID}\Implemented Categories\{CATID}   and   ...\Required Categories\{CATID}
#pragma once

#include "platform/base/guid.h"

#include <string>
#include <vector>

namespace vodid::registry {

struct CategoryInfo {
    GUID catid = GUID_NULL;
    LCID lcid = 0x409;
    std::u16string description;
};

HRESULT RegisterCategories(const std::vector<CategoryInfo>& categories);
// Removes the categories' keys (missing ones are no error).
HRESULT UnRegisterCategories(const std::vector<GUID>& catids);
// The description in that language, else in any language. REGDB_E_KEYMISSING for an unknown category.
HRESULT GetCategoryDesc(REFGUID catid, LCID lcid, std::u16string& description);

HRESULT RegisterClassImplCategories(REFCLSID clsid, const std::vector<GUID>& catids);
// Removes the entries, and the "Implemented Categories" key when it is left empty.
HRESULT UnRegisterClassImplCategories(REFCLSID clsid, const std::vector<GUID>& catids);
HRESULT RegisterClassReqCategories(REFCLSID clsid, const std::vector<GUID>& catids);
HRESULT UnRegisterClassReqCategories(REFCLSID clsid, const std::vector<GUID>& catids);

// The categories a class implements (empty when none or unknown class).
std::vector<GUID> ClassImplCategories(REFCLSID clsid);
// The registered classes that implement a category, in registry order.
std::vector<CLSID> ClassesOfCategory(REFGUID catid);

} // namespace vodid::registry
