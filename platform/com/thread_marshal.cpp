/*
 * Carries interface pointers between COM apartments and forwards calls to the apartment an object
 * lives in. Marshaling parks a counted reference in a process-wide table and writes its id to a
 * stream; unmarshaling takes the entry out and yields either the object itself or a proxy. The
 * proxy runs each forwarded call through call_in_apartment and serves further interfaces through
 * parts made by factories from the same table. Interface pointers that pass through Invoke or the
 * connection-point calls may need proxies of their own, so the wrapping code calls back into
 * create_apartment_proxy.
 */
#include "platform/com/thread_marshal.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/type_info.h"

namespace {

// An object waiting between marshaling and unmarshaling. home is the apartment that was current at
// marshaling; it decides later whether a proxy is needed and where the reference is dropped.
struct Packet {
    IUnknown* object; // the object's IUnknown, one reference
    vodid::com::ApartmentPtr home;
};

// lock guards the packets, the id counter and the factories. It is held for table access and given
// up before an object or a factory is called, since such a call may wait or come back here.
struct MarshalState {
    std::mutex lock;
    std::map<uint64_t, Packet> packets;
    uint64_t next = 1;
    std::map<GUID, vodid::com::ApartmentProxyFactory> factories;
};
// Declared early because mstate() needs it, while the proxy classes it registers are defined
// further down.
void register_builtin_proxies(MarshalState& st);

// The static is initialised once even when several threads arrive together. Registration gets the
// new state as an argument, because calling mstate() from inside this initialiser would re-enter
// it.
MarshalState& mstate() {
    static MarshalState* s = [] {
        auto* m = new MarshalState(); // lives for the process
        register_builtin_proxies(*m);
        return m;
    }();
    return *s;
}

constexpr uint32_t kMagic = 0x4D54494Du; // marks a stream written by this layer

// The proxy: one identity, the IDispatch part built in, further parts from registered factories.
class ApartmentProxy final : public IDispatch {
public:
    // Takes its own reference to the target, independent of the caller's. The proxy's own count
    // starts at 1, which belongs to whoever created it.
    ApartmentProxy(IUnknown* target, vodid::com::ApartmentPtr home)
        : target_(target), home_(std::move(home)) {
        target_->AddRef();
    }

