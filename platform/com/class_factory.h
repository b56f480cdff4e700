// Class factories: IClassFactory, the ATL-style per-class factory and singleton factory, CComCoClass,
// and the module's object map (OBJECT_ENTRY_AUTO) that DllGetClassObject, DllRegisterServer and a local
// server's RegisterClassObjects walk.
//
//   class CVodidServer : public CComObjectRootEx<CComMultiThreadModel>,
//                        public CComCoClass<CVodidServer, &CLSID_VodidServer>, ... {
//   public:
//       DECLARE_CLASSFACTORY_SINGLETON(CVodidServer)
//       DECLARE_REGISTRY_RESOURCEID(101)
//       ...
//   };
//   OBJECT_ENTRY_AUTO(CLSID_VodidServer, CVodidServer)
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/com/module.h"

namespace vodid::com {
struct TypeLibData;
}

class IClassFactory : public IUnknown {
public:
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};
using LPCLASSFACTORY = IClassFactory*;
VODID_INTERFACE_IID(IClassFactory, IID_IClassFactory)

using _ATL_CREATORFUNC = HRESULT (*)(void* pv, REFIID riid, LPVOID* ppv);

// Creates a T (a CComObject<...>) and queries it; aggregation is not supported.
template <class T> class CComCreator {
public:
    static HRESULT CreateInstance(void* pvOuter, REFIID riid, LPVOID* ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (pvOuter) return CLASS_E_NOAGGREGATION;
        return vodid_create_instance<T>(riid, ppv);
    }
};

// The per-class factory: every CreateInstance makes a new object.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
public:
    BEGIN_COM_MAP(CComClassFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override {
        if (!ppvObj) return E_POINTER;
        *ppvObj = nullptr;
        if (!m_pfnCreateInstance) return E_UNEXPECTED;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    HRESULT LockServer(BOOL fLock) override {
        if (fLock)
            vodid::com::module_lock();
        else
            vodid::com::module_unlock();
        return S_OK;
    }
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC>(pv); }

    _ATL_CREATORFUNC m_pfnCreateInstance = nullptr;
};

