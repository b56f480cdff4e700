// IUnknown for a COM object of this library that is not built from a COM map: one atomic reference count and
// a QueryInterface answering IUnknown, T's own interface and any further IIDs given.
#pragma once

#include <atomic>

#include "platform/com/unknown.h"

namespace vodid::com {

template <class T, const IID&... MoreIids> class SimpleUnknown : public T {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, uuid_of<T>()) ||
            (IsEqualIID(riid, MoreIids) || ...)) {
            *ppv = static_cast<T*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        LONG n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

protected:
    virtual ~SimpleUnknown() = default;

private:
    std::atomic<LONG> refs_{1};
};

} // namespace vodid::com
