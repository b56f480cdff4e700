// LoadRegTypeLib / RegisterTypeLib / UnRegisterTypeLib over the registry's type-library records.
#include "platform/com/type_info.h"
#include "platform/registry/typelib_records.h"

// Asks the registry for a record first, then looks for matching tables in this process; only
// tables found here can become an ITypeLib. *pptlib is nulled before the lookup, so it is already
// null on every early return after that.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD major, WORD minor, LCID lcid, ITypeLib** pptlib) {
    if (!pptlib) return E_INVALIDARG;
    *pptlib = nullptr;
    vodid::registry::TypeLibRecord rec;
    HRESULT hr = vodid::registry::QueryTypeLibRecord(rguid, major, minor, lcid, rec);
    if (FAILED(hr)) return hr;
    // The record may carry another version than the one asked for, so its version is tried first
    // and the requested one is the fallback.
    const vodid::com::TypeLibData* lib = vodid::com::find_type_library(rguid, rec.major, rec.minor);
    if (!lib) lib = vodid::com::find_type_library(rguid, major, minor);
    if (!lib) return TYPE_E_LIBNOTREGISTERED; // registered, but its tables are not part of this process
    return vodid::com::CreateTypeLibFromTable(*lib, pptlib);
}

// Answers from the record alone, so the library's tables need not be in this process. *path is
// left unwritten when the lookup fails.
HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT major, USHORT minor, LCID lcid, BSTR* path) {
    if (!path) return E_INVALIDARG;
    vodid::registry::TypeLibRecord rec;
    HRESULT hr = vodid::registry::QueryTypeLibRecord(guid, major, minor, lcid, rec);
    if (FAILED(hr)) return hr;
    *path = SysAllocStringLen(rec.path.data(), static_cast<UINT>(rec.path.size()));
    return S_OK;
}

// Writes the library record first, then one record for each automation-compatible interface, tied
// to it by libid and version. A type whose information cannot be read is skipped, while a failed
// registry write ends the call.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR path, LPCOLESTR helpDir) {
    if (!ptlib || !path) return E_INVALIDARG;
    TLIBATTR* attr = nullptr;
    HRESULT hr = ptlib->GetLibAttr(&attr);
    if (FAILED(hr)) return hr;
    vodid::registry::TypeLibRecord rec;
    rec.libid = attr->guid;
    rec.major = attr->wMajorVerNum;
    rec.minor = attr->wMinorVerNum;
    rec.lcid = attr->lcid;
    rec.flags = attr->wLibFlags;
    // The attributes belong to the type library, so the fields are copied out before they are
    // handed back.
    ptlib->ReleaseTLibAttr(attr);
    BSTR name = nullptr;
    // Index -1 asks about the library itself, not one of its types. The library's own name is the
    // fallback, and with neither the record gets an empty name.
    ptlib->GetDocumentation(-1, nullptr, &name, nullptr, nullptr); // the help string names the library
    if (!name) ptlib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
    rec.name = name ? std::u16string(name, SysStringLen(name)) : std::u16string();
    SysFreeString(name);
    rec.path = path;
    if (helpDir) rec.helpDir = helpDir;
    hr = vodid::registry::RegisterTypeLibRecord(rec);
    if (FAILED(hr)) return hr;

    // Dual and dispatch interfaces go through the automation marshaller.
    for (UINT i = 0, n = ptlib->GetTypeInfoCount(); i < n; ++i) {
        TYPEKIND kind;
        if (FAILED(ptlib->GetTypeInfoType(i, &kind)) || (kind != TKIND_INTERFACE && kind != TKIND_DISPATCH))
            continue;
        CComPtr<ITypeInfo> ti;
        if (FAILED(ptlib->GetTypeInfo(i, &ti))) continue;
        TYPEATTR* ta = nullptr;
        if (FAILED(ti->GetTypeAttr(&ta))) continue;
        const bool automation =
            kind == TKIND_DISPATCH || (ta->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION));
        vodid::registry::InterfaceRecord ir;
        ir.iid = ta->guid;
        // Released ahead of the automation test, so skipped types give their attributes back too;
        // the guid and flags have been read by now.
        ti->ReleaseTypeAttr(ta);
        if (!automation) continue;
        BSTR iname = nullptr;
        ti->GetDocumentation(MEMBERID_NIL, &iname, nullptr, nullptr, nullptr);
        ir.name = iname ? std::u16string(iname, SysStringLen(iname)) : std::u16string();
        SysFreeString(iname);
        ir.proxyStubClsid = kind == TKIND_DISPATCH ? CLSID_PSDispatch : CLSID_PSOAInterface;
        ir.libid = rec.libid;
        ir.major = rec.major;
        ir.minor = rec.minor;
        hr = vodid::registry::RegisterInterfaceRecord(ir);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Interface records are found through the in-process tables, so without those only the library
// record is removed. The result of that last removal is the one returned.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD major, WORD minor, LCID lcid, SYSKIND) {
    const vodid::com::TypeLibData* lib = vodid::com::find_type_library(libID, major, minor);
    if (lib) {
        for (const vodid::com::TypeInfoData* t : lib->types) {
            if (t->kind != TKIND_INTERFACE && t->kind != TKIND_DISPATCH) continue;
            vodid::registry::InterfaceRecord ir;
            // An IID may be registered under another library, so its record goes only if it names
            // this libid.
            if (SUCCEEDED(vodid::registry::QueryInterfaceRecord(t->guid, ir)) && IsEqualGUID(ir.libid, libID))
                vodid::registry::UnregisterInterfaceRecord(t->guid);
        }
    }
    return vodid::registry::UnregisterTypeLibRecord(libID, major, minor, lcid);
}
