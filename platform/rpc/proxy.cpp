/*
 * Turns references to objects in another process into COM pointers that local code can call.
 * proxy_for keeps one RemoteObject per object id in a connection's table, and its QueryInterface
 * hands out a face for each interface that has a factory here and that the remote object supports.
 * A face packs a call into a request, and transact_reply sends it and reads the body, the error
 * info and the end of the reply in that order. Faces share their proxy's reference count, and the
 * last Release gives all the remote references back in one message. A reply that does not parse
 * closes the connection, because nothing after it could be read reliably.
 */
#include "platform/rpc/proxy.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/thread_marshal.h"
#include "platform/com/type_info.h"
#include "platform/rpc/connection.h"

namespace vodid::rpc {

// Orders GUIDs by their raw bytes. That is not the order of their printed form, but a map only
// needs one that is consistent.
struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

namespace {

std::mutex& face_registry_lock() {
    // Built on first use, so register_proxy_face also works from static initializers that run
    // before this file's own.
    static std::mutex m;
    return m;
}
// Hold face_registry_lock() while using the returned map.
std::map<GUID, ProxyFaceFactory, GuidLess>& face_registry() {
    static auto* r = new std::map<GUID, ProxyFaceFactory, GuidLess>(); // lives for the process
    return *r;
}

bool is_dispinterface(REFIID iid) {
    if (IsEqualIID(iid, IID_IDispatch)) return true;
    // A dual interface has methods beyond IDispatch's: it needs a face of its own (register_proxy_face).
    const vodid::com::TypeInfoData* t = vodid::com::find_type_info(iid);
    // An interface with no type information here counts as not a dispinterface, so it gets no
    // generic face.
    return t && t->kind == TKIND_DISPATCH && !(t->flags & TYPEFLAG_FDUAL);
}

// Marks a reply that could not be read: the connection is closed, the caller told.
HRESULT bad_reply(Connection& c) {
    c.kill();
    return RPC_E_INVALID_DATA;
}

// Sends the request w and reads its reply: readBody (if any) reads the body, given the call's result, then
// come the error info and the end. A reply that does not read that way closes the connection.
HRESULT transact_reply(Connection& c, WireWriter& w,
                       const std::function<void(WireReader&, HRESULT)>& readBody) {
    std::vector<uint8_t> reply;
    HRESULT hr = S_OK;
    // Two results are kept apart: thr says whether the exchange worked, hr is what the remote call
    // returned. When thr fails there is no reply to parse.
    HRESULT thr = c.transact(w, reply, hr);
    if (FAILED(thr)) return thr;
    try {
        WireReader r(reply.data(), reply.size());
        // Runs for failed calls too, so each readBody must know from hr which fields the reply
        // carries.
        if (readBody) readBody(r, hr);
        Connection::read_error_info(r);
        // Leftover bytes mean the two sides disagree on the layout, which is treated like a
        // truncated reply.
        r.expect_end();
    } catch (const WireError&) {
        return bad_reply(c);
    }
    return hr;
}

// Puts a returned out value into the caller's by-reference argument (val is consumed).
void store_out(VARIANT& arg, VARIANT& val) {
    // A by-reference VARIANT accepts a value of any type, so nothing is converted: the old content
    // is cleared and the new one moved in. VariantInit then empties val without freeing, which
    // leaves the content with a single owner.
    if (arg.vt == (VT_BYREF | VT_VARIANT)) {
        VariantClear(arg.pvarVal);
        std::memcpy(static_cast<void*>(arg.pvarVal), &val, sizeof(VARIANT));
        VariantInit(&val);
        return;
    }
    // The type of the variable pointed to: VT_BYREF | VT_I4 (0x4003) gives VT_I4 (3).
    const VARTYPE t = arg.vt & ~VT_BYREF;
    // An array travels with its real element type (a SAFEARRAY knows it), whatever the slot declares.
    const bool bothArrays = (t & VT_ARRAY) && (val.vt & VT_ARRAY);
    // Converts in place when the callee sent another type than the variable holds. A value that
    // cannot be converted is freed, and the caller's variable keeps what it had.
    if (val.vt != t && !bothArrays && FAILED(VariantChangeType(&val, &val, 0, t))) {
        VariantClear(&val);
        return;
    }
    if (t & VT_ARRAY) {
        // The old array, string or interface is released before its pointer is overwritten, as the
        // variable owned it.
        if (*arg.pparray) SafeArrayDestroy(*arg.pparray);
        *arg.pparray = val.parray;
    } else {
        switch (t) {
        case VT_BSTR:
            SysFreeString(*arg.pbstrVal);
            *arg.pbstrVal = val.bstrVal;
            break;
        // Both kinds go through ppunkVal: IDispatch derives from IUnknown, so Release sits in the
        // same slot of the table.
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (*arg.ppunkVal) (*arg.ppunkVal)->Release();
            *arg.ppunkVal = val.punkVal;
            break;
        case VT_DECIMAL:
            *arg.pdecVal = val.decVal;
            // A DECIMAL overlays the whole VARIANT and its wReserved shares storage with vt. The
            // copy therefore brings VT_DECIMAL (14) along, which must not stay in the caller's
            // number.
            arg.pdecVal->wReserved = 0;
            break;
        case VT_I1:
        case VT_UI1:
            // The value members of the union start at one address, so copying the first 1, 2, 4 or
            // 8 bytes from llVal yields the right member in either byte order.
            std::memcpy(arg.byref, &val.llVal, 1);
            break;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            std::memcpy(arg.byref, &val.llVal, 2);
            break;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
        case VT_CY:
            std::memcpy(arg.byref, &val.llVal, 8);
            break;
        // The 4-byte types, such as VT_I4, VT_R4 and VT_ERROR.
        default:
            std::memcpy(arg.byref, &val.llVal, 4);
            break;
        }
    }
    VariantInit(&val); // ownership went to the caller's storage
}

} // namespace

// ---- the proxy identity ------------------------------------------------------------------------------

class RemoteObject final : public IUnknown, public RemoteProxy {
public:
    // Starts with no references; proxy_for adds the first one before it lets go of the proxy lock.
    RemoteObject(std::shared_ptr<Connection> c, uint64_t id) : conn(std::move(c)), oid(id) {}
    ~RemoteObject() override = default;

