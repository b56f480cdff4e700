// Connection points: the container, the points and their enumerators, sink lists with cookies, and the
// ATL-style IConnectionPointImpl / IConnectionPointContainerImpl with the connection-point map.
//
//   class CVodidItem : ..., public IConnectionPointContainerImpl<CVodidItem>,
//                      public CProxy_IVodidItemEvents<CVodidItem>, ... {
//       BEGIN_CONNECTION_POINT_MAP(CVodidItem)
//           CONNECTION_POINT_ENTRY(DIID__IVodidItemEvents)
//       END_CONNECTION_POINT_MAP()
//   };
//   template <class T> class CProxy_IVodidItemEvents
//       : public IConnectionPointImpl<T, &DIID__IVodidItemEvents, CComDynamicUnkArray> {
//       HRESULT Fire_OnDBFail(...) {
//           T* pT = static_cast<T*>(this);
//           int n = m_vec.GetSize();
//           for (int i = 0; i < n; ++i) {
//               pT->Lock(); CComPtr<IUnknown> sp = m_vec.GetAt(i); pT->Unlock();
//               ...
//
// A sink that unadvises (itself or another) during a firing leaves an empty slot: indexes stay valid.
#pragma once

#include <mutex>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

class IConnectionPointContainer;
class IEnumConnections;
class IEnumConnectionPoints;

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};
using LPCONNECTDATA = CONNECTDATA*;

class IConnectionPoint : public IUnknown {
public:
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};
class IConnectionPointContainer : public IUnknown {
public:
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};
class IEnumConnections : public IUnknown {
public:
    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};
class IEnumConnectionPoints : public IUnknown {
public:
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};
using LPCONNECTIONPOINT = IConnectionPoint*;
using LPCONNECTIONPOINTCONTAINER = IConnectionPointContainer*;
VODID_INTERFACE_IID(IConnectionPoint, IID_IConnectionPoint)
VODID_INTERFACE_IID(IConnectionPointContainer, IID_IConnectionPointContainer)
VODID_INTERFACE_IID(IEnumConnections, IID_IEnumConnections)
VODID_INTERFACE_IID(IEnumConnectionPoints, IID_IEnumConnectionPoints)

// The sink list of a connection point: slots that keep their index while the point lives; each advised
// sink holds a slot and a cookie (never 0, never reused while the point lives).
class CComDynamicUnkArray {
public:
    CComDynamicUnkArray() = default;
    ~CComDynamicUnkArray();
    CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
    CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

    // Takes over one reference of p; returns its cookie.
    DWORD Add(IUnknown* p);
    // Empties the slot of the cookie and hands its reference back (null when no such cookie).
    IUnknown* Remove(DWORD dwCookie);
    // Number of slots (advised sinks plus empty slots).
    int GetSize() const { return static_cast<int>(m_slots.size()); }
    // The sink in a slot, or null (empty slot or out of range). No reference is added.
    IUnknown* GetAt(int i) const { return i >= 0 && i < GetSize() ? m_slots[i].p : nullptr; }
    DWORD GetCookieAt(int i) const { return i >= 0 && i < GetSize() ? m_slots[i].cookie : 0; }
    int CountConnections() const;

private:
    struct Slot {
        IUnknown* p;
        DWORD cookie;
    };
    std::vector<Slot> m_slots;
    DWORD m_nextCookie = 1;
};

namespace vodid::com {

// The IConnectionPoint of one outgoing interface, as a part of its container: AddRef and Release go to
// the container, the sink list is guarded by the container's object lock.
class ConnectionPointPart final : public IConnectionPoint {
public:
    struct Owner {
        virtual IUnknown* cp_container() = 0;
        virtual void cp_lock() = 0;
        virtual void cp_unlock() = 0;
        virtual CComDynamicUnkArray& cp_sinks() = 0;
        virtual const IID& cp_iid() = 0;
        // A second interface a sink may answer instead of cp_iid (null: none).
        virtual const IID* cp_fallback_iid() { return nullptr; }

