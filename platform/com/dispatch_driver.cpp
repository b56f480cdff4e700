/*
 * Calls an object's properties and methods through IDispatch. The by-name forms resolve the name
 * with GetIDOfName, return its failure if it has one, and otherwise continue in the DISPID form.
 * Puts meet in the static helper and method calls in the DISPID form of InvokeN. They share
 * m_excep, which is emptied before each Invoke, so a failed name lookup leaves the earlier details
 * in place.
 */
#include "platform/com/dispatch_driver.h"

#include "platform/com/error_info.h"

CComDispatchDriver::~CComDispatchDriver() {
    // The driver owns the strings a failed call left in m_excep.
    vodid::com::clear_excepinfo(&m_excep);
}

HRESULT CComDispatchDriver::GetIDOfName(LPCOLESTR lpsz, DISPID* pdispid) {
    // p is null in a default-constructed driver and when the wrapped object refused IDispatch.
    if (!p) return E_POINTER;
    LPOLESTR name = const_cast<LPOLESTR>(lpsz);
    return p->GetIDsOfNames(IID_NULL, &name, 1, 0x0400, pdispid);
}

HRESULT CComDispatchDriver::GetProperty(DISPID id, VARIANT* pVar) {
    if (!p) return E_POINTER;
    if (!pVar) return E_POINTER;
    vodid::com::clear_excepinfo(&m_excep);
    DISPPARAMS dp{nullptr, nullptr, 0, 0};
    // Frees the old value, so pVar must already be an initialised variant.
    VariantClear(pVar);
    return p->Invoke(id, IID_NULL, 0x0400, DISPATCH_PROPERTYGET, &dp, pVar, &m_excep, nullptr);
}

HRESULT CComDispatchDriver::GetPropertyByName(LPCOLESTR lpsz, VARIANT* pVar) {
    DISPID id;
    HRESULT hr = GetIDOfName(lpsz, &id);
    return SUCCEEDED(hr) ? GetProperty(id, pVar) : hr;
}

static HRESULT put(IDispatch* d, DISPID id, VARIANT* v, WORD flags, EXCEPINFO* ei) {
    if (!d) return E_POINTER;
    DISPID named = DISPID_PROPERTYPUT;
    // The single argument is also the named one, as a put requires; both counts are therefore 1.
    DISPPARAMS dp{v, &named, 1, 1};
    return d->Invoke(id, IID_NULL, 0x0400, flags, &dp, nullptr, ei, nullptr);
}

HRESULT CComDispatchDriver::PutProperty(DISPID id, VARIANT* pVar) {
    vodid::com::clear_excepinfo(&m_excep);
    return put(p, id, pVar, DISPATCH_PROPERTYPUT, &m_excep);
}
HRESULT CComDispatchDriver::PutPropertyRef(DISPID id, VARIANT* pVar) {
    vodid::com::clear_excepinfo(&m_excep);
    return put(p, id, pVar, DISPATCH_PROPERTYPUTREF, &m_excep);
}

HRESULT CComDispatchDriver::PutPropertyByName(LPCOLESTR lpsz, VARIANT* pVar) {
    DISPID id;
    HRESULT hr = GetIDOfName(lpsz, &id);
    return SUCCEEDED(hr) ? PutProperty(id, pVar) : hr;
}

HRESULT CComDispatchDriver::Invoke(DISPID id, std::initializer_list<VARIANT*> args, VARIANT* pvarRet) {
    // Walking backwards gives rgvarg order: Invoke2(id, a, b) builds {b, a}.
    std::vector<VARIANT> rg;
    for (auto it = args.end(); it != args.begin();)
        rg.push_back(**--it); // shallow: the caller owns them
    return InvokeN(id, rg.empty() ? nullptr : rg.data(), static_cast<int>(rg.size()), pvarRet);
}

HRESULT CComDispatchDriver::InvokeN(DISPID id, VARIANT* params, int n, VARIANT* pvarRet) {
    if (!p) return E_POINTER;
    vodid::com::clear_excepinfo(&m_excep);
    DISPPARAMS dp{params, nullptr, static_cast<UINT>(n), 0};
    // The caller's variant must be initialised here too, since its old content is released.
    if (pvarRet) VariantClear(pvarRet);
    return p->Invoke(id, IID_NULL, 0x0400, DISPATCH_METHOD, &dp, pvarRet, &m_excep, nullptr);
}

HRESULT CComDispatchDriver::Invoke0(LPCOLESTR name, VARIANT* ret) {
    DISPID id;
    HRESULT hr = GetIDOfName(name, &id);
    return SUCCEEDED(hr) ? Invoke0(id, ret) : hr;
}
HRESULT CComDispatchDriver::Invoke1(LPCOLESTR name, VARIANT* a, VARIANT* ret) {
    DISPID id;
    HRESULT hr = GetIDOfName(name, &id);
    return SUCCEEDED(hr) ? Invoke1(id, a, ret) : hr;
}
HRESULT CComDispatchDriver::Invoke2(LPCOLESTR name, VARIANT* a, VARIANT* b, VARIANT* ret) {
    DISPID id;
    HRESULT hr = GetIDOfName(name, &id);
    return SUCCEEDED(hr) ? Invoke2(id, a, b, ret) : hr;
}
HRESULT CComDispatchDriver::InvokeN(LPCOLESTR name, VARIANT* params, int n, VARIANT* ret) {
    DISPID id;
    HRESULT hr = GetIDOfName(name, &id);
    return SUCCEEDED(hr) ? InvokeN(id, params, n, ret) : hr;
}