    const std::shared_ptr<Connection> conn;
    const uint64_t oid;
    // Raised without a lock by callers who already hold a reference, but lowered only under
    // conn->proxy_lock(), so that reaching zero and leaving the table are one step for proxy_for.
    std::atomic<ULONG> refs{0};
    // How many times the other side has sent this object. If it arrived three times, the last
    // local Release returns 3 at once.
    uint32_t remoteRefs = 0; // guarded by conn->proxy_lock()

    // Records an interface that the other side named when it sent the object, which saves
    // QueryInterface a round trip.
    void mark_supported(REFIID iid) {
        std::lock_guard g(faceLock_);
        known_[iid] = true;
    }

    // Tries the cheap answers first: the identity, then a missing factory, an existing face and a
    // remembered answer. Only after those does it ask the remote object.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // A remote object is reached through its socket from any thread, so the proxy is agile: handed to
        // another apartment it stays itself, and its calls never detour through the apartment it came from.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IAgileObject)) {
            AddRef();
            *ppv = static_cast<IUnknown*>(this);
            return S_OK;
        }
        // Looked up before asking the remote object: without a factory the interface could not be
        // called from here even if the object supports it.
        std::function<ProxyFaceBase*(RemoteProxy&)> factory = face_factory(riid);
        if (!factory) return E_NOINTERFACE;
        bool known = false, supported = false;
        {
            // The lock covers just the maps and is released before remote_query, so a slow reply
            // does not hold up other threads that want a face.
            std::lock_guard g(faceLock_);
            auto f = faces_.find(riid);
            if (f != faces_.end()) {
                AddRef();
                *ppv = f->second->interface_pointer();
                return S_OK;
            }
            auto k = known_.find(riid);
            if (k != known_.end()) {
                known = true;
                supported = k->second;
            }
        }
        if (!known) {
            HRESULT hr = remote_query(riid);
            // Only success and E_NOINTERFACE are answers about the interface. Other failures, such
            // as a lost connection, are returned without being remembered, so a later call asks
            // again.
            if (FAILED(hr) && hr != E_NOINTERFACE) return hr;
            supported = SUCCEEDED(hr);
            std::lock_guard g(faceLock_);
            known_[riid] = supported;
        }
        if (!supported) return E_NOINTERFACE;
        std::lock_guard g(faceLock_);
        // Another thread may have filled the slot while this one was waiting for the reply. Its
        // face must be kept, since pointers to it may already be in use.
        auto& slot = faces_[riid];
        // The factory runs with faceLock_ held: it must return a face, not null, and must not ask
        // this proxy for an interface other than IUnknown or IAgileObject, which would take the
        // lock again.
        if (!slot) slot.reset(factory(*this));
        AddRef();
        *ppv = slot->interface_pointer();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        ULONG n;
        uint32_t drop = 0;
        {
            // The same lock under which proxy_for finds a proxy and adds its reference. Without
            // it, proxy_for could hand out a proxy that is about to be deleted.
            std::lock_guard g(conn->proxy_lock());
            n = --refs;
            if (n == 0) {
                conn->proxies().erase(oid);
                // Taken together with the removal from the table. If the object arrives again from
                // now on, a new proxy counts those references itself, and this one returns only
                // its own.
                drop = remoteRefs;
            }
        }
        // Done after the lock is released: sending needs no table access, and deleting this may
        // drop the last reference to conn, which the lock belongs to.
        if (n == 0) {
            if (drop) conn->send_release(oid, drop);
            delete this;
        }
        return n;
    }

    IUnknown* identity() override { return this; }

    // The call's result is the whole answer; the reply has no body.
    HRESULT remote_query(REFIID iid) {
        WireWriter w = conn->begin_request(kOpQueryInterface, oid, iid);
        return transact_reply(*conn, w, nullptr);
    }

    HRESULT remote_get_ids(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        WireWriter w = conn->begin_request(kOpGetIDsOfNames, oid, iid);
        w.put_u32(lcid);
        w.put_u32(count);
        // A null name travels as an empty string, so the positions of names and ids still match.
        for (UINT i = 0; i < count; ++i)
            w.put_text(names[i] ? std::u16string(names[i]) : std::u16string());
        // The ids are read whatever the result is: with DISP_E_UNKNOWNNAME the caller still looks
        // at the array to see which names were found.
        return transact_reply(*conn, w, [&](WireReader& r, HRESULT) {
            if (r.get_u32() != count) throw WireError("name count");
            for (UINT i = 0; i < count; ++i)
                ids[i] = r.get_i32();
        });
    }

    // Writes the call's header, the named DISPIDs and then the arguments in rgvarg order, and
    // reads back the argument error, exception, result and out values. The order of reads and
    // writes here is the wire format.
    HRESULT remote_invoke(REFIID iid, DISPID dispid, LCID lcid, WORD wFlags, DISPPARAMS* dp, VARIANT* result,
                          EXCEPINFO* ei, UINT* argErr, bool vtableCall) override {
        // Stands in for null params, so the code below can use dp without checking it.
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        if (!dp) dp = &none;
        if (dp->cArgs && !dp->rgvarg) return E_INVALIDARG;
        if (dp->cNamedArgs > dp->cArgs || (dp->cNamedArgs && !dp->rgdispidNamedArgs)) return E_INVALIDARG;
        // From here on result is a valid VARIANT on every return, so the caller may clear it even
        // after a failure.
        if (result) VariantInit(result);
        WireWriter w = conn->begin_request(kOpInvoke, oid, iid);
        w.put_i32(dispid);
        w.put_u16(wFlags);
        w.put_u32(lcid);
        w.put_u8(static_cast<uint8_t>((result ? kInvokeWantsResult : 0) | (ei ? kInvokeHasExcepInfo : 0) |
                                      (vtableCall ? kInvokeVtableCall : 0)));
        w.put_u32(dp->cArgs);
        w.put_u32(dp->cNamedArgs);
        for (UINT i = 0; i < dp->cNamedArgs; ++i)
            w.put_i32(dp->rgdispidNamedArgs[i]);
        try {
            for (UINT i = 0; i < dp->cArgs; ++i) {
                const VARIANT& a = dp->rgvarg[i];
                uint8_t mode = 0;
                // Tested before the general by-reference case, because this type has the VT_BYREF
                // bit too. A plain VT_I4 gives 0, VT_BYREF | VT_I4 gives 1 and VT_BYREF |
                // VT_VARIANT gives 2.
                if (a.vt == (VT_BYREF | VT_VARIANT))
                    mode = 2;
                else if (a.vt & VT_BYREF)
                    mode = 1;
                w.put_u8(mode);
                write_variant(w, a, *conn);
            }
        } catch (const WireError&) {
            // Objects exported for earlier arguments stay referenced until the connection ends.
            return DISP_E_BADVARTYPE;
        }
        return transact_reply(*conn, w, [&](WireReader& r, HRESULT hr) {
            const UINT err = r.get_u32();
            if (argErr) *argErr = err;
            if (hr == DISP_E_EXCEPTION) {
                // The exception has to be read off the reply even if the caller passed no
                // EXCEPINFO, or the fields after it would be misread. Its strings then go to the
                // caller or are freed.
                EXCEPINFO got{};
                got.wCode = r.get_u16();
                got.scode = r.get_i32();
                got.dwHelpContext = r.get_u32();
                got.bstrSource = r.get_bstr();
                got.bstrDescription = r.get_bstr();
                got.bstrHelpFile = r.get_bstr();
                if (ei)
                    *ei = got;
                else
                    vodid::com::clear_excepinfo(&got);
            }
            // A result that nobody asked for is likewise read and cleared.
            if (r.get_bool()) {
                VARIANT v;
                VariantInit(&v);
                read_variant(r, v, *conn);
                if (result)
                    *result = v;
                else
                    VariantClear(&v);
            }
            const uint32_t nOut = r.get_count(3);
            for (uint32_t k = 0; k < nOut; ++k) {
                const uint32_t index = r.get_u32();
                // The index comes from the other side and counts in rgvarg order. It must name an
                // argument that holds a pointer, as store_out writes through it: with 2 arguments,
                // index 2 is refused.
                if (index >= dp->cArgs || !(dp->rgvarg[index].vt & VT_BYREF)) throw WireError("out index");
                VARIANT v;
                VariantInit(&v);
                read_variant(r, v, *conn);
                store_out(dp->rgvarg[index], v);
            }
        });
    }

