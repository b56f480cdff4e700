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
// Writes the registry records of the type library `lib` with `path` as its file / removes them.
HRESULT write_type_library_records(const TypeLibData& lib, const std::u16string& path);
HRESULT remove_type_library_records(const TypeLibData& lib);
} // namespace vodid::com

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
    static HRESULT CreateInstance(CComObjectCached<Base>** pp) { return vodid::com::construct_object(pp); }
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
// The full path of the binary (program or shared library) holding `address`.
std::u16string module_path_of(const void* address);
// A symbol of every binary that includes this header, one per binary.
VODID_PER_BINARY inline const char this_binary_marker = 0;
// The path this binary registers as its own when it is not the binary's file (CComModule::SetModulePath).
VODID_PER_BINARY inline std::u16string& module_path_override() {
    static std::u16string path;
    return path;
}
// The full path of the binary that calls it (the program or the server library).
VODID_PER_BINARY inline std::u16string this_module_path() {
    const std::u16string& path = module_path_override();
    return path.empty() ? module_path_of(&this_binary_marker) : path;
}
// Runs a registrar script with %MODULE% as `modulePath` unless `extra` gives it.
HRESULT run_module_registrar_script(const std::u16string& modulePath, const std::u16string& script,
                                    bool doRegister, const std::map<std::u16string, std::u16string>& extra);

// Runs a registrar script for this binary: %MODULE% is the path of the binary that calls it (the
// program or the server library); `extra` adds further replacements.
VODID_PER_BINARY inline HRESULT
update_registry_from_script(const std::u16string& script, bool doRegister,
                            const std::map<std::u16string, std::u16string>& extra = {}) {
    return run_module_registrar_script(this_module_path(), script, doRegister, extra);
}
// Registrar scripts kept as resources of this binary, by resource id.
VODID_PER_BINARY inline std::map<UINT, const char16_t*>& registry_resources() {
    static std::map<UINT, const char16_t*> r;
    return r;
}
VODID_PER_BINARY inline void register_registry_resource(UINT id, const char16_t* script) {
    registry_resources()[id] = script;
}
VODID_PER_BINARY inline HRESULT
update_registry_from_resource(UINT id, bool doRegister,
                              const std::map<std::u16string, std::u16string>& extra = {}) {
    auto it = registry_resources().find(id);
    if (it == registry_resources().end()) return HRESULT_FROM_WIN32(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
    return update_registry_from_script(it->second, doRegister, extra);
}

struct VODID_PER_BINARY RegistryResource {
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
VODID_PER_BINARY inline std::vector<ObjectMapEntry*>& object_map() {
    static std::vector<ObjectMapEntry*> entries;
    return entries;
}

struct VODID_PER_BINARY ObjectMapRegistration {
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

// Declared with the rest of activation (activation.h, which includes this header).
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

// The module of a server: lock count plus the object map's operations. Defined in the header, one copy
// per binary, so that each binary walks its own object map and registers its own path.
class VODID_PER_BINARY CComModule : public CAtlModule {
public:
    // The module of the binary that defines it: that binary's objects and locks count on it.
    CComModule() { vodid::com::binary_module_slot() = this; }
    ~CComModule() override {
        if (vodid::com::binary_module_slot() == this) vodid::com::binary_module_slot() = nullptr;
    }
    // DllGetClassObject: the (cached) class factory of a class in the object map.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        static std::mutex lock; // class factories are made once, whichever thread asks first
        std::lock_guard g(lock);
        for (vodid::com::ObjectMapEntry* e : vodid::com::object_map()) {
            if (!IsEqualCLSID(*e->pclsid, rclsid)) continue;
            if (!e->cachedFactory) {
                IUnknown* f = nullptr;
                HRESULT hr = e->getClassObject(reinterpret_cast<void*>(e->createInstance), IID_IUnknown,
                                               reinterpret_cast<void**>(&f));
                if (FAILED(hr)) return hr;
                e->cachedFactory = f; // kept for the module's life
            }
            return e->cachedFactory->QueryInterface(riid, ppv);
        }
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // DllCanUnloadNow: S_OK when no object and no lock is left.
    HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }
    // Every class's UpdateRegistry (register), then the type library when asked and given.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
        for (vodid::com::ObjectMapEntry* e : vodid::com::object_map()) {
            if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid)) continue;
            HRESULT hr = e->updateRegistry(TRUE);
            if (FAILED(hr)) return hr;
        }
        if (bRegTypeLib && m_typeLib)
            return vodid::com::write_type_library_records(*m_typeLib, vodid::com::this_module_path());
        return S_OK;
    }
    HRESULT UnregisterServer(BOOL bUnRegTypeLib = FALSE, const CLSID* pCLSID = nullptr) {
        for (vodid::com::ObjectMapEntry* e : vodid::com::object_map()) {
            if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid)) continue;
            HRESULT hr = e->updateRegistry(FALSE);
            if (FAILED(hr)) return hr;
        }
        if (bUnRegTypeLib && m_typeLib) return vodid::com::remove_type_library_records(*m_typeLib);
        return S_OK;
    }
    // A local server's class objects, for other processes' activation requests and this process's.
    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags) {
        for (vodid::com::ObjectMapEntry* e : vodid::com::object_map()) {
            if (e->registerCookie) continue;
            IUnknown* f = nullptr;
            HRESULT hr = GetClassObject(*e->pclsid, IID_IUnknown, reinterpret_cast<void**>(&f));
            if (FAILED(hr)) return hr;
            hr = CoRegisterClassObject(*e->pclsid, f, dwClsContext, dwFlags, &e->registerCookie);
            f->Release();
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT RevokeClassObjects() {
        for (vodid::com::ObjectMapEntry* e : vodid::com::object_map()) {
            if (!e->registerCookie) continue;
            CoRevokeClassObject(e->registerCookie);
            e->registerCookie = 0;
        }
        return S_OK;
    }
    HRESULT UpdateRegistryFromResource(UINT id, BOOL bRegister,
                                       const std::map<std::u16string, std::u16string>& extra = {}) {
        return vodid::com::update_registry_from_resource(id, bRegister != FALSE, extra);
    }
    // The path registered for this binary's classes (%MODULE%) and type library: by default the binary's
    // own file; a local server whose classes live in a library gives its program here.
    void SetModulePath(const std::u16string& path) { vodid::com::module_path_override() = path; }
    // Type library registered by RegisterServer(TRUE): its table and the path recorded for it.
    void SetTypeLibrary(const vodid::com::TypeLibData* lib) { m_typeLib = lib; }
    void Term() { RevokeClassObjects(); }

private:
    const vodid::com::TypeLibData* m_typeLib = nullptr;
};
