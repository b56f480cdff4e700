/*
 * Keeps the event sinks behind a COM connection point, enumerates them and fires dispatch events
 * at them. Advise queries a sink for the outgoing interface and stores the reference under a
 * cookie, and Unadvise uses that cookie to give it back. The sink list does no locking itself, so
 * the connection point brackets its list access with the owner's cp_lock and cp_unlock, and leaves
 * the lock before it calls Invoke or Release on a sink. Enumerators walk a snapshot with its own
 * references, so later changes to the list do not reach them.
 */
#include "platform/com/connection_point.h"
#include "platform/com/simple_unknown.h"

#include <atomic>
#include <memory>
#include <new>

CComDynamicUnkArray::~CComDynamicUnkArray() {
    // Sinks still advised when the list dies lose its reference here; slots emptied by Remove hold
    // null.
    for (Slot& s : m_slots)
        if (s.p) s.p->Release();
}

DWORD CComDynamicUnkArray::Add(IUnknown* p) {
    // The counter also moves on when a slot is reused. Sinks A and B get cookies 1 and 2; after
    // Remove(1), a new sink takes slot 0 with cookie 3, so a second Remove(1) finds nothing.
    const DWORD cookie = m_nextCookie++;
    for (Slot& s : m_slots) {
        if (!s.p) {
            s = {p, cookie};
            return cookie;
        }
    }
    m_slots.push_back({p, cookie});
    return cookie;
}

IUnknown* CComDynamicUnkArray::Remove(DWORD cookie) {
    // Emptied slots carry cookie 0, so 0 never names a sink.
    if (cookie == 0) return nullptr;
    for (Slot& s : m_slots) {
        if (s.p && s.cookie == cookie) {
            IUnknown* p = s.p;
            // The slot is blanked rather than erased, so a loop by index such as the one in fire
            // neither skips nor repeats a later sink. The caller must release the returned
            // pointer.
            s = {nullptr, 0};
            return p;
        }
    }
    return nullptr;
}

int CComDynamicUnkArray::CountConnections() const {
    int n = 0;
    for (const Slot& s : m_slots)
        n += s.p != nullptr;
    return n;
}

namespace {

// The unknown pointer an enumerated item holds a reference on.
IUnknown* heldUnknown(const CONNECTDATA& d) {
    return d.pUnk;
}
// With the overload above, this lets SnapshotEnum count references without knowing which kind of
// item it holds.
IUnknown* heldUnknown(IConnectionPoint* p) {
    return p;
}

// Snapshot enumerator over items that each hold a reference: Next hands out an added reference per item, and
// the shared snapshot releases its references when the last enumerator (clones included) is gone.
template <class Interface, class Item>
class SnapshotEnum final : public vodid::com::SimpleUnknown<Interface> {
public:
    SnapshotEnum(std::shared_ptr<std::vector<Item>> items, size_t pos)
        : items_(std::move(items)), pos_(pos) {}
    HRESULT Next(ULONG c, Item* out, ULONG* fetched) override {
        // A caller asking for more than one item must take the count, since S_FALSE alone would
        // not say how many were written.
        if (fetched)
            *fetched = 0;
        else if (c > 1)
            return E_INVALIDARG;
        if (c && !out) return E_POINTER;
        ULONG n = 0;
        // With five items and pos_ at 3, Next(4) writes two, reports 2 and returns S_FALSE. A
        // request for zero items returns S_OK.
        while (n < c && pos_ < items_->size()) {
            out[n] = (*items_)[pos_++];
            heldUnknown(out[n])->AddRef();
            ++n;
        }
        if (fetched) *fetched = n;
        return n == c ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG c) override {
        // Comparing with the remainder avoids overflow in pos_ + c, and the subtraction cannot
        // wrap because pos_ never passes the size.
        if (items_->size() - pos_ < c) {
            pos_ = items_->size();
            return S_FALSE;
        }
        pos_ += c;
        return S_OK;
    }
    HRESULT Reset() override {
        pos_ = 0;
        return S_OK;
    }
    // The clone starts at the current position and shares the items; afterwards the two positions
    // move independently.
    HRESULT Clone(Interface** pp) override {
        if (!pp) return E_POINTER;
        *pp = new (std::nothrow) SnapshotEnum(items_, pos_);
        return *pp ? S_OK : E_OUTOFMEMORY;
    }
    // Serves as the deleter of the shared vector, so the references are also dropped when
    // allocating the enumerator fails.
    static void release_all(std::vector<Item>* v) {
        for (const Item& item : *v)
            heldUnknown(item)->Release();
        delete v;
    }

private:
    ~SnapshotEnum() = default;
    std::shared_ptr<std::vector<Item>> items_;
    size_t pos_;
};

using ConnectionsEnum = SnapshotEnum<IEnumConnections, CONNECTDATA>;
using PointsEnum = SnapshotEnum<IEnumConnectionPoints, IConnectionPoint*>;

} // namespace

