// IUnknown, the interface-to-IID trait and the ATL-style smart pointers.
#pragma once

#include <cassert>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/win_types.h"
#include "platform/com/iids.h"

// Method declaration helpers as the platform headers spell them.
#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
#define PURE = 0

namespace vodid {

// Maps an interface type to its IID. Specialise it with VODID_INTERFACE_IID next to the interface.
template <class T> struct interface_iid;

template <class T>
concept HasInterfaceIid = requires {
    interface_iid<std::remove_cv_t<T>>::value;
};

// The IID of interface T, as __uuidof(T) gives it on the platform.
template <class T> constexpr const IID& uuid_of() {
    static_assert(HasInterfaceIid<T>, "no VODID_INTERFACE_IID for this interface");
    return interface_iid<std::remove_cv_t<T>>::value;
}

} // namespace vodid

// Declares the IID of an interface for vodid::uuid_of, CComQIPtr and IID_PPV_ARGS. Use at global scope.
#define VODID_INTERFACE_IID(Interface, iidConstant)                                                          \
    namespace vodid {                                                                                        \
    template <> struct interface_iid<Interface> { static constexpr const IID& value = iidConstant; };        \
    }

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Typed form: p->QueryInterface(&pStream).
    template <class Q> HRESULT QueryInterface(Q** pp) {
        return QueryInterface(vodid::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }

protected:
    // Objects are destroyed by their own Release, never through an interface pointer.
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

VODID_INTERFACE_IID(IUnknown, IID_IUnknown)

namespace vodid::detail {
template <class T> void** ppv_args_helper(T** pp) {
    return reinterpret_cast<void**>(pp);
}
} // namespace vodid::detail

// IID_PPV_ARGS(&p): the IID of *p's interface followed by p as void**.
#define IID_PPV_ARGS(pp)                                                                                     \
    ::vodid::uuid_of<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(),                     \
        ::vodid::detail::ppv_args_helper(pp)

// ATL-style owning interface pointer: AddRef on copy, Release on destruction.
template <class T> class CComPtr {
public:
    T* p = nullptr;

    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept {}
    CComPtr(T* lp) noexcept : p(lp) {
        if (p) p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    template <class U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) CComPtr(const CComPtr<U>& other)
    noexcept : CComPtr(static_cast<T*>(other.p)) {}
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* lp) noexcept {
        if (lp != p) {
            if (lp) lp->AddRef();
            T* old = p;
            p = lp;
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != std::addressof(other)) {
            T* old = p;
            p = other.p;
            other.p = nullptr;
            if (old) old->Release();
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const {
        assert(p);
        return *p;
    }
    T* operator->() const {
        assert(p);
        return p;
    }
    // Address for an out parameter; the pointer must be empty so that nothing leaks.
    T** operator&() {
        assert(p == nullptr);
        return &p;
    }
    bool operator!() const noexcept { return p == nullptr; }

    // Releases the held interface and empties the pointer.
    void Release() noexcept {
        T* old = p;
        if (old) {
            p = nullptr;
            old->Release();
        }
    }
    // Takes ownership of lp without AddRef.
    void Attach(T* lp) noexcept {
        T* old = p;
        p = lp;
        if (old && old != lp) old->Release();
    }
    // Gives up ownership without Release.
    T* Detach() noexcept { return std::exchange(p, nullptr); }

    HRESULT CopyTo(T** pp) const noexcept {
        if (!pp) return E_POINTER;
        *pp = p;
        if (p) p->AddRef();
        return S_OK;
    }
    template <class Q> HRESULT QueryInterface(Q** pp) const {
        assert(pp && *pp == nullptr);
        if (!p) return E_POINTER;
        return p->QueryInterface(vodid::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }
    // Same COM object: compares the IUnknown identities.
    bool IsEqualObject(IUnknown* other) const {
        if (!p && !other) return true;
        if (!p || !other) return false;
        IUnknown* a = nullptr;
        IUnknown* b = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        bool same = a && a == b;
        if (a) a->Release();
        if (b) b->Release();
        return same;
    }
    void Swap(CComPtr& other) noexcept { std::swap(p, other.p); }
};

// CComPtr that fills itself through QueryInterface when given another interface.
template <class T> class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept {}
    CComQIPtr(T* lp) noexcept : CComPtr<T>(lp) {}
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) {}
    CComQIPtr(const CComPtr<T>& other) noexcept : CComPtr<T>(other.p) {}
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr(U* lp)
    noexcept { query(lp); }
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr(const CComPtr<U>& other)
    noexcept { query(other.p); }

    CComQIPtr& operator=(T* lp) noexcept {
        CComPtr<T>::operator=(lp);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr& operator=(U* lp) noexcept {
        T* found = nullptr;
        if (lp) lp->QueryInterface(vodid::uuid_of<T>(), reinterpret_cast<void**>(&found));
        this->Attach(found);
        return *this;
    }

private:
    template <class U> void query(U* lp) noexcept {
        if (lp) lp->QueryInterface(vodid::uuid_of<T>(), reinterpret_cast<void**>(&this->p));
    }
};