    // Tries the cheap answers first: the proxy's own identity, then a part made earlier. Otherwise
    // the object is asked in its home apartment, and the interface is served by the built-in
    // IDispatch or by a new part from a factory. An interface the object has but nothing here can
    // forward ends in E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // Answered locally with the same pointer each time, since COM compares objects by their
        // IUnknown.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        if (void* part = find_part(riid)) {
            *ppv = part;
            AddRef();
            return S_OK;
        }
        // The object must answer the interface, asked on its own thread (no lock held: the wait may
        // serve calls back into this proxy).
        bool sameAsDispatch = false;
        // Both test pointers are released inside the call, so they are taken and dropped in the
        // object's apartment.
        HRESULT hr = vodid::com::call_in_apartment(home_, [&] {
            IUnknown* probe = nullptr;
            HRESULT r = target_->QueryInterface(riid, reinterpret_cast<void**>(&probe));
            if (FAILED(r) || !probe) return FAILED(r) ? r : E_NOINTERFACE;
            IUnknown* disp = nullptr;
            if (SUCCEEDED(target_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) && disp) {
                // Equal pointers mean that riid shares the object's IDispatch vtable, which
                // is_dispinterface uses for ids without type information.
                sameAsDispatch = disp == probe;
                disp->Release();
            }
            probe->Release();
            return S_OK;
        });
        if (FAILED(hr)) return hr;
        if (IsEqualIID(riid, IID_IDispatch) || is_dispinterface(riid, sameAsDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        vodid::com::ApartmentProxyFactory factory = nullptr;
        {
            MarshalState& st = mstate();
            std::lock_guard g2(st.lock);
            auto it = st.factories.find(riid);
            if (it != st.factories.end()) factory = it->second;
        }
        if (!factory) return E_NOINTERFACE;
        void* part = nullptr;
        void (*destroy)(void*) = nullptr;
        // Runs without a lock, so two threads may each build a part for the same interface; the
        // check below keeps the first one stored.
        hr = factory(static_cast<IUnknown*>(this), target_, home_, &part, &destroy);
        if (FAILED(hr)) return hr;
        {
            std::lock_guard g(lock_);
            for (Part& p : parts_) {
                if (IsEqualIID(p.iid, riid)) { // another thread made it meanwhile
                    if (destroy) destroy(part);
                    part = p.ptr;
                    // Cleared so that the part already in the list is not added a second time.
                    destroy = nullptr;
                    break;
                }
            }
            // Recorded parts live until the proxy is destroyed, so pointers given out stay valid
            // while a reference is held.
            if (destroy) parts_.push_back({riid, part, destroy});
        }
        *ppv = part;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        // The new count is kept in a local because the members are gone after the delete.
        LONG n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    HRESULT GetTypeInfoCount(UINT* p) override {
        return call([&](IDispatch* d) { return d->GetTypeInfoCount(p); });
    }
    HRESULT GetTypeInfo(UINT i, LCID lcid, ITypeInfo** pp) override {
        return call([&](IDispatch* d) { return d->GetTypeInfo(i, lcid, pp); });
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT c, LCID lcid, DISPID* ids) override {
        return call([&](IDispatch* d) { return d->GetIDsOfNames(riid, names, c, lcid, ids); });
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* dp, VARIANT* res, EXCEPINFO* ei,
                   UINT* argErr) override {
        // Interface arguments of a calling single-threaded apartment are proxied for the callee, and an
        // interface result of the object's apartment for the caller.
        DISPPARAMS local = dp ? *dp : DISPPARAMS{nullptr, nullptr, 0, 0};
        std::vector<VARIANT> args;
        std::vector<IUnknown*> made;
        vodid::com::ApartmentPtr mine = vodid::com::current_apartment();
        if (dp && dp->cArgs &&
            vodid::com::apartment_kind(mine) == vodid::com::ApartmentKind::SingleThreaded) {
            // Bitwise copies that own nothing and are therefore not cleared. The references to the
            // new proxies are held in made.
            args.assign(dp->rgvarg, dp->rgvarg + dp->cArgs);
            for (VARIANT& v : args) {
                if (IUnknown* p = wrap_for(v, mine)) {
                    // punkVal and pdispVal share storage, and wrap_for asked for the interface
                    // that matches vt, so this one assignment fits both types.
                    v.punkVal = p;
                    made.push_back(p);
                }
            }
            local.rgvarg = args.data();
        }
        HRESULT hr = call([&](IDispatch* d) {
            HRESULT r = d->Invoke(id, riid, lcid, flags, dp ? &local : nullptr, res, ei, argErr);
            if (SUCCEEDED(r) && res) {
                // Done inside the forwarded call, so the object's original result pointer is
                // released in its own apartment once the proxy holds a reference.
                if (IUnknown* p = wrap_for(*res, home_)) {
                    res->punkVal->Release();
                    res->punkVal = p;
                }
            }
            return r;
        });
        // The call has returned by now. A callee that keeps an argument has to hold its own
        // reference, so these can go.
        for (IUnknown* p : made)
            p->Release();
        return hr;
    }

private:
    // Private, so that deletion goes through Release. Parts point at the target without counting
    // it, so they are destroyed before the target's reference is dropped.
    ~ApartmentProxy() override {
        for (Part& part : parts_)
            if (part.destroy) part.destroy(part.ptr);
        release_at_home(target_);
    }
    // Runs f on the target's IDispatch in the home apartment. The pointer is fetched for each call
    // and released before the lambda ends, so it does not leave that apartment. If the query
    // fails, f is not run and the error is returned.
    template <class F> HRESULT call(F&& f) {
        return vodid::com::call_in_apartment(home_, [&]() -> HRESULT {
            CComPtr<IDispatch> d;
            HRESULT hr = target_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
            if (FAILED(hr)) return hr;
            return f(d.p);
        });
    }
    // A proxy homed in `apt` for an interface value, or null when none is needed (no interface, agile
    // object, or a multithreaded home).
    static IUnknown* wrap_for(const VARIANT& v, const vodid::com::ApartmentPtr& apt) {
        // Matches the exact types, so by-reference values and arrays of interfaces pass through
        // unchanged.
        if ((v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) || !v.punkVal) return nullptr;
        if (vodid::com::apartment_kind(apt) != vodid::com::ApartmentKind::SingleThreaded) return nullptr;
        // An agile object may be called from any apartment, so it is handed over directly.
        IUnknown* agile = nullptr;
        if (SUCCEEDED(v.punkVal->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(&agile))) &&
            agile) {
            agile->Release();
            return nullptr;
        }
        IUnknown* p = nullptr;
        if (FAILED(vodid::com::create_apartment_proxy(v.punkVal, apt,
                                                      v.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                      reinterpret_cast<void**>(&p))))
            return nullptr;
        // Carries one reference, which the caller must release or pass on.
        return p;
    }
    // Returns the part without an AddRef; the caller adds the reference on the proxy, which counts
    // for its parts as well.
    void* find_part(REFIID riid) {
        std::lock_guard g(lock_);
        for (Part& part : parts_)
            if (IsEqualIID(part.iid, riid)) return part.ptr;
        return nullptr;
    }
    // Dispinterfaces (event interfaces among them) are served by the IDispatch part: those the tables
    // describe as dispatch-only, and unknown ones the object implements with its IDispatch itself.
    static bool is_dispinterface(REFIID riid, bool sameAsDispatch) {
        if (const vodid::com::TypeInfoData* t = vodid::com::find_type_info(riid))
            return t->kind == TKIND_DISPATCH && !(t->flags & TYPEFLAG_FDUAL);
        return sameAsDispatch;
    }
    // The object's references are dropped on its own thread (or here when its apartment is gone).
    void release_at_home(IUnknown* p) {
        if (vodid::com::is_current_apartment(home_) ||
            vodid::com::apartment_kind(home_) != vodid::com::ApartmentKind::SingleThreaded) {
            p->Release();
            return;
        }
        // When the apartment has been left its thread no longer serves the object; the reference stays.
        vodid::com::post_to_apartment(home_, [p] { p->Release(); });
    }

    std::atomic<LONG> refs_{1};
    // Holds one reference, taken in the constructor and dropped through release_at_home.
    IUnknown* target_;
    vodid::com::ApartmentPtr home_;
    // Guards parts_; it is not held while the object or a factory is called.
    std::mutex lock_;
    struct Part {
        IID iid;
        void* ptr;
        void (*destroy)(void*);
    };
    std::vector<Part> parts_;
};

// Proxy parts of the connection-point interfaces: calls run on the object's thread; interface pointers
// handed back are proxied in turn, and a sink advised from a single-threaded apartment is proxied for
// that apartment, so that events reach it on its own thread.
template <class I> class ProxyPart : public I {
public:
    // outer is stored without an AddRef, because the outer proxy owns the part and a counted
    // pointer back would keep both alive for good.
    ProxyPart(IUnknown* outer, IUnknown* target, vodid::com::ApartmentPtr home)
        : outer_(outer), target_(target), home_(std::move(home)) {}
    virtual ~ProxyPart() = default;
    // Identity and lifetime belong to the outer proxy: a query on a part can reach the proxy's
    // other interfaces, and a reference to a part keeps the whole proxy alive.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return outer_->AddRef(); }
    ULONG Release() override { return outer_->Release(); }

protected:
    template <class F> HRESULT call(F&& f) {
        return vodid::com::call_in_apartment(home_, [&]() -> HRESULT {
            I* t = nullptr;
            HRESULT hr = target_->QueryInterface(vodid::uuid_of<I>(), reinterpret_cast<void**>(&t));
            if (FAILED(hr)) return hr;
            hr = f(t);
            t->Release();
            return hr;
        });
    }
    // Wraps an interface pointer of the object's apartment for the caller, dropping the original there.
    template <class Q> HRESULT wrap_result(Q* raw, Q** out) {
        *out = nullptr;
        if (!raw) return S_OK;
        HRESULT hr = vodid::com::create_apartment_proxy(raw, home_, vodid::uuid_of<Q>(),
                                                        reinterpret_cast<void**>(out));
        vodid::com::post_to_apartment(home_, [raw] { raw->Release(); });
        return hr;
    }
    IUnknown* outer_;
    IUnknown* target_; // the outer proxy holds the reference
    vodid::com::ApartmentPtr home_;
};

class ContainerProxy final : public ProxyPart<IConnectionPointContainer> {
public:
    using ProxyPart::ProxyPart;
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL; // across apartments points are found by interface id
    }
    // raw is filled in the object's apartment and is not used directly here, just wrapped for the
    // caller.
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        IConnectionPoint* raw = nullptr;
        HRESULT hr = call([&](IConnectionPointContainer* t) { return t->FindConnectionPoint(riid, &raw); });
        if (FAILED(hr)) return hr;
        return wrap_result(raw, pp);
    }
};