// An object kept by a singleton factory: the factory's own reference does not lock the module, so a
// local server can still quit when its clients let go.
template <class Base> class CComObjectCached : public Base {
public:
    explicit CComObjectCached(void* = nullptr) {}
    ~CComObjectCached() override {
        this->m_dwRef = -(INT32_MAX / 2);
        this->FinalRelease();
    }
    ULONG AddRef() override {
        ULONG l = this->InternalAddRef();
        if (l == 2) vodid::com::module_lock();
        return l;
    }
    ULONG Release() override {
        ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        else if (l == 1)
            vodid::com::module_unlock();
        return l;
    }
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        return this->_InternalQueryInterface(iid, ppv);
    }
    static HRESULT CreateInstance(CComObjectCached<Base>** pp) {
        if (!pp) return E_POINTER;
        auto* p = new (std::nothrow) CComObjectCached<Base>();
        if (!p) return E_OUTOFMEMORY;
        p->InternalAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// The singleton factory: the first CreateInstance makes the object, every request gets that one object.
template <class T> class CComClassFactorySingleton : public CComClassFactory {
public:
    ~CComClassFactorySingleton() override {
        if (m_spObj) m_spObj->Release();
    }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override {
        if (!ppvObj) return E_POINTER;
        *ppvObj = nullptr;
        if (pUnkOuter) return CLASS_E_NOAGGREGATION;
        std::lock_guard g(m_singletonLock);
        if (!m_spObj) {
            CComObjectCached<T>* p = nullptr;
            HRESULT hr = CComObjectCached<T>::CreateInstance(&p);
            if (FAILED(hr)) return hr;
            p->AddRef(); // the factory's reference (count 1: no module lock)
            m_spObj = p->GetUnknown();
        }
        return m_spObj->QueryInterface(riid, ppvObj);
    }

    IUnknown* m_spObj = nullptr;

private:
    std::mutex m_singletonLock;
};

#define DECLARE_CLASSFACTORY_EX(cf) using _ClassFactoryCreatorClass = CComCreator<CComObjectNoLock<cf>>;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)
#define DECLARE_CLASSFACTORY_SINGLETON(obj) DECLARE_CLASSFACTORY_EX(CComClassFactorySingleton<obj>)
#define DECLARE_NOT_AGGREGATABLE(x)
#define DECLARE_PROTECT_FINAL_CONSTRUCT()

namespace vodid::com {
// Runs a registrar script for this binary: %MODULE% is the path of the binary that calls it (the
// program or the server library); `extra` adds further replacements.
HRESULT update_registry_from_script(const std::u16string& script, bool doRegister,
                                    const std::map<std::u16string, std::u16string>& extra = {});
// Registrar scripts kept as resources of the binary, by resource id.
void register_registry_resource(UINT id, const char16_t* script);
HRESULT update_registry_from_resource(UINT id, bool doRegister,
                                      const std::map<std::u16string, std::u16string>& extra = {});
// The full path of the binary (program or shared library) holding `address`.
std::u16string module_path_of(const void* address);

struct RegistryResource {
    RegistryResource(UINT id, const char16_t* script) { register_registry_resource(id, script); }
};
} // namespace vodid::com

// A registrar script resource: VODID_REGISTRY_RESOURCE(101, u"HKCR { ... }");
#define VODID_REGISTRY_RESOURCE(id, script)                                                                  \
    static ::vodid::com::RegistryResource vodid_registry_resource_##id{id, script};

#define DECLARE_REGISTRY_RESOURCEID(id)                                                                      \
    static HRESULT UpdateRegistry(BOOL bRegister) {                                                          \
        return ::vodid::com::update_registry_from_resource(id, bRegister != FALSE);                          \
    }
#define DECLARE_REGISTRY_SCRIPT(script)                                                                      \
    static HRESULT UpdateRegistry(BOOL bRegister) {                                                          \
        return ::vodid::com::update_registry_from_script(script, bRegister != FALSE);                        \
    }
#define DECLARE_NO_REGISTRY()                                                                                \
    static HRESULT UpdateRegistry(BOOL) {                                                                    \
        return S_OK;                                                                                         \
    }

// Class-level helpers of a creatable class: its CLSID, factory and creator, CreateInstance and Error.
template <class T, const CLSID* pclsid = &CLSID_NULL> class CComCoClass {
public:
    DECLARE_CLASSFACTORY()
    using _CreatorClass = CComCreator<CComObject<T>>;

    static const CLSID& GetObjectCLSID() { return *pclsid; }

    template <class Q> static HRESULT CreateInstance(Q** pp) {
        return vodid_create_instance<CComObject<T>>(vodid::uuid_of<Q>(), reinterpret_cast<void**>(pp));
    }
    // Sets the thread's error info (description, the class's ProgID as source, interface) and returns hr.
    static HRESULT Error(const OLECHAR* description, REFIID iid = GUID_NULL, HRESULT hr = E_FAIL) {
        return AtlReportError(*pclsid, description, iid, hr);
    }
};

// ---- the object map ---------------------------------------------------------------------------------------
namespace vodid::com {

struct ObjectMapEntry {
    const CLSID* pclsid;
    HRESULT (*updateRegistry)(BOOL);
    _ATL_CREATORFUNC getClassObject; // creates the class factory (riid, ppv), its creator passed as pv
    _ATL_CREATORFUNC createInstance;
    IUnknown* cachedFactory = nullptr;
    DWORD registerCookie = 0;
};

// The object map of this binary.
std::vector<ObjectMapEntry*>& object_map();

struct ObjectMapRegistration {
    explicit ObjectMapRegistration(ObjectMapEntry& e) { object_map().push_back(&e); }
};

template <class T> HRESULT object_map_get_class_object(void* pv, REFIID riid, LPVOID* ppv) {
    // pv is the creator of the objects; the factory is made with it.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    using F = typename T::_ClassFactoryCreatorClass;
    void* factory = nullptr;
    HRESULT hr = F::CreateInstance(nullptr, IID_IClassFactory, &factory);
    if (FAILED(hr)) return hr;
    auto* cf = static_cast<IClassFactory*>(factory);
    static_cast<CComClassFactory*>(cf)->SetVoid(pv);
    hr = cf->QueryInterface(riid, ppv);
    cf->Release();
    return hr;
}

} // namespace vodid::com

#define OBJECT_ENTRY_AUTO(clsid, Class)                                                                      \
    static ::vodid::com::ObjectMapEntry vodid_object_entry_##Class{                                          \
        &clsid, &Class::UpdateRegistry, &::vodid::com::object_map_get_class_object<Class>,                   \
        &Class::_CreatorClass::CreateInstance};                                                              \
    static ::vodid::com::ObjectMapRegistration vodid_object_reg_##Class{vodid_object_entry_##Class};

// The module of a server: lock count plus the object map's operations.
class CComModule : public CAtlModule {
public:
    // DllGetClassObject: the (cached) class factory of a class in the object map.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
    // DllCanUnloadNow: S_OK when no object and no lock is left.
    HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }
    // Every class's UpdateRegistry (register), then the type library when asked and given.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr);
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID* pCLSID = nullptr);
    // A local server's class objects, for other processes' activation requests and this process's.
    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags);
    HRESULT RevokeClassObjects();
    HRESULT UpdateRegistryFromResource(UINT id, BOOL bRegister,
                                       const std::map<std::u16string, std::u16string>& extra = {}) {
        return vodid::com::update_registry_from_resource(id, bRegister != FALSE, extra);
    }
    // Type library registered by RegisterServer(TRUE): its table and the path recorded for it.
    void SetTypeLibrary(const vodid::com::TypeLibData* lib) { m_typeLib = lib; }
    void Term() { RevokeClassObjects(); }

private:
    const vodid::com::TypeLibData* m_typeLib = nullptr;
};
