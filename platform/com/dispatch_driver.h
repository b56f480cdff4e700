// Calling an object through its IDispatch: ATL's CComDispatchDriver (properties and methods by DISPID or
// by name, arguments in their natural order).
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/com/dispatch.h"

class CComDispatchDriver {
public:
    CComDispatchDriver() = default;
    CComDispatchDriver(IDispatch* lp) : p(lp) {} // NOLINT: wraps like the smart pointer it is
    CComDispatchDriver(IUnknown* lp) {
        if (lp) lp->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&p.p));
    }

    HRESULT GetIDOfName(LPCOLESTR lpsz, DISPID* pdispid);
    HRESULT GetProperty(DISPID dwDispID, VARIANT* pVar);
    HRESULT GetPropertyByName(LPCOLESTR lpsz, VARIANT* pVar);
    HRESULT PutProperty(DISPID dwDispID, VARIANT* pVar);
    HRESULT PutPropertyByName(LPCOLESTR lpsz, VARIANT* pVar);
    HRESULT PutPropertyRef(DISPID dwDispID, VARIANT* pVar);

    HRESULT Invoke0(DISPID dispid, VARIANT* pvarRet = nullptr) { return Invoke(dispid, {}, pvarRet); }
    HRESULT Invoke0(LPCOLESTR lpszName, VARIANT* pvarRet = nullptr);
    HRESULT Invoke1(DISPID dispid, VARIANT* pvarParam1, VARIANT* pvarRet = nullptr) {
        return Invoke(dispid, {pvarParam1}, pvarRet);
    }
    HRESULT Invoke1(LPCOLESTR lpszName, VARIANT* pvarParam1, VARIANT* pvarRet = nullptr);
    HRESULT Invoke2(DISPID dispid, VARIANT* pvarParam1, VARIANT* pvarParam2, VARIANT* pvarRet = nullptr) {
        return Invoke(dispid, {pvarParam1, pvarParam2}, pvarRet);
    }
    HRESULT Invoke2(LPCOLESTR lpszName, VARIANT* pvarParam1, VARIANT* pvarParam2, VARIANT* pvarRet = nullptr);
    // pvarParams in rgvarg order (the last argument first), as the platform's InvokeN takes them.
    HRESULT InvokeN(DISPID dispid, VARIANT* pvarParams, int nParams, VARIANT* pvarRet = nullptr);
    HRESULT InvokeN(LPCOLESTR lpszName, VARIANT* pvarParams, int nParams, VARIANT* pvarRet = nullptr);

    // The EXCEPINFO of the last call that failed with DISP_E_EXCEPTION (cleared by the next call).
    const EXCEPINFO& LastException() const { return m_excep; }
    ~CComDispatchDriver();
    CComDispatchDriver(const CComDispatchDriver&) = delete;
    CComDispatchDriver& operator=(const CComDispatchDriver&) = delete;

    CComPtr<IDispatch> p;

private:
    // Arguments in natural order.
    HRESULT Invoke(DISPID dispid, std::initializer_list<VARIANT*> args, VARIANT* pvarRet);
    EXCEPINFO m_excep{};
};