    protected:
        ~Owner() = default;
    };
    explicit ConnectionPointPart(Owner& owner) : owner_(owner) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return owner_.cp_container()->AddRef(); }
    ULONG Release() override { return owner_.cp_container()->Release(); }
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    // Calls Invoke(dispid, DISPATCH_METHOD) on every advised sink, as events are fired: the count is read
    // once; each sink is taken under the lock with a reference, the lock is left for the call. A failing
    // sink does not stop the firing; the result is the last failure, or S_OK.
    HRESULT fire(DISPID dispid, DISPPARAMS* params);

private:
    Owner& owner_;
};

// An enumerator over a snapshot of connection points (each AddRef'd).
HRESULT CreateConnectionPointEnumerator(const std::vector<IConnectionPoint*>& points,
                                        IEnumConnectionPoints** pp);

} // namespace vodid::com

// One outgoing interface of T. T supplies Lock/Unlock and GetUnknown (its COM map).
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImpl : private vodid::com::ConnectionPointPart::Owner {
public:
    IConnectionPointImpl() : m_part(*this) {}

    IConnectionPoint* GetConnectionPoint() { return &m_part; }
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) { return m_part.Advise(pUnkSink, pdwCookie); }
    HRESULT Unadvise(DWORD dwCookie) { return m_part.Unadvise(dwCookie); }
    // Fires an event to every sink of this point (see ConnectionPointPart::fire).
    HRESULT FireDispatch(DISPID dispid, DISPPARAMS* params) { return m_part.fire(dispid, params); }
    static const IID& GetIID() { return *piid; }

    CDV m_vec;

private:
    IUnknown* cp_container() override { return static_cast<T*>(this)->GetUnknown(); }
    void cp_lock() override { static_cast<T*>(this)->Lock(); }
    void cp_unlock() override { static_cast<T*>(this)->Unlock(); }
    CComDynamicUnkArray& cp_sinks() override { return m_vec; }
    const IID& cp_iid() override { return *piid; }

    vodid::com::ConnectionPointPart m_part;
};

// IConnectionPointContainer over T's connection-point map.
template <class T> class IConnectionPointContainerImpl : public IConnectionPointContainer {
public:
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
        if (!ppCP) return E_POINTER;
        *ppCP = static_cast<T*>(this)->_FindConnectionPoint(riid);
        if (!*ppCP) return CONNECT_E_NOCONNECTION;
        (*ppCP)->AddRef();
        return S_OK;
    }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
        std::vector<IConnectionPoint*> points;
        static_cast<T*>(this)->_ConnectionPoints(points);
        return vodid::com::CreateConnectionPointEnumerator(points, ppEnum);
    }
};

#define BEGIN_CONNECTION_POINT_MAP(Class)                                                                    \
    using _CPMapClass = Class;                                                                               \
    template <class F> void _ForEachConnectionPoint(F&& f) {
#define CONNECTION_POINT_ENTRY(iid)                                                                          \
    f(iid, static_cast<IConnectionPointImpl<_CPMapClass, &iid>*>(this)->GetConnectionPoint());
#define END_CONNECTION_POINT_MAP()                                                                           \
    }                                                                                                        \
    IConnectionPoint* _FindConnectionPoint(REFIID riid) {                                                    \
        IConnectionPoint* found = nullptr;                                                                   \
        _ForEachConnectionPoint([&](const IID& id, IConnectionPoint* cp) {                                   \
            if (!found && IsEqualIID(id, riid)) found = cp;                                                  \
        });                                                                                                  \
        return found;                                                                                        \
    }                                                                                                        \
    void _ConnectionPoints(std::vector<IConnectionPoint*>& out) {                                            \
        _ForEachConnectionPoint([&](const IID&, IConnectionPoint* cp) { out.push_back(cp); });               \
    }

// Advises pUnk (queried for iid by the point) on pUnkCP's connection point for iid.
HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw);
HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw);