private:
    static std::function<ProxyFaceBase*(RemoteProxy&)> face_factory(REFIID iid);

    // Guards faces_ and known_.
    std::mutex faceLock_;
    // Faces live as long as the proxy, even when no caller uses them: they have no count of their
    // own, and a pointer to one keeps the whole proxy alive.
    std::map<GUID, std::unique_ptr<ProxyFaceBase>, GuidLess> faces_;
    // Answers from the remote object, both yes and no, kept for the proxy's life. COM requires an
    // object to give the same answer each time.
    std::map<GUID, bool, GuidLess> known_;
};

namespace {

// ---- built-in faces ---------------------------------------------------------------------------------

RemoteObject& remote(RemoteProxy& p) {
    // Valid because the built-in faces are made only by RemoteObject::QueryInterface, which passes
    // itself as the owner.
    return static_cast<RemoteObject&>(p);
}

// One class serves every dispinterface: iid_ tells the remote object which one is meant, and the
// REFIID arguments of the IDispatch methods are ignored. Type information is answered from this
// process's tables without a remote call.
template <class I> class DispatchFaceT final : public ProxyFace<I> {
public:
    DispatchFaceT(RemoteProxy& owner, REFIID iid) : ProxyFace<I>(owner), iid_(iid) {}
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = vodid::com::find_type_info(iid_) ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        const vodid::com::TypeInfoData* t = vodid::com::find_type_info(iid_);
        if (index != 0 || !t) return DISP_E_BADINDEX;
        return vodid::com::CreateTypeInfoFromTable(*t, pp);
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
        return this->owner_.remote_get_ids(iid_, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID dispid, REFIID, LCID lcid, WORD wFlags, DISPPARAMS* dp, VARIANT* result,
                   EXCEPINFO* ei, UINT* argErr) override {
        return this->owner_.remote_invoke(iid_, dispid, lcid, wFlags, dp, result, ei, argErr, false);
    }

private:
    const IID iid_;
};

// Sends a request whose reply has a fixed body read by readBody.
HRESULT request_plain(RemoteObject& o, Op op, REFIID iid, const std::function<void(WireWriter&)>& body,
                      const std::function<void(WireReader&)>& readBody) {
    WireWriter w = o.conn->begin_request(op, o.oid, iid);
    if (body) body(w);
    return transact_reply(*o.conn, w, [&](WireReader& r, HRESULT hr) {
        // The body is present only when the call succeeded, and S_FALSE counts as success. After a
        // failure the error info follows directly.
        if (SUCCEEDED(hr) && readBody) readBody(r);
    });
}

// Sends a request whose reply body is one object reference for iid.
HRESULT request_object(RemoteObject& o, Op op, REFIID iid, const std::function<void(WireWriter&)>& body,
                       void** ppv) {
    *ppv = nullptr;
    // Kept outside the reader, because the object may be read successfully before a later part of
    // the reply turns out to be bad.
    IUnknown* p = nullptr;
    HRESULT hr = request_plain(o, op, iid, body, [&](WireReader& r) { p = o.conn->read_object(r, iid); });
    if (FAILED(hr)) {
        if (p) p->Release(); // the rest of the reply was bad
        return hr;
    }
    // A successful call that returned no object is reported as a failure, so callers never see
    // success with a null pointer.
    if (!p) return E_NOINTERFACE;
    *ppv = p;
    return hr;
}

class ClassFactoryFace final : public ProxyFace<IClassFactory> {
public:
    using ProxyFace::ProxyFace;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Aggregation needs the outer and inner objects to share their IUnknown directly, which
        // cannot work across processes.
        if (outer) return CLASS_E_NOAGGREGATION;
        return request_object(remote(owner_), kOpCreateInstance, riid, nullptr, ppv);
    }
    HRESULT LockServer(BOOL lock) override {
        return request_plain(
            remote(owner_), kOpLockServer, IID_IClassFactory, [&](WireWriter& w) { w.put_u8(lock ? 1 : 0); },
            nullptr);
    }
};

