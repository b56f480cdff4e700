#include "platform/com/thread_marshal.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/dispatch.h"

namespace {

struct Packet {
    IUnknown* object; // the object's IUnknown, one reference
    vodid::com::ApartmentPtr home;
};

struct MarshalState {
    std::mutex lock;
    std::map<uint64_t, Packet> packets;
    uint64_t next = 1;
    std::map<GUID, vodid::com::ApartmentProxyFactory> factories;
};
MarshalState& mstate() {
    static MarshalState* s = new MarshalState();
    return *s;
}

constexpr uint32_t kMagic = 0x4D54494Du; // marks a stream written by this layer

// The proxy: one identity, the IDispatch part built in, further parts from registered factories.
class ApartmentProxy final : public IDispatch {
public:
    ApartmentProxy(IUnknown* target, vodid::com::ApartmentPtr home)
        : target_(target), home_(std::move(home)) {
        target_->AddRef();
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        std::lock_guard g(lock_);
        for (Part& part : parts_) {
            if (IsEqualIID(part.iid, riid)) {
                *ppv = part.ptr;
                AddRef();
                return S_OK;
            }
        }
        // The object must answer the interface, asked on its own thread.
        IUnknown* probe = nullptr;
        HRESULT hr = vodid::com::call_in_apartment(
            home_, [&] { return target_->QueryInterface(riid, reinterpret_cast<void**>(&probe)); });
        if (FAILED(hr) || !probe) return FAILED(hr) ? hr : E_NOINTERFACE;
        release_at_home(probe);
        if (IsEqualIID(riid, IID_IDispatch)) {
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
        hr = factory(static_cast<IUnknown*>(this), target_, home_, &part, &destroy);
        if (FAILED(hr)) return hr;
        parts_.push_back({riid, part, destroy});
        *ppv = part;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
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
        return call([&](IDispatch* d) { return d->Invoke(id, riid, lcid, flags, dp, res, ei, argErr); });
    }

private:
    ~ApartmentProxy() override {
        for (Part& part : parts_)
            if (part.destroy) part.destroy(part.ptr);
        release_at_home(target_);
    }
    template <class F> HRESULT call(F&& f) {
        return vodid::com::call_in_apartment(home_, [&]() -> HRESULT {
            CComPtr<IDispatch> d;
            HRESULT hr = target_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
            if (FAILED(hr)) return hr;
            return f(d.p);
        });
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
    IUnknown* target_;
    vodid::com::ApartmentPtr home_;
    std::mutex lock_;
    struct Part {
        IID iid;
        void* ptr;
        void (*destroy)(void*);
    };
    std::vector<Part> parts_;
};

} // namespace

HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, LPUNKNOWN pUnk, LPSTREAM* ppStm) {
    if (!pUnk || !ppStm) return E_INVALIDARG;
    *ppStm = nullptr;
    IUnknown* probe = nullptr;
    HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void**>(&probe));
    if (FAILED(hr)) return hr;
    probe->Release();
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
        id = st.next++;
        st.packets[id] = {identity, vodid::com::current_apartment()};
    }
    const uint32_t magic = kMagic;
    stm->Write(&magic, sizeof(magic), nullptr);
    stm->Write(&id, sizeof(id), nullptr);
    stm->Write(&riid, sizeof(IID), nullptr);
    LARGE_INTEGER zero{};
    stm->Seek(zero, STREAM_SEEK_SET, nullptr);
    *ppStm = stm.Detach();
    return S_OK;
}

HRESULT CoGetInterfaceAndReleaseStream(LPSTREAM pStm, REFIID iid, LPVOID* ppv) {
    if (!pStm || !ppv) return E_INVALIDARG;
    *ppv = nullptr;
    uint32_t magic = 0;
    uint64_t id = 0;
    IID written{};
    ULONG r1 = 0, r2 = 0, r3 = 0;
    pStm->Read(&magic, sizeof(magic), &r1);
    pStm->Read(&id, sizeof(id), &r2);
    pStm->Read(&written, sizeof(written), &r3);
    pStm->Release();
    if (r1 != sizeof(magic) || r2 != sizeof(id) || r3 != sizeof(written) || magic != kMagic)
        return E_INVALIDARG;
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
    const bool sameApartment = !p.home || vodid::com::is_current_apartment(p.home) ||
                               vodid::com::apartment_kind(p.home) == vodid::com::ApartmentKind::MultiThreaded;
    if (sameApartment ||
        SUCCEEDED(p.object->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(&agile)))) {
        if (agile) agile->Release();
        hr = p.object->QueryInterface(iid, ppv);
        p.object->Release();
        return hr;
    }
    hr = vodid::com::create_apartment_proxy(p.object, p.home, iid, ppv);
    // The reference of the packet is dropped on the object's thread.
    IUnknown* obj = p.object;
    vodid::com::post_to_apartment(p.home, [obj] { obj->Release(); });
    return hr;
}

namespace vodid::com {

void register_apartment_proxy(REFIID iid, ApartmentProxyFactory factory) {
    MarshalState& st = mstate();
    std::lock_guard g(st.lock);
    st.factories[iid] = factory;
}

HRESULT create_apartment_proxy(IUnknown* target, const ApartmentPtr& home, REFIID riid, void** ppv) {
    if (!target || !ppv) return E_INVALIDARG;
    auto* proxy = new ApartmentProxy(target, home);
    HRESULT hr = proxy->QueryInterface(riid, ppv);
    proxy->Release();
    return hr;
}

} // namespace vodid::com
