// The framework's class factory for command targets (COleObjectFactory): one static instance per class,
// linked into the list of the binary (program or library) that defines it, creating objects from their
// run-time class; the binary-wide operations (RegisterAll, RevokeAll, UpdateRegistryAll, Find) and the
// in-process server entry points built on them (AfxDllGetClassObject, AfxDllCanUnloadNow), with the
// registration helpers the factories use. Like the object map, the list and the entry points are one
// copy per binary: a library's exports see only its own factories.
//
//   class CFootnote : public CCmdTarget, public CQCFootnote {
//       DECLARE_DYNCREATE(CFootnote)
//       class CFootnoteFactory : public COleObjectFactory { ... UpdateRegistry ... };
//       static CFootnoteFactory factory;
//   };
#pragma once

#include "platform/com/class_factory.h"
#include "platform/com/cmd_target.h"

class COleObjectFactory;

namespace vodid::com {
// The head of this binary's factory list.
VODID_PER_BINARY inline COleObjectFactory*& factory_list_head() {
    static COleObjectFactory* head = nullptr;
    return head;
}
} // namespace vodid::com

class COleObjectFactory : public CCmdTarget {
    DECLARE_DYNAMIC(COleObjectFactory)

public:
    // Links the factory into the list of the binary that defines it; its objects count on that binary's
    // module (DllCanUnloadNow) while they live.
    VODID_PER_BINARY COleObjectFactory(REFCLSID clsid, const CRuntimeClass* pRuntimeClass,
                                       BOOL bMultiInstance, LPCTSTR lpszProgID)
        : COleObjectFactory(vodid::com::factory_list_head(), &vodid::com::binary_module,
                            &vodid::com::this_binary_marker, clsid, pRuntimeClass, bMultiInstance,
                            lpszProgID) {}
    ~COleObjectFactory() override;

    REFCLSID GetClassID() const { return m_clsid; }
    LPCTSTR GetProgID() const { return m_lpszProgID; }
    BOOL IsRegistered() const { return m_dwRegister != 0; }

    // Makes the class object available to activation requests (CoRegisterClassObject); a factory without
    // multiple instances serves one creation (REGCLS_SINGLEUSE).
    virtual BOOL Register();
    void Revoke();
    // The calling binary's factories.
    VODID_PER_BINARY static BOOL RegisterAll() { return RegisterAllIn(vodid::com::factory_list_head()); }
    VODID_PER_BINARY static void RevokeAll() { RevokeAllIn(vodid::com::factory_list_head()); }
    // Every factory's UpdateRegistry; FALSE when one fails (the ones before stay registered).
    VODID_PER_BINARY static BOOL UpdateRegistryAll(BOOL bRegister = TRUE) {
        return UpdateRegistryAllIn(vodid::com::factory_list_head(), bRegister);
    }
    // The first factory of the calling binary for clsid, or null.
    VODID_PER_BINARY static COleObjectFactory* Find(REFCLSID clsid) {
        return FindIn(vodid::com::factory_list_head(), clsid);
    }
    static BOOL RegisterAllIn(COleObjectFactory* head);
    static void RevokeAllIn(COleObjectFactory* head);
    static BOOL UpdateRegistryAllIn(COleObjectFactory* head, BOOL bRegister);
    static COleObjectFactory* FindIn(COleObjectFactory* head, REFCLSID clsid);

    // Registry entries of the class. The default registers an in-process automation object of the
    // binary that defines the factory, with the ProgID as its names, and removes the class id and ProgID
    // on unregister.
    virtual BOOL UpdateRegistry(BOOL bRegister);
    // Creates the object (the run-time class's CreateObject).
    virtual CCmdTarget* OnCreateObject();

