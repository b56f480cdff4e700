#include "platform/com/class_factory.h"

#include <dlfcn.h>

#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/type_info.h"
#include "platform/registry/registrar.h"

namespace vodid::com {

namespace {
std::map<UINT, const char16_t*>& resources() {
    static std::map<UINT, const char16_t*> r;
    return r;
}
} // namespace

std::vector<ObjectMapEntry*>& object_map() {
    static std::vector<ObjectMapEntry*> entries;
    return entries;
}

std::u16string module_path_of(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname && info.dli_fname[0]) {
        char resolved[4096];
        if (realpath(info.dli_fname, resolved)) return fromUtf8(resolved);
        return fromUtf8(info.dli_fname);
    }
    return {};
}

HRESULT update_registry_from_script(const std::u16string& script, bool doRegister,
                                    const std::map<std::u16string, std::u16string>& extra) {
    std::map<std::u16string, std::u16string> repl = extra;
    if (!repl.count(u"MODULE")) repl[u"MODULE"] = module_path_of(reinterpret_cast<const void*>(&object_map));
    return vodid::registry::RunRegistrarScript(script, repl, doRegister);
}

void register_registry_resource(UINT id, const char16_t* script) {
    resources()[id] = script;
}

HRESULT update_registry_from_resource(UINT id, bool doRegister,
                                      const std::map<std::u16string, std::u16string>& extra) {
    auto it = resources().find(id);
    if (it == resources().end()) return HRESULT_FROM_WIN32(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
    return update_registry_from_script(it->second, doRegister, extra);
}

} // namespace vodid::com

using vodid::com::object_map;

HRESULT CComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    static std::mutex lock; // class factories are made once, whichever thread asks first
    std::lock_guard g(lock);
    for (vodid::com::ObjectMapEntry* e : object_map()) {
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

HRESULT CComModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID) {
    for (vodid::com::ObjectMapEntry* e : object_map()) {
        if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid)) continue;
        HRESULT hr = e->updateRegistry(TRUE);
        if (FAILED(hr)) return hr;
    }
    if (bRegTypeLib && m_typeLib) {
        CComPtr<ITypeLib> tl;
        HRESULT hr = vodid::com::CreateTypeLibFromTable(*m_typeLib, &tl);
        if (FAILED(hr)) return hr;
        std::u16string path = vodid::com::module_path_of(reinterpret_cast<const void*>(&object_map));
        return RegisterTypeLib(tl, path.c_str(), nullptr);
    }
    return S_OK;
}

HRESULT CComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID) {
    for (vodid::com::ObjectMapEntry* e : object_map()) {
        if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid)) continue;
        HRESULT hr = e->updateRegistry(FALSE);
        if (FAILED(hr)) return hr;
    }
    if (bUnRegTypeLib && m_typeLib)
        return UnRegisterTypeLib(m_typeLib->libid, m_typeLib->major, m_typeLib->minor, m_typeLib->lcid,
                                 SYS_WIN64);
    return S_OK;
}

HRESULT CComModule::RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags) {
    for (vodid::com::ObjectMapEntry* e : object_map()) {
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

HRESULT CComModule::RevokeClassObjects() {
    for (vodid::com::ObjectMapEntry* e : object_map()) {
        if (!e->registerCookie) continue;
        CoRevokeClassObject(e->registerCookie);
        e->registerCookie = 0;
    }
    return S_OK;
}