class ContainerFace final : public ProxyFace<IConnectionPointContainer> {
public:
    using ProxyFace::ProxyFace;
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** pp) override {
        // The out pointer is cleared although the call is not supported, so the caller is not left
        // with a stray value.
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override {
        if (!pp) return E_POINTER;
        // The request's interface id is that of the object coming back; the event interface being
        // looked for travels in the body.
        return request_object(
            remote(owner_), kOpFindConnectionPoint, IID_IConnectionPoint,
            [&](WireWriter& w) { w.put_guid(riid); }, reinterpret_cast<void**>(pp));
    }
};

class PointFace final : public ProxyFace<IConnectionPoint> {
public:
    using ProxyFace::ProxyFace;
    HRESULT GetConnectionInterface(IID* piid) override {
        if (!piid) return E_POINTER;
        return request_plain(remote(owner_), kOpGetConnectionInterface, IID_IConnectionPoint, nullptr,
                             [&](WireReader& r) { *piid = r.get_guid(); });
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    // Sends the sink as an object reference, so that the other side can call back into this
    // process. The cookie is the remote connection point's and means something only to Unadvise on
    // that same point.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        *cookie = 0;
        RemoteObject& o = remote(owner_);
        return request_plain(
            o, kOpAdvise, IID_IConnectionPoint,
            [&](WireWriter& w) { o.conn->write_object(w, sink, IID_IUnknown); },
            [&](WireReader& r) { *cookie = r.get_u32(); });
    }
    HRESULT Unadvise(DWORD cookie) override {
        return request_plain(
            remote(owner_), kOpUnadvise, IID_IConnectionPoint, [&](WireWriter& w) { w.put_u32(cookie); },
            nullptr);
    }
    HRESULT EnumConnections(IEnumConnections** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
};

class EnumFace final : public ProxyFace<IEnumVARIANT> {
public:
    using ProxyFace::ProxyFace;
    // Fetches the items in batches of at most kMaxEnumBatch. Were that 100, a request for 250
    // items would ask for 100, 100 and 50.
    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!rgVar) return E_POINTER;
        // With no place to report the count, only a request for a single item is unambiguous: S_OK
        // or S_FALSE tells it all.
        if (!fetched && celt != 1) return E_INVALIDARG;
        ULONG total = 0;
        HRESULT hr = S_OK;
        RemoteObject& o = remote(owner_);
        while (total < celt && hr == S_OK) {
            const uint32_t want = std::min<ULONG>(celt - total, kMaxEnumBatch);
            uint32_t got = 0;
            hr = request_plain(
                o, kOpEnumNext, IID_IEnumVARIANT, [&](WireWriter& w) { w.put_u32(want); },
                [&](WireReader& r) {
                    got = r.get_u32();
                    // Checked before anything is stored, since more items than asked for would run
                    // past the end of rgVar.
                    if (got > want) throw WireError("more items than asked for");
                    for (uint32_t i = 0; i < got; ++i) {
                        VariantInit(&rgVar[total + i]);
                        read_variant(r, rgVar[total + i], *o.conn);
                    }
                });
            if (FAILED(hr)) break;
            total += got;
            // A short batch means the end of the sequence, even if the remote side returned S_OK;
            // this stops the loop from asking again.
            if (got < want) hr = S_FALSE;
        }
        if (FAILED(hr)) {
            for (ULONG i = 0; i < total; ++i)
                VariantClear(&rgVar[i]);
            return hr;
        }
        if (fetched) *fetched = total;
        // Judged by the total and not by the last hr: 3 items for a request of 5 give S_FALSE,
        // while a full count gives S_OK even if the last batch came with S_FALSE.
        return total == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override {
        return request_plain(
            remote(owner_), kOpEnumSkip, IID_IEnumVARIANT, [&](WireWriter& w) { w.put_u32(celt); }, nullptr);
    }
    HRESULT Reset() override {
        return request_plain(remote(owner_), kOpEnumReset, IID_IEnumVARIANT, nullptr, nullptr);
    }
    // The copy is a remote object of its own and comes back with its own proxy.
    HRESULT Clone(IEnumVARIANT** pp) override {
        if (!pp) return E_POINTER;
        return request_object(remote(owner_), kOpEnumClone, IID_IEnumVARIANT, nullptr,
                              reinterpret_cast<void**>(pp));
    }
};

