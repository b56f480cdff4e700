// The COM plumbing of an event sink a test advises on an item: reference counting, QueryInterface for
// IUnknown, IDispatch and the event interfaces it is made for, and no type information. A sink derives
// from it and implements Invoke.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"

#include <atomic>
#include <initializer_list>
#include <vector>

class TestEventSink : public IDispatch {
public:
    explicit TestEventSink(std::initializer_list<IID> iids) : iids_(iids) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        bool known = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch);
        for (const IID& iid : iids_)
            known = known || IsEqualIID(riid, iid);
        if (!known) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

private:
    std::vector<IID> iids_;
    std::atomic<ULONG> refs_{1};
};

// The elements of a one-dimensional array of LONG; none for a null array.
inline std::vector<LONG> longsOf(SAFEARRAY* array) {
    std::vector<LONG> out;
    if (!array) return out;
    LONG ub = -1;
    SafeArrayGetUBound(array, 1, &ub);
    for (LONG i = 0; i <= ub; ++i) {
        LONG v = 0;
        SafeArrayGetElement(array, &i, &v);
        out.push_back(v);
    }
    return out;
}
