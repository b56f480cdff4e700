// The trend item: the COM object behind one pen (IVodidItem, IVodidDataReduction, the connection points
// of both event interfaces). Its work is done by its core (vodid_item_core.h), which the worker thread
// co-owns.
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "server/contract/dastrell_contract.h"
#include "server/event_proxies.h"
#include "server/vodid_item_core.h"

class CVodidItem : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CVodidItem, &CLSID_VodidItem>,
                   public IDispatchImpl<IVodidItem>,
                   public IDispatchImpl<IVodidDataReduction>,
                   public ISupportErrorInfo,
                   public IConnectionPointContainerImpl<CVodidItem>,
                   public CProxy_IVodidItemEvents<CVodidItem>,
                   public CProxy_IVodidItemEventsEx<CVodidItem>,
                   private IItemSinks {
public:
    CVodidItem();

    DECLARE_REGISTRY_RESOURCEID(103)
    DECLARE_NOT_AGGREGATABLE(CVodidItem)

    BEGIN_COM_MAP(CVodidItem)
    COM_INTERFACE_ENTRY(IVodidItem)
    COM_INTERFACE_ENTRY2(IDispatch, IVodidItem)
    COM_INTERFACE_ENTRY(IVodidDataReduction)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CVodidItem)
    CONNECTION_POINT_ENTRY(DIID__IVodidItemEvents)
    CONNECTION_POINT_ENTRY(DIID__IVodidItemEventsEx)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();
    // When the count is 2 (the client's last reference and the server's), the item hands itself back to
    // its owner, so that the client's release destroys it.
    ULONG InternalRelease();

    // Connection identifier given by the server after Initialize.
    void SetConnectionId(const CString& id) { m_core->SetConnectionId(id); }
    const CVodidItemCorePtr& core() const { return m_core; }

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IVodidItem
    HRESULT Initialize(SQuodra* pItemDef) override;
    HRESULT get_Initialized(LONG* pVal) override;
    HRESULT Start() override;
    HRESULT Stop() override;
    HRESULT get_Started(LONG* pVal) override;
    HRESULT get_Owner(IUnknown** pVal) override;
    HRESULT putref_Owner(IUnknown* newVal) override;
    HRESULT SendNewSamples(LONG bEx) override;
    HRESULT get_UpdateRate(LONG* pVal) override;
    HRESULT put_UpdateRate(LONG newVal) override;
    HRESULT GetRange(VARIANT vMin, VARIANT vMax, SAFEARRAY** pData, LONG bUseTimeField, LONG bGetPrev,
                     LONG bGetNext) override;
    HRESULT GetMinMax(VARIANT* vMin, VARIANT* vMax) override;
    HRESULT SetMin(VARIANT vMin, LONG bMinIsATimeType, LONG bGetPrev) override;
    HRESULT GetRangeEx(VARIANT vMin, VARIANT vMax, SAFEARRAY** pValues, SAFEARRAY** pTimes,
                       SAFEARRAY** pQuals, SAFEARRAY** pSeqs, LONG bUseTimeField, LONG bGetPrev,
                       LONG bGetNext) override;
    HRESULT GetRangeWithDeadband(VARIANT vMin, VARIANT vMax, VARIANT vXDeadband, SAFEARRAY** pValues,
                                 SAFEARRAY** pTimes, SAFEARRAY** pQuals, SAFEARRAY** pSeqs,
                                 LONG bUseTimeField, LONG bGetPrev, LONG bGetNext) override;

    // IVodidDataReduction
    HRESULT SetXDeadband(VARIANT vXDeadband) override;

private:
    int sinkCount(const IID& events) override;
    IDispatch* takeSink(const IID& events, int index) override;

    CVodidItemCorePtr m_core;
    std::mutex m_ownerLock;
    IVodidServer* m_owner = nullptr;
};