// The new face belongs to the caller; RemoteObject::QueryInterface stores it in faces_.
ProxyFaceBase* make_class_factory(RemoteProxy& o) {
    return new ClassFactoryFace(o);
}
ProxyFaceBase* make_enum(RemoteProxy& o) {
    return new EnumFace(o);
}
ProxyFaceBase* make_container(RemoteProxy& o) {
    return new ContainerFace(o);
}
ProxyFaceBase* make_point(RemoteProxy& o) {
    return new PointFace(o);
}

} // namespace

// The order decides which face wins. The four built-in interfaces cannot be replaced by
// registration, while a registered face takes precedence over the generic one for dispinterfaces.
std::function<ProxyFaceBase*(RemoteProxy&)> RemoteObject::face_factory(REFIID iid) {
    if (IsEqualIID(iid, IID_IClassFactory)) return &make_class_factory;
    if (IsEqualIID(iid, IID_IConnectionPointContainer)) return &make_container;
    if (IsEqualIID(iid, IID_IConnectionPoint)) return &make_point;
    if (IsEqualIID(iid, IID_IEnumVARIANT)) return &make_enum;
    {
        std::lock_guard g(face_registry_lock());
        auto it = face_registry().find(iid);
        // Copied out while the lock is held, so the factory can run later without the registry
        // lock.
        if (it != face_registry().end()) return it->second;
    }
    if (is_dispinterface(iid)) {
        // Captured by value, because iid refers to storage owned by the caller.
        const IID copy = iid;
        return [copy](RemoteProxy& o) -> ProxyFaceBase* { return new DispatchFaceT<IDispatch>(o, copy); };
    }
    // An empty function, which QueryInterface turns into E_NOINTERFACE.
    return nullptr;
}