class PointProxy final : public ProxyPart<IConnectionPoint> {
public:
    using ProxyPart::ProxyPart;
    HRESULT GetConnectionInterface(IID* p) override {
        return call([&](IConnectionPoint* t) { return t->GetConnectionInterface(p); });
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** pp) override {
        if (!pp) return E_POINTER;
        IConnectionPointContainer* raw = nullptr;
        HRESULT hr = call([&](IConnectionPoint* t) { return t->GetConnectionPointContainer(&raw); });
        if (FAILED(hr)) return hr;
        return wrap_result(raw, pp);
    }
    // The sink is handed over as it is when the caller is not in a single-threaded apartment or
    // the sink is agile. Otherwise a proxy homed in the caller's apartment takes its place.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        if (!sink || !cookie) return E_POINTER;
        CComPtr<IUnknown> handed(sink);
        vodid::com::ApartmentPtr mine = vodid::com::current_apartment();
        IUnknown* agile = nullptr;
        if (vodid::com::apartment_kind(mine) == vodid::com::ApartmentKind::SingleThreaded &&
            FAILED(sink->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(&agile)))) {
            handed.Release();
            HRESULT hr = vodid::com::create_apartment_proxy(sink, mine, IID_IUnknown,
                                                            reinterpret_cast<void**>(&handed));
            if (FAILED(hr)) return hr;
        }
        // Set when the sink turned out to be agile; the query added a reference that must be given
        // back.
        if (agile) agile->Release();
        // handed keeps the sink or its proxy alive until the forwarded call returns; the
        // connection point holds its own reference after that.
        IUnknown* s = handed;
        return call([&](IConnectionPoint* t) { return t->Advise(s, cookie); });
    }
    // The cookie came from the object's own connection point in Advise, so it is passed on without
    // translation.
    HRESULT Unadvise(DWORD cookie) override {
        return call([&](IConnectionPoint* t) { return t->Unadvise(cookie); });
    }
    HRESULT EnumConnections(IEnumConnections** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
};