namespace vodid::com {

// The point answers only for itself, although its reference count is the container's.
HRESULT ConnectionPointPart::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPointPart::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = owner_.cp_iid();
    return S_OK;
}

HRESULT ConnectionPointPart::GetConnectionPointContainer(IConnectionPointContainer** pp) {
    if (!pp) return E_POINTER;
    return owner_.cp_container()->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(pp));
}

// The reference returned by QueryInterface moves into the sink list, so Advise neither adds nor
// releases one. The query runs before the lock is taken, which keeps sink code out of it.
HRESULT ConnectionPointPart::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IUnknown* p = nullptr;
    if (FAILED(sink->QueryInterface(owner_.cp_iid(), reinterpret_cast<void**>(&p))) || !p) {
        const IID* fallback = owner_.cp_fallback_iid();
        // Discards whatever the first query left, so the next check sees only the fallback's
        // result.
        p = nullptr;
        if (!fallback || FAILED(sink->QueryInterface(*fallback, reinterpret_cast<void**>(&p))) || !p)
            return CONNECT_E_CANNOTCONNECT;
    }
    owner_.cp_lock();
    *cookie = owner_.cp_sinks().Add(p);
    owner_.cp_unlock();
    return S_OK;
}

HRESULT ConnectionPointPart::Unadvise(DWORD cookie) {
    owner_.cp_lock();
    IUnknown* p = owner_.cp_sinks().Remove(cookie);
    owner_.cp_unlock();
    // Null covers cookie 0, an unknown cookie and one already removed.
    if (!p) return CONNECT_E_NOCONNECTION;
    p->Release(); // outside the lock: the sink may call back
    return S_OK;
}

HRESULT ConnectionPointPart::EnumConnections(IEnumConnections** pp) {
    if (!pp) return E_POINTER;
    auto items = std::shared_ptr<std::vector<CONNECTDATA>>(new std::vector<CONNECTDATA>(),
                                                           &ConnectionsEnum::release_all);
    owner_.cp_lock();
    CComDynamicUnkArray& sinks = owner_.cp_sinks();
    for (int i = 0; i < sinks.GetSize(); ++i) {
        if (IUnknown* p = sinks.GetAt(i)) {
            // The reference must be added under the lock, or an Unadvise on another thread could
            // release the sink first.
            p->AddRef();
            items->push_back({p, sinks.GetCookieAt(i)});
        }
    }
    owner_.cp_unlock();
    *pp = new (std::nothrow) ConnectionsEnum(std::move(items), 0);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT ConnectionPointPart::fire(DISPID dispid, DISPPARAMS* params) {
    HRESULT result = S_OK;
    owner_.cp_lock();
    // With three slots counted, a sink added during the firing is missed if it lands in slot 3,
    // but called if it fills an emptied slot not yet reached.
    const int n = owner_.cp_sinks().GetSize();
    owner_.cp_unlock();
    for (int i = 0; i < n; ++i) {
        owner_.cp_lock();
        IUnknown* p = owner_.cp_sinks().GetAt(i);
        if (p) p->AddRef();
        owner_.cp_unlock();
        if (!p) continue;
        VARIANT res;
        VariantInit(&res);
        // The cast relies on the interface queried in Advise deriving from IDispatch.
        HRESULT hr = static_cast<IDispatch*>(p)->Invoke(dispid, IID_NULL, 0x0400, DISPATCH_METHOD, params,
                                                        &res, nullptr, nullptr);
        VariantClear(&res);
        if (FAILED(hr)) result = hr;
        p->Release();
    }
    return result;
}

HRESULT CreateConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points,
                                        IEnumConnectionPoints** pp) {
    if (!pp) return E_POINTER;
    auto items = std::shared_ptr<std::vector<IConnectionPoint*>>(new std::vector<IConnectionPoint*>(points),
                                                                 &PointsEnum::release_all);
    // These references balance the ones release_all drops, so they are added before an enumerator
    // can exist.
    for (IConnectionPoint* p : *items)
        p->AddRef();
    *pp = new (std::nothrow) PointsEnum(std::move(items), 0);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

} // namespace vodid::com

// A null sink is left for Advise to reject. The smart pointers drop the container and point on
// return; the connection lasts through the reference in the sink list.
HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw) {
    if (!pUnkCP || !pdw) return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> cpc;
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    if (FAILED(hr)) return hr;
    CComPtr<IConnectionPoint> cp;
    hr = cpc->FindConnectionPoint(iid, &cp);
    if (FAILED(hr)) return hr;
    return cp->Advise(pUnk, pdw);
}

// The iid must be the one used to advise, because each point numbers its own sinks from 1 and the
// same cookie may exist on another point.
HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw) {
    if (!pUnkCP) return E_INVALIDARG;
    CComPtr<IConnectionPointContainer> cpc;
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    if (FAILED(hr)) return hr;
    CComPtr<IConnectionPoint> cp;
    hr = cpc->FindConnectionPoint(iid, &cp);
    if (FAILED(hr)) return hr;
    return cp->Unadvise(dw);
}