// ---- entry points --------------------------------------------------------------------------------------

void register_proxy_face(REFIID iid, ProxyFaceFactory factory) {
    std::lock_guard g(face_registry_lock());
    // A later registration for the same interface replaces the earlier one; proxies that already
    // have a face for it keep that face.
    face_registry()[iid] = factory;
}

bool is_proxy(IUnknown* p) {
    if (!p) return false;
    IUnknown* id = nullptr;
    // p may be a face, which is not itself a RemoteObject. Asking for IUnknown leads to the
    // identity, which is.
    if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id))) || !id) return false;
    bool r = dynamic_cast<RemoteObject*>(id) != nullptr;
    id->Release();
    return r;
}

HRESULT invoke_remote(RemoteProxy& owner, REFIID iid, DISPID dispid, WORD wFlags,
                      std::initializer_list<VARIANT> args, VARIANT* result) {
    // The elements of an initializer_list are const, while the other overload takes mutable
    // VARIANTs. These are plain copies: strings and objects in them still belong to the caller and
    // are not freed here.
    std::vector<VARIANT> inOrder(args.begin(), args.end());
    return invoke_remote(owner, iid, dispid, wFlags, inOrder.data(), static_cast<UINT>(inOrder.size()),
                         result);
}

HRESULT invoke_remote(RemoteProxy& owner, REFIID iid, DISPID dispid, WORD wFlags, VARIANT* argsInOrder,
                      UINT count, VARIANT* result) {
    std::vector<VARIANT> rev(argsInOrder, argsInOrder + count);
    // DISPPARAMS holds arguments last first: (a, b, c) becomes {c, b, a}. By-reference arguments
    // still point at the caller's variables, so out values arrive there although rev is a copy.
    std::reverse(rev.begin(), rev.end());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS dp{rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
    // A property put must name its new value with DISPID_PROPERTYPUT. The value is the caller's
    // last argument and so is now rev[0], the one that the first named DISPID applies to: index 5
    // and value v become {v, 5} with one named argument.
    if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        dp.rgdispidNamedArgs = &putId;
        dp.cNamedArgs = rev.empty() ? 0 : 1;
    }
    EXCEPINFO ei{};
    UINT argErr = 0;
    // A vtable call has no locale.
    HRESULT hr = owner.remote_invoke(iid, dispid, 0, wFlags, &dp, result, &ei, &argErr, true);
    if (hr == DISP_E_EXCEPTION) {
        if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
        // An exception without an SCODE still has to come back as a failure, not as S_OK.
        hr = ei.scode ? ei.scode : E_FAIL;
        ICreateErrorInfo* cei = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&cei))) {
            cei->SetGUID(iid);
            cei->SetSource(ei.bstrSource);
            cei->SetDescription(ei.bstrDescription);
            cei->SetHelpFile(ei.bstrHelpFile);
            cei->SetHelpContext(ei.dwHelpContext);
            IErrorInfo* info = nullptr;
            if (SUCCEEDED(cei->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                // The thread's error slot takes its own reference, so the local one is released
                // right after.
                SetErrorInfo(0, info);
                info->Release();
            }
            cei->Release();
        }
        // The strings are freed only now, after the setters above have used them.
        vodid::com::clear_excepinfo(&ei);
    }
    return hr;
}

