// ATL-style COM objects: the object root with its reference count and object lock, the interface map
// (BEGIN_COM_MAP), CComObject (the final IUnknown with module locking), CComCoClass and
// CComObjectNoLock / CComObjectGlobal for class objects.
//
//   class CVodidItem : public CComObjectRootEx<CComMultiThreadModel>,
//                      public CComCoClass<CVodidItem, &CLSID_VodidItem>,
//                      public IDispatchImpl<IVodidItem>, ... {
//       BEGIN_COM_MAP(CVodidItem)
//           COM_INTERFACE_ENTRY(IVodidItem)
//           COM_INTERFACE_ENTRY(IDispatch)
//       END_COM_MAP()
//   };
//
// The first entry of the map is the object's IUnknown, so QueryInterface keeps identity.
#pragma once

#include <atomic>
#include <mutex>
#include <new>

#include "platform/com/module.h"
#include "platform/com/unknown.h"

class CComMultiThreadModel {
public:
    using CriticalSection = std::recursive_mutex;
};
class CComSingleThreadModel {
public:
    using CriticalSection = std::recursive_mutex;
};
using CComObjectThreadModel = CComMultiThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;

// Count, object lock and the construction hooks of an object.
template <class ThreadModel> class CComObjectRootEx {
public:
    CComObjectRootEx() = default;
    CComObjectRootEx(const CComObjectRootEx&) = delete;
    CComObjectRootEx& operator=(const CComObjectRootEx&) = delete;

    ULONG InternalAddRef() { return static_cast<ULONG>(++m_dwRef); }
    ULONG InternalRelease() { return static_cast<ULONG>(--m_dwRef); }
    void Lock() { m_critsec.lock(); }
    void Unlock() { m_critsec.unlock(); }

    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void SetVoid(void*) {}

    std::atomic<LONG> m_dwRef{0};

protected:
    typename ThreadModel::CriticalSection m_critsec;
};
using CComObjectRoot = CComObjectRootEx<CComObjectThreadModel>;

// Holds an object's lock for a scope: ObjectLock lock(this);
template <class T> class CComObjectLockT {
public:
    explicit CComObjectLockT(T* p) : m_p(p) {
        if (m_p) m_p->Lock();
    }
    ~CComObjectLockT() {
        if (m_p) m_p->Unlock();
    }
    CComObjectLockT(const CComObjectLockT&) = delete;
    CComObjectLockT& operator=(const CComObjectLockT&) = delete;

private:
    T* m_p;
};

namespace vodid::com::detail {
inline void add_ref_void(void* p) {
    static_cast<IUnknown*>(p)->AddRef();
}
} // namespace vodid::com::detail

// Interface map. Entries hand out `static_cast<I*>(this)`; the first one also answers IID_IUnknown.
#define BEGIN_COM_MAP(Class)                                                                                 \
public:                                                                                                      \
    using ObjectLock = CComObjectLockT<Class>;                                                               \
    IUnknown* GetUnknown() {                                                                                 \
        void* p = nullptr;                                                                                   \
        _InternalQueryInterfaceNoAddRef(IID_IUnknown, &p);                                                   \
        return static_cast<IUnknown*>(p);                                                                    \
    }                                                                                                        \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppv) {                                                \
        if (!ppv) return E_POINTER;                                                                          \
        HRESULT hr = _InternalQueryInterfaceNoAddRef(iid, ppv);                                              \
        if (SUCCEEDED(hr)) static_cast<IUnknown*>(*ppv)->AddRef();                                           \
        return hr;                                                                                           \
    }                                                                                                        \
    HRESULT _InternalQueryInterfaceNoAddRef(REFIID iid, void** ppv) {                                        \
        *ppv = nullptr;                                                                                      \
        [[maybe_unused]] bool first = true;

#define VODID_COM_ENTRY_(iidExpr, ptrExpr)                                                                   \
    if (IsEqualIID(iid, iidExpr) || (first && IsEqualIID(iid, IID_IUnknown))) {                              \
        *ppv = static_cast<IUnknown*>(ptrExpr);                                                              \
        return S_OK;                                                                                         \
    }                                                                                                        \
    first = false;

#define COM_INTERFACE_ENTRY(I) VODID_COM_ENTRY_(::vodid::uuid_of<I>(), static_cast<I*>(this))
#define COM_INTERFACE_ENTRY_IID(iidValue, I) VODID_COM_ENTRY_(iidValue, static_cast<I*>(this))
// Answers I through the base Via (I is reachable along more than one path).
#define COM_INTERFACE_ENTRY2(I, Via) VODID_COM_ENTRY_(::vodid::uuid_of<I>(), static_cast<Via*>(this))
#define COM_INTERFACE_ENTRY2_IID(iidValue, I, Via) VODID_COM_ENTRY_(iidValue, static_cast<Via*>(this))

#define END_COM_MAP()                                                                                        \
    return E_NOINTERFACE;                                                                                    \
    }                                                                                                        \
    HRESULT QueryInterface(REFIID iid, void** ppv) override = 0;                                             \
    ULONG AddRef() override = 0;                                                                             \
    ULONG Release() override = 0;                                                                            \
    template <class Q> HRESULT QueryInterface(Q** pp) {                                                      \
        return QueryInterface(::vodid::uuid_of<Q>(), reinterpret_cast<void**>(pp));                          \
    }

