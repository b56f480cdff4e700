// IDispatch of a dual interface, built from the interface's type-information table (ATL's IDispatchImpl).
//
//   class CVodidItem : ..., public IDispatchImpl<IVodidItem, &IID_IVodidItem, &LIBID_DASTRELLLib> { ... };
//
// The table of the interface must be registered (vodid::com::register_type_library) before the first
// call; GetIDsOfNames ignores case, Invoke maps DISPPARAMS onto the declared parameters and calls the
// member through the vtable of I.
#pragma once

#include "platform/com/type_info.h"

template <class I, const IID* piid = nullptr, const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public I {
public:
    static const IID& interface_iid() { return piid ? *piid : vodid::uuid_of<I>(); }
    static const vodid::com::TypeInfoData* type_table() {
        static const vodid::com::TypeInfoData* t = vodid::com::find_type_info(interface_iid());
        return t ? t : vodid::com::find_type_info(interface_iid());
    }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = type_table() ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        if (iTInfo != 0) return DISP_E_BADINDEX;
        const vodid::com::TypeInfoData* t = type_table();
        if (!t) return TYPE_E_ELEMENTNOTFOUND;
        return vodid::com::CreateTypeInfoFromTable(*t, ppTInfo);
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        const vodid::com::TypeInfoData* t = type_table();
        if (!t) return E_NOTIMPL;
        return vodid::com::GetIDsOfNamesTable(*t, rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        const vodid::com::TypeInfoData* t = type_table();
        if (!t) return E_NOTIMPL;
        return vodid::com::InvokeTable(*t, static_cast<I*>(this), dispIdMember, wFlags, pDispParams,
                                       pVarResult, pExcepInfo, puArgErr);
    }
};

// Error-info support for the interfaces listed (ATL's ISupportErrorInfoImpl for one interface).
#include "platform/com/error_info.h"
template <const IID* piid> class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return IsEqualIID(riid, *piid) ? S_OK : S_FALSE;
    }
};