// Factory for a part type P. The pointer is stored as an IUnknown pointer and destroy undoes the
// same casts in reverse, since a void pointer must be turned back into the type it came from.
// Single inheritance keeps this address equal to that of the interface the caller asked for.
template <class P>
HRESULT make_part(IUnknown* outer, IUnknown* target, const vodid::com::ApartmentPtr& home, void** ppv,
                  void (**destroy)(void*)) {
    auto* part = new P(outer, target, home);
    *ppv = static_cast<void*>(static_cast<IUnknown*>(part));
    *destroy = [](void* p) { delete static_cast<P*>(static_cast<IUnknown*>(p)); };
    return S_OK;
}

// Takes no lock, as it runs while mstate() is still initialising and no other thread can see the
// state yet.
void register_builtin_proxies(MarshalState& st) {
    st.factories[IID_IConnectionPointContainer] = &make_part<ContainerProxy>;
    st.factories[IID_IConnectionPoint] = &make_part<PointProxy>;
}

} // namespace

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM* ppStm) {
    if (!pUnk || !ppStm) return E_INVALIDARG;
    *ppStm = nullptr;
    // Checks at once that the object supports riid, so a missing interface is reported to the
    // marshaling thread and not to the receiver.
    IUnknown* probe = nullptr;
    HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&probe));
    if (FAILED(hr)) return hr;
    probe->Release();
    // This reference passes to the packet. The failure path below has to release it, because the
    // packet does not exist yet.
    IUnknown* identity = nullptr;
    hr = pUnk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (FAILED(hr)) return hr;
    CComPtr<IStream> stm;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, &stm);
    if (FAILED(hr)) {
        identity->Release();
        return hr;
    }
    uint64_t id;
    {
        MarshalState& st = mstate();
        std::lock_guard g(st.lock);
        // Ids start at 1 and count up without reuse, so a stream whose packet was taken cannot
        // match a later one.
        id = st.next++;
        st.packets[id] = {identity, vodid::com::current_apartment()};
    }
    const uint32_t magic = kMagic;
    // The layout is the marker (4 bytes), the id (8) and the interface id (16), 28 bytes in all.
    // The fields are written one by one so that no structure padding gets in; the reader must use
    // the same order and sizes.
    stm->Write(&magic, sizeof(magic), nullptr);
    stm->Write(&id, sizeof(id), nullptr);
    stm->Write(&riid, sizeof(IID), nullptr);
    LARGE_INTEGER zero{};
    // Rewinds the stream, or the reader would start at the end and get no bytes.
    stm->Seek(zero, STREAM_SEEK_SET, nullptr);
    *ppStm = stm.Detach();
    return S_OK;
}

