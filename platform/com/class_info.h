// IProvideClassInfo / IProvideClassInfo2: an object's coclass type information and its default event
// interface, answered from the coclass table (IProvideClassInfo2Impl).
#pragma once

#include "platform/com/type_info.h"

inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

class IProvideClassInfo : public IUnknown {
public:
    virtual HRESULT GetClassInfo(ITypeInfo** ppTI) = 0;
};
class IProvideClassInfo2 : public IProvideClassInfo {
public:
    virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;
};
VODID_INTERFACE_IID(IProvideClassInfo, IID_IProvideClassInfo)
VODID_INTERFACE_IID(IProvideClassInfo2, IID_IProvideClassInfo2)

// Answers from the registered coclass table of pcoclsid; the default source is psrcid when given, else the
// implemented type flagged default and source.
template <const CLSID* pcoclsid, const IID* psrcid = nullptr>
class IProvideClassInfo2Impl : public IProvideClassInfo2 {
public:
    HRESULT GetClassInfo(ITypeInfo** ppTI) override {
        if (!ppTI) return E_POINTER;
        *ppTI = nullptr;
        const vodid::com::TypeInfoData* t = vodid::com::find_type_info(*pcoclsid);
        return t ? vodid::com::CreateTypeInfoFromTable(*t, ppTI) : TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetGUID(DWORD kind, GUID* pGUID) override {
        if (!pGUID) return E_POINTER;
        *pGUID = GUID_NULL;
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
        if (psrcid) {
            *pGUID = *psrcid;
            return S_OK;
        }
        const vodid::com::TypeInfoData* t = vodid::com::find_type_info(*pcoclsid);
        if (!t) return E_UNEXPECTED;
        for (const vodid::com::ImplementedType& i : t->implemented) {
            if ((i.flags & IMPLTYPEFLAG_FDEFAULT) && (i.flags & IMPLTYPEFLAG_FSOURCE) && i.type) {
                *pGUID = i.type->guid;
                return S_OK;
            }
        }
        return E_UNEXPECTED;
    }
};
