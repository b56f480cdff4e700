// The trend server object: one per process (singleton factory). It creates the items, keeps each in
// its item map until the item's client lets go, hands out its connection identifier, and answers the
// health check of the connections listed in "Dastrell.ini".
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/error_info.h"
#include "server/contract/dastrell_contract.h"

#include <map>
#include <mutex>
#include <string>

class CVodidServer : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CVodidServer, &CLSID_VodidServer>,
                     public IDispatchImpl<IVodidServer>,
                     public IStatusInfo,
                     public ISupportErrorInfo {
public:
    CVodidServer();

    DECLARE_CLASSFACTORY_SINGLETON(CVodidServer)
    DECLARE_REGISTRY_RESOURCEID(101)
    DECLARE_NOT_AGGREGATABLE(CVodidServer)

    BEGIN_COM_MAP(CVodidServer)
    COM_INTERFACE_ENTRY(IVodidServer)
    COM_INTERFACE_ENTRY2(IDispatch, IVodidServer)
    COM_INTERFACE_ENTRY(IStatusInfo)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    void FinalRelease();

    // IVodidServer
    HRESULT GetVodidItem(SQuodra* pItemDef, IUnknown** ppUnk) override;
    HRESULT _ReleaseInternalVodidItem(IUnknown* pUnk) override;
    HRESULT GetCurrentItemCount(LONG* lCount) override;
    HRESULT GetServerGUID(BSTR* a_pbstrGUID) override;
    // IStatusInfo
    HRESULT GetStatusEx(LONG a_dwCookie) override;
    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // The health check over an ini file: no file passes; every connection string listed must open and
    // give its tables.
    static bool testConfiguredConnections(const std::string& iniPath);
    static bool DoTestQuery(const CString& connectionString);
    // "Dastrell.ini" in the folder of the running program.
    static std::string configuredConnectionsFile();

private:
    std::mutex m_mapLock;
    std::map<IUnknown*, IUnknown*> m_items;
    CString m_serverId;
};