namespace vodid::com {
// The CreateInstance of the most-derived object wrappers (CComObject, CComObjectNoLock, CComObjectCached): a
// new T whose FinalConstruct runs under a guard reference, so that it may hand out and drop references; on
// success *pp holds it with count 0 and the caller adds the first reference, on failure it is deleted and *pp
// is null.
template <class T> HRESULT construct_object(T** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    auto* p = new (std::nothrow) T();
    if (!p) return E_OUTOFMEMORY;
    p->SetVoid(nullptr);
    p->InternalAddRef();
    HRESULT hr = p->FinalConstruct();
    p->InternalRelease();
    if (FAILED(hr)) {
        delete p;
        return hr;
    }
    *pp = p;
    return S_OK;
}
} // namespace vodid::com

// The most derived class of an object: IUnknown on top of the object root, module locked while alive.
template <class Base> class CComObject : public Base {
public:
    using _BaseClass = Base;
    explicit CComObject(void* = nullptr) { vodid::com::module_lock(); }
    ~CComObject() override {
        this->m_dwRef = -(INT32_MAX / 2); // guards against a second delete from FinalRelease
        this->FinalRelease();
        vodid::com::module_unlock();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        return this->_InternalQueryInterface(iid, ppv);
    }
    template <class Q> HRESULT QueryInterface(Q** pp) {
        return QueryInterface(vodid::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }

    // A new object with count 0 after FinalConstruct; the caller adds the first reference.
    static HRESULT CreateInstance(CComObject<Base>** pp) { return vodid::com::construct_object(pp); }
};

// As CComObject, but the object does not lock the module (class factories, enumerators kept internally).
template <class Base> class CComObjectNoLock : public Base {
public:
    explicit CComObjectNoLock(void* = nullptr) {}
    ~CComObjectNoLock() override {
        this->m_dwRef = -(INT32_MAX / 2);
        this->FinalRelease();
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        return this->_InternalQueryInterface(iid, ppv);
    }
    static HRESULT CreateInstance(CComObjectNoLock<Base>** pp) { return vodid::com::construct_object(pp); }
};

// An object that lives as long as the module (a static instance): AddRef and Release lock the module.
template <class Base> class CComObjectGlobal : public Base {
public:
    CComObjectGlobal() { m_hResFinalConstruct = this->FinalConstruct(); }
    ~CComObjectGlobal() override { this->FinalRelease(); }
    ULONG AddRef() override { return static_cast<ULONG>(vodid::com::module_lock()); }
    ULONG Release() override { return static_cast<ULONG>(vodid::com::module_unlock()); }
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        return this->_InternalQueryInterface(iid, ppv);
    }
    HRESULT m_hResFinalConstruct;
};

// Creates an object of class T (a CComObject<...>) and queries it for riid.
template <class T> HRESULT vodid_create_instance(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    T* p = nullptr;
    HRESULT hr = T::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    p->AddRef();
    hr = p->QueryInterface(riid, ppv);
    p->Release();
    return hr;
}