// Once the arguments pass the null check, the stream is released whatever the outcome, so the
// caller must not use it again even after an error.
HRESULT CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID* ppv) {
    if (!pStm || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    uint32_t magic = 0;
    uint64_t id = 0;
    // Read to confirm that the record is complete; the interface returned is the one asked for in
    // iid.
    IID written{};
    ULONG r1 = 0, r2 = 0, r3 = 0;
    pStm->Read(&magic, sizeof(magic), &r1);
    pStm->Read(&id, sizeof(id), &r2);
    pStm->Read(&written, sizeof(written), &r3);
    pStm->Release();
    if (r1 != sizeof(magic) || r2 != sizeof(id) || r3 != sizeof(written) || magic != kMagic)
        return E_INVALIDARG;
    // Taken out of the table under the lock, so of two threads with the same id just one gets the
    // object. The packet's reference now belongs to this function.
    Packet p;
    {
        MarshalState& st = mstate();
        std::lock_guard g(st.lock);
        auto it = st.packets.find(id);
        if (it == st.packets.end()) return CO_E_OBJNOTCONNECTED; // unmarshalled already
        p = it->second;
        st.packets.erase(it);
    }
    HRESULT hr;
    IUnknown* agile = nullptr;
    // Objects without a home apartment or with a multithreaded one are used directly, like those
    // of the current apartment.
    const bool sameApartment = !p.home || vodid::com::is_current_apartment(p.home) ||
                               vodid::com::apartment_kind(p.home) == vodid::com::ApartmentKind::MultiThreaded;
    // The agile query is skipped when sameApartment is true, so agile may still be null in the
    // branch.
    if (sameApartment ||
        SUCCEEDED(p.object->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(&agile)))) {
        if (agile) agile->Release();
        hr = p.object->QueryInterface(iid, ppv);
        p.object->Release();
        return hr;
    }
    // The proxy takes its own reference before the packet's is posted for release, so the object
    // survives the handover.
    hr = vodid::com::create_apartment_proxy(p.object, p.home, iid, ppv);
    // The reference of the packet is dropped on the object's thread.
    IUnknown* obj = p.object;
    vodid::com::post_to_apartment(p.home, [obj] { obj->Release(); });
    return hr;
}

namespace vodid::com {

// A later registration for the same interface replaces the earlier one, including a built-in one.
// Proxies that already made a part keep it.
void register_apartment_proxy(REFIID iid, ApartmentProxyFactory factory) {
    MarshalState& st = mstate();
    std::lock_guard g(st.lock);
    st.factories[iid] = factory;
}

// Builds a proxy without checking whether one is needed; callers decide that. The count starts at
// 1, a successful query makes it 2 and the Release leaves the caller's 1. If the query fails, the
// same Release brings it to 0 and destroys the proxy.
HRESULT create_apartment_proxy(IUnknown* target, const ApartmentPtr& home, REFIID riid, void** ppv) {
    if (!target || !ppv) return E_INVALIDARG;
    auto* proxy = new ApartmentProxy(target, home);
    HRESULT hr = proxy->QueryInterface(riid, ppv);
    proxy->Release();
    return hr;
}

} // namespace vodid::com
