// Proxies: an object in another process is represented here by one proxy (its IUnknown identity),
// which holds one remote reference for however many local references it has, and hands out faces:
//  - IDispatch and every dispinterface known in this process (register_type_info / a type library;
//    not dual interfaces): calls become Invoke messages (DISPID, flags, arguments as VARIANTs, out
//    values back);
//  - IClassFactory, IConnectionPointContainer and IConnectionPoint: built in;
//  - dual and custom interfaces through a face made from the interface's table
//    (register_table_face<I>(): its function table forwards every method by DISPID), or a C++ face
//    written by hand and registered with register_proxy_face (see DualProxyFace, invoke_remote).
// Interfaces without a face are refused (E_NOINTERFACE), so a caller never gets a pointer whose
// table does not match its interface.
#pragma once

#include <functional>
#include <initializer_list>
#include <typeinfo>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace vodid::rpc {

// The identity of a remote object, as a face sees it.
class RemoteProxy {
public:
    virtual IUnknown* identity() = 0;
    // IDispatch::Invoke on interface iid of the remote object (iid: IID_IDispatch, a dispinterface, a
    // dual interface, or a custom interface described by a type-information table). The callee gets
    // lcid, and a null EXCEPINFO when excepInfo is null. vtableCall: the caller stands in for a vtable
    // call of iid, whose HRESULT then comes back as the member returned it, success codes too (through
    // IDispatch only failures travel).
    virtual HRESULT remote_invoke(REFIID iid, DISPID dispid, LCID lcid, WORD wFlags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr, bool vtableCall) = 0;
    virtual HRESULT remote_get_ids(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;

protected:
    ~RemoteProxy() = default;
};

// Base of a face: owned by its proxy, deleted with it.
class ProxyFaceBase {
public:
    virtual ~ProxyFaceBase() = default;
    // The face as the interface pointer handed out.
    virtual void* interface_pointer() = 0;
};

// A face of interface I: IUnknown goes to the proxy's identity.
template <class I> class ProxyFace : public I, public ProxyFaceBase {
public:
    explicit ProxyFace(RemoteProxy& owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return owner_.identity()->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return owner_.identity()->AddRef(); }
    ULONG Release() override { return owner_.identity()->Release(); }
    void* interface_pointer() override { return static_cast<I*>(this); }

protected:
    RemoteProxy& owner_;
};

// A face of a dual interface I: the IDispatch part goes to the remote object; the face adds I's own
// methods, each forwarding with invoke_remote.
template <class I> class DualProxyFace : public ProxyFace<I> {
public:
    using ProxyFace<I>::ProxyFace;
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        return this->owner_.remote_get_ids(vodid::uuid_of<I>(), names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* ei, UINT* argErr) override {
        return this->owner_.remote_invoke(vodid::uuid_of<I>(), dispid, lcid, wFlags, params, result, ei,
                                          argErr, false);
    }
};

using ProxyFaceFactory = std::function<ProxyFaceBase*(RemoteProxy& owner)>;
// Makes faces of interface iid from factory in this process.
void register_proxy_face(REFIID iid, ProxyFaceFactory factory);

// For faces of dual and custom interfaces: calls member dispid with the arguments in the caller's order
// (by-reference VARIANTs for out parameters) and puts the value into result when given, as a vtable
// call reports it: the member's HRESULT as returned (S_FALSE too); a remote exception becomes the
// thread's error info and its SCODE is returned.
HRESULT invoke_remote(RemoteProxy& owner, REFIID iid, DISPID dispid, WORD wFlags,
                      std::initializer_list<VARIANT> args, VARIANT* result = nullptr);

HRESULT invoke_remote(RemoteProxy& owner, REFIID iid, DISPID dispid, WORD wFlags, VARIANT* argsInOrder,
                      UINT count, VARIANT* result);

// Faces of interface I made from its type-information table (register_type_info or a type library):
// every method of the table is called through I's function table and forwarded by DISPID, its
// arguments read by their declared types (x86-64). Dual interfaces and custom interfaces both.
// TYPE_E_ELEMENTNOTFOUND when the table is not known here, E_NOTIMPL on other processors.
HRESULT register_table_face_impl(REFIID iid, const std::type_info& cppType);
template <class I> HRESULT register_table_face() {
    return register_table_face_impl(vodid::uuid_of<I>(), typeid(I));
}

// True when p is (a face of) a proxy for an object in another process.
bool is_proxy(IUnknown* p);

} // namespace vodid::rpc
