/*
 * Puts a COM object in front of a shared core: interface calls are checked for null where needed
 * and passed on, while the object itself keeps only its event sinks and a reference to its owner.
 * FinalConstruct gives the core access to the sinks, and FinalRelease stops the worker, cuts that
 * access and then lets go of the owner. The core can outlive this object, so it must reach it
 * through the sink interface alone. m_ownerLock guards the owner pointer.
 */
#include "server/vodid_item.h"

// The core must be held by a shared_ptr from the start, since it calls shared_from_this.
CVodidItem::CVodidItem() : m_core(std::make_shared<CVodidItemCore>()) {}

HRESULT CVodidItem::FinalConstruct() {
    m_core->attachSinks(this);
    return S_OK;
}

void CVodidItem::FinalRelease() {
    m_core->stopThread();
    // A worker that is still running goes on with the core alone; from now on it finds no sinks.
    m_core->detachSinks();
    // The pointer is taken out under the lock and released after it, so that no code run by the
    // owner's Release meets a held lock.
    IVodidServer* owner;
    {
        std::lock_guard<std::mutex> g(m_ownerLock);
        owner = m_owner;
        m_owner = nullptr;
    }
    if (owner) owner->Release();
}

ULONG CVodidItem::InternalRelease() {
    if (m_dwRef.load() == 2) {
        IVodidServer* owner;
        {
            // The extra reference keeps the owner alive during the call below. The lock is not
            // held across that call: the count is still 2, so a release made by the owner can
            // enter this method again, and the mutex is not recursive.
            std::lock_guard<std::mutex> g(m_ownerLock);
            owner = m_owner;
            if (owner) owner->AddRef();
        }
        if (owner) {
            // An exception from the owner is swallowed so that the base class still takes this
            // reference off the count.
            try {
                owner->_ReleaseInternalVodidItem(GetUnknown());
            } catch (...) {
            }
            owner->Release();
        }
    }
    return CComObjectRootEx<CComMultiThreadModel>::InternalRelease();
}

int CVodidItem::sinkCount(const IID& events) {
    ObjectLock lock(this);
    if (IsEqualIID(events, DIID__IVodidItemEventsEx))
        return CProxy_IVodidItemEventsEx<CVodidItem>::m_vec.GetSize();
    return CProxy_IVodidItemEvents<CVodidItem>::m_vec.GetSize();
}

// The reference is added under the object lock, so the sink stays alive if it is unadvised right
// afterwards. The caller must release it, and must expect null for an empty slot.
IDispatch* CVodidItem::takeSink(const IID& events, int index) {
    ObjectLock lock(this);
    IUnknown* p = IsEqualIID(events, DIID__IVodidItemEventsEx)
                      ? CProxy_IVodidItemEventsEx<CVodidItem>::m_vec.GetAt(index)
                      : CProxy_IVodidItemEvents<CVodidItem>::m_vec.GetAt(index);
    if (p) p->AddRef();
    return static_cast<IDispatch*>(p);
}

HRESULT CVodidItem::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_IVodidItem) ? S_OK : S_FALSE;
}

HRESULT CVodidItem::Initialize(SQuodra* pItemDef) {
    return m_core->Initialize(pItemDef);
}

HRESULT CVodidItem::get_Initialized(LONG* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = m_core->Initialized();
    return S_OK;
}

HRESULT CVodidItem::Start() {
    return m_core->Start();
}

HRESULT CVodidItem::Stop() {
    return m_core->Stop();
}

HRESULT CVodidItem::get_Started(LONG* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = m_core->Started();
    return S_OK;
}

HRESULT CVodidItem::get_Owner(IUnknown** pVal) {
    if (!pVal) return E_POINTER;
    // The lock is kept during QueryInterface so that putref_Owner cannot release the owner in
    // between. Having no owner is a success with a null result.
    std::lock_guard<std::mutex> g(m_ownerLock);
    *pVal = nullptr;
    if (!m_owner) return S_OK;
    return m_owner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
}

HRESULT CVodidItem::putref_Owner(IUnknown* newVal) {
    IVodidServer* server = nullptr;
    // The reference obtained here is the one m_owner keeps. A null newVal clears the owner.
    HRESULT hr = newVal ? newVal->QueryInterface(&server) : S_OK;
    IVodidServer* previous;
    {
        std::lock_guard<std::mutex> g(m_ownerLock);
        previous = m_owner;
        m_owner = server;
    }
    if (previous) previous->Release();
    return hr;
}

HRESULT CVodidItem::SendNewSamples(LONG bEx) {
    return m_core->SendNewSamples(bEx);
}

HRESULT CVodidItem::get_UpdateRate(LONG* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = m_core->GetUpdateRate();
    return S_OK;
}

HRESULT CVodidItem::put_UpdateRate(LONG newVal) {
    return m_core->PutUpdateRate(newVal);
}

HRESULT CVodidItem::GetRange(VARIANT vMin, VARIANT vMax, SAFEARRAY** pData, LONG bUseTimeField, LONG bGetPrev,
                             LONG bGetNext) {
    return m_core->GetRange(vMin, vMax, pData, bUseTimeField, bGetPrev, bGetNext);
}

HRESULT CVodidItem::GetMinMax(VARIANT* vMin, VARIANT* vMax) {
    return m_core->GetMinMax(vMin, vMax);
}

HRESULT CVodidItem::SetMin(VARIANT vMin, LONG bMinIsATimeType, LONG bGetPrev) {
    return m_core->SetMin(vMin, bMinIsATimeType, bGetPrev);
}

HRESULT CVodidItem::GetRangeEx(VARIANT vMin, VARIANT vMax, SAFEARRAY** pValues, SAFEARRAY** pTimes,
                               SAFEARRAY** pQuals, SAFEARRAY** pSeqs, LONG bUseTimeField, LONG bGetPrev,
                               LONG bGetNext) {
    return m_core->GetRangeEx(vMin, vMax, pValues, pTimes, pQuals, pSeqs, bUseTimeField, bGetPrev, bGetNext);
}

HRESULT CVodidItem::GetRangeWithDeadband(VARIANT vMin, VARIANT vMax, VARIANT vXDeadband, SAFEARRAY** pValues,
                                         SAFEARRAY** pTimes, SAFEARRAY** pQuals, SAFEARRAY** pSeqs,
                                         LONG bUseTimeField, LONG bGetPrev, LONG bGetNext) {
    // A deadband of the wrong type does not stop the call: the core then stores 0. The stored
    // value remains in the core afterwards.
    m_core->SetXDeadband(vXDeadband);
    return m_core->GetRangeEx(vMin, vMax, pValues, pTimes, pQuals, pSeqs, bUseTimeField, bGetPrev, bGetNext);
}

HRESULT CVodidItem::SetXDeadband(VARIANT vXDeadband) {
    return m_core->SetXDeadband(vXDeadband);
}