// ---- proxies of a connection ---------------------------------------------------------------------------

IUnknown* proxy_for(Connection& c, uint64_t oid, REFIID announcedIid,
                    std::unordered_map<uint64_t, RemoteObject*>& table) {
    RemoteObject* p = nullptr;
    {
        // Lookup, creation and counting form one step against Release, which lowers the count and
        // removes the entry under this lock. The table must be the connection's own, since Release
        // erases from conn->proxies().
        std::lock_guard g(c.proxy_lock());
        auto it = table.find(oid);
        if (it != table.end()) {
            p = it->second;
        } else {
            // Each proxy shares ownership of its connection, so the connection object outlives the
            // pointers handed out.
            p = new RemoteObject(c.shared_from_this(), oid);
            table.emplace(oid, p);
        }
        ++p->refs;
        // Every reference that arrives is one the other side has counted, so it is added even when
        // the proxy already existed.
        ++p->remoteRefs;
    }
    // IUnknown needs no record, as QueryInterface answers it locally. The reference taken above
    // keeps p alive outside the lock.
    if (!IsEqualIID(announcedIid, IID_IUnknown)) p->mark_supported(announcedIid);
    return p;
}

// identity must be the IUnknown identity, since the cast fails on a face. An object id means
// something only on its own connection, so a proxy from another one gives false.
bool proxy_oid_of(Connection& c, IUnknown* identity, uint64_t* oid) {
    auto* p = dynamic_cast<RemoteObject*>(identity);
    if (!p || p->conn.get() != &c) return false;
    *oid = p->oid;
    return true;
}

// Accepts a proxy of any connection and returns that connection along with the id, as the id alone
// would be ambiguous.
bool proxy_origin(IUnknown* identity, std::shared_ptr<Connection>* conn, uint64_t* oid) {
    auto* p = dynamic_cast<RemoteObject*>(identity);
    if (!p) return false;
    *conn = p->conn;
    *oid = p->oid;
    return true;
}

// The returned pointer carries a reference of its own; the caller's reference to identity is left
// as it was.
void* proxy_face(IUnknown* identity, REFIID iid) {
    void* out = nullptr;
    if (FAILED(identity->QueryInterface(iid, &out))) return nullptr;
    return out;
}

} // namespace vodid::rpc