    // The IClassFactory part.
    class XClassFactory final : public IClassFactory {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            return m_pOuter->InternalQueryInterface(&riid, ppv);
        }
        ULONG AddRef() override { return m_pOuter->InternalAddRef(); }
        ULONG Release() override { return m_pOuter->InternalRelease(); }
        HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
        HRESULT LockServer(BOOL fLock) override;
        CCmdTarget* m_pOuter = nullptr;
    };
    XClassFactory m_xClassFactory;

    DECLARE_INTERFACE_MAP()

    CLSID m_clsid;
    const CRuntimeClass* m_pRuntimeClass;
    BOOL m_bMultiInstance;
    LPCTSTR m_lpszProgID;
    DWORD m_dwRegister = 0;
    COleObjectFactory* m_pNextFactory = nullptr;
    COleObjectFactory** m_ppListHead;
    CAtlModule* (*m_pfnModule)(); // the module of the binary that defines the factory
    const void* m_pBinary;        // an address in that binary (its file is the class's server)

protected:
    COleObjectFactory(COleObjectFactory*& listHead, CAtlModule* (*pfnModule)(), const void* binary,
                      REFCLSID clsid, const CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                      LPCTSTR lpszProgID);
    void OnFinalRelease() override {} // static instances live as long as the module
};

// In-process server entry points over the calling binary's factories and module count.
VODID_PER_BINARY inline HRESULT AfxDllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    COleObjectFactory* f = COleObjectFactory::Find(rclsid);
    if (!f) return CLASS_E_CLASSNOTAVAILABLE;
    return f->InternalQueryInterface(&riid, ppv);
}
VODID_PER_BINARY inline HRESULT AfxDllCanUnloadNow() {
    return AfxOleCanExitApp() ? S_OK : S_FALSE;
}

// Application types of AfxOleRegisterServerClass.
enum OLE_APPTYPE {
    OAT_UNKNOWN = -1,
    OAT_INPLACE_SERVER = 0,
    OAT_SERVER = 1,
    OAT_CONTAINER = 2,
    OAT_DISPATCH_OBJECT = 3,
    OAT_DOC_OBJECT_SERVER = 4,
    OAT_DOC_OBJECT_CONTAINER = 5
};

namespace vodid::com {
// The helpers below with the path of the binary to record (InprocServer32, the type library's file).
BOOL register_server_class(const std::u16string& modulePath, REFCLSID clsid, LPCTSTR lpszClassName,
                           LPCTSTR lpszShortTypeName, LPCTSTR lpszLongTypeName, LPCTSTR* rglpszRegister,
                           LPCTSTR* rglpszOverwrite);
BOOL register_type_library_file(REFGUID tlid, const std::u16string& path, LPCTSTR pszHelpDir);
} // namespace vodid::com

// Writes CLSID\{clsid} = long type name with ProgID and InprocServer32 (the path of the calling binary),
// and <ProgID> = short type name with its CLSID. Extra lines (rglpszRegister) are "key\0value" pairs below
// the CLSID key; lines in rglpszOverwrite replace existing values. TRUE on success.
VODID_PER_BINARY inline BOOL AfxOleRegisterServerClass(REFCLSID clsid, LPCTSTR lpszClassName,
                                                       LPCTSTR lpszShortTypeName, LPCTSTR lpszLongTypeName,
                                                       OLE_APPTYPE = OAT_SERVER,
                                                       LPCTSTR* rglpszRegister = nullptr,
                                                       LPCTSTR* rglpszOverwrite = nullptr, int = 0,
                                                       LPCTSTR = nullptr, LPCTSTR = nullptr) {
    return vodid::com::register_server_class(vodid::com::this_module_path(), clsid, lpszClassName,
                                             lpszShortTypeName, lpszLongTypeName, rglpszRegister,
                                             rglpszOverwrite);
}
// Removes CLSID\{clsid} and the ProgID's key.
BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCTSTR pszProgID);
// Registers / unregisters the module's type library (its table must be registered in the process); the
// file recorded is pszFileName, or the calling binary.
VODID_PER_BINARY inline BOOL AfxOleRegisterTypeLib(HINSTANCE, REFGUID tlid, LPCTSTR pszFileName = nullptr,
                                                   LPCTSTR pszHelpDir = nullptr) {
    return vodid::com::register_type_library_file(
        tlid, pszFileName ? std::u16string(pszFileName) : vodid::com::this_module_path(), pszHelpDir);
}
BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD wVerMajor = 0, WORD wVerMinor = 0, LCID lcid = 0);
