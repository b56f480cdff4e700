// Registry entries of a control class (AfxOleRegisterControlClass).
#include <string>

#include "platform/base/guid.h"
#include "platform/registry/registry.h"
#include "platform/ui/ole_control.h"
#include "platform/ui/resources.h"

namespace vodid::ui {

std::u16string instance_path(HINSTANCE hInstance) {
    return vodid::com::module_path_of(hInstance);
}

// Builds the whole list of entries before writing any of them, so a missing ProgID or module path
// returns FALSE with the registry untouched.
BOOL register_control_class(HINSTANCE hInstance, REFCLSID clsid, LPCTSTR pszProgID, UINT idTypeName,
                            UINT idBitmap, int nRegFlags, DWORD dwMiscStatus, REFGUID tlid, WORD wVerMajor,
                            WORD wVerMinor) {
    using vodid::registry::SetString;
    if (!pszProgID || !*pszProgID) return FALSE;
    CString typeName;
    // When the type name string is not found, the ProgID takes its place, so the class still gets
    // a display name.
    if (!findStringFrom(hInstance, hInstance, idTypeName, typeName)) typeName = pszProgID;
    const std::u16string path = instance_path(hInstance);
    if (path.empty()) return FALSE;
    const std::u16string clsidText = vodid::guidToString(clsid);
    const std::u16string key = u"CLSID\\" + clsidText;
    const std::u16string progId = pszProgID;

    struct Entry {
        std::u16string key;
        const char16_t* name; // null: the key's default value
        std::u16string value;
    };
    // Numbers are stored as decimal text: version 1 and 0 gives "1.0", and bitmap id 101 gives the
    // module path followed by ", 101". The subkey 1 of MiscStatus is the content aspect; the
    // default of 0 above it serves the other aspects.
    std::vector<Entry> entries = {
        {key, nullptr, typeName.str()},
        {key + u"\\ProgID", nullptr, progId},
        {key + u"\\InprocServer32", nullptr, path},
        {key + u"\\Control", nullptr, u""},
        {key + u"\\MiscStatus", nullptr, u"0"},
        {key + u"\\MiscStatus\\1", nullptr, CString::FromUtf8(std::to_string(dwMiscStatus)).str()},
        {key + u"\\ToolboxBitmap32", nullptr,
         path + u", " + CString::FromUtf8(std::to_string(idBitmap)).str()},
        {key + u"\\TypeLib", nullptr, vodid::guidToString(tlid)},
        {key + u"\\Version", nullptr,
         CString::FromUtf8(std::to_string(wVerMajor) + "." + std::to_string(wVerMinor)).str()},
        {progId, nullptr, typeName.str()},
        {progId + u"\\CLSID", nullptr, clsidText},
    };
    // Apartment is tested first, so it wins when both threading flags are set; with neither, no
    // ThreadingModel value is written.
    if (nRegFlags & afxRegApartmentThreading)
        entries.push_back({key + u"\\InprocServer32", u"ThreadingModel", u"Apartment"});
    else if (nRegFlags & afxRegFreeThreading)
        entries.push_back({key + u"\\InprocServer32", u"ThreadingModel", u"Free"});
    if (nRegFlags & afxRegInsertable) {
        entries.push_back({key + u"\\Insertable", nullptr, u""});
        entries.push_back({progId + u"\\Insertable", nullptr, u""});
    }
    // The first failed write ends the call with FALSE; entries written before it stay in the
    // registry.
    for (const Entry& e : entries)
        if (SetString(HKEY_CLASSES_ROOT, e.key.c_str(), e.name, e.value) != ERROR_SUCCESS) return FALSE;
    return TRUE;
}

} // namespace vodid::ui
