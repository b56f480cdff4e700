/*
 * Finds class factories by CLSID and creates COM objects from them. A request tries the objects
 * registered in this process first, then a server library named by the registry, then a pluggable
 * activator for out-of-process servers. Registrations, loaded libraries and both callbacks live in
 * one process-wide state behind a single mutex. That mutex is not recursive, so object lookups,
 * library loads and callbacks copy what they need under the lock and call outside code after
 * leaving it.
 */
#include "platform/com/activation.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/text_convert.h"
#include "platform/registry/class_registration.h"

namespace {

// One CoRegisterClassObject call. The entry owns a reference on object from registration until
// CoRevokeClassObject.
struct ClassObjectEntry {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
    // Never stored as zero: registration replaces zero with CLSCTX_ALL, since a zero mask would
    // match no request.
    DWORD context;
    DWORD flags;
    // Set once a single-use entry has been handed out; the entry stays listed until it is revoked
    // but matches no more.
    bool used = false;
};

struct LoadedLibrary {
    void* handle = nullptr;
    PFN_DllGetClassObject getClassObject = nullptr;
    // Optional: a library without this export is kept loaded by CoFreeUnusedLibraries.
    PFN_DllCanUnloadNow canUnloadNow = nullptr;
};

struct ActivationState {
    std::mutex lock;
    std::vector<ClassObjectEntry> classObjects;
    DWORD nextCookie = 1;
    // Keyed by the path text, so two spellings of one file get separate entries.
    std::map<std::string, LoadedLibrary> libraries;
    vodid::com::LocalServerActivator activator = nullptr;
    vodid::com::ClassObjectRegistrationHook registrationHook = nullptr;
};
ActivationState& state() {
    // Never destroyed, so code running during process exit can still revoke or look up classes.
    static ActivationState* s = new ActivationState(); // lives for the process
    return *s;
}

// The copy includes the terminator and belongs to the caller, who frees it with CoTaskMemFree.
// Returns null when memory runs out.
LPOLESTR task_string(const std::u16string& s) {
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(OLECHAR)));
    if (!p) return nullptr;
    std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(OLECHAR));
    return p;
}

// Loads a server library once; the handle stays until CoFreeUnusedLibraries unloads it.
HRESULT load_library(const std::string& path, LoadedLibrary& out) {
    ActivationState& st = state();
    {
        // The lock is dropped before dlopen, because a library's initialisers may call back into
        // these functions.
        std::lock_guard g(st.lock);
        auto it = st.libraries.find(path);
        if (it != st.libraries.end()) {
            out = it->second;
            return S_OK;
        }
    }
    // RTLD_NODELETE: the library puts its type information and class tables into the process's shared
    // platform layers, which keep pointers into it; its code and data stay mapped after dlclose.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!h) return CO_E_DLLNOTFOUND;
    LoadedLibrary lib;
    lib.handle = h;
    lib.getClassObject = reinterpret_cast<PFN_DllGetClassObject>(dlsym(h, "DllGetClassObject"));
    lib.canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(dlsym(h, "DllCanUnloadNow"));
    // A library without a class factory entry point is useless here and is not cached, so a later
    // request tries it again.
    if (!lib.getClassObject) {
        dlclose(h);
        return CO_E_ERRORINDLL;
    }
    std::lock_guard g(st.lock);
    auto [it, inserted] = st.libraries.emplace(path, lib);
    if (!inserted) dlclose(h); // another thread loaded it meanwhile (dlopen counted it twice)
    // Whichever thread inserted first, the caller gets the cached entry. The pointers in a copy
    // stay callable after an unload because the code remains mapped.
    out = it->second;
    return S_OK;
}

// Returns REGDB_E_CLASSNOTREG when nothing matches, which CoGetClassObject takes as the signal to
// look elsewhere.
HRESULT from_registered_objects(REFCLSID clsid, DWORD ctx, REFIID riid, void** ppv) {
    IUnknown* obj = nullptr;
    {
        ActivationState& st = state();
        std::lock_guard g(st.lock);
        for (ClassObjectEntry& e : st.classObjects) {
            if (!IsEqualCLSID(e.clsid, clsid) || !(e.context & ctx) || (e.flags & REGCLS_SUSPENDED)) continue;
            if ((e.flags & 0x3) == REGCLS_SINGLEUSE) {
                if (e.used) continue;
                // Marked under the lock, so two threads cannot both receive a single-use object.
                e.used = true;
            }
            obj = e.object;
            // The extra reference keeps the object alive if another thread revokes it once the
            // lock is released. QueryInterface then runs without the lock.
            obj->AddRef();
            break;
        }
    }
    if (!obj) return REGDB_E_CLASSNOTREG;
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
}

} // namespace

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* pp) {
    if (!pp) return E_INVALIDARG;
    *pp = task_string(vodid::guidToString(rclsid));
    return *pp ? S_OK : E_OUTOFMEMORY;
}
HRESULT StringFromIID(REFIID riid, LPOLESTR* pp) {
    return StringFromCLSID(riid, pp);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (!progId || !clsid) return E_INVALIDARG;
    *clsid = CLSID_NULL;
    return vodid::registry::ClsidFromProgId(progId, *clsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* pp) {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    std::u16string progId;
    HRESULT hr = vodid::registry::ProgIdFromClsid(clsid, progId);
    if (FAILED(hr)) return hr;
    *pp = task_string(progId);
    return *pp ? S_OK : E_OUTOFMEMORY;
}

// Takes its own reference on pUnk; the caller keeps its own. The cookie is the only key for
// revoking the entry, and registering the same class twice gives two entries.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD ctx, DWORD flags, LPDWORD cookie) {
    if (!pUnk || !cookie) return E_INVALIDARG;
    ActivationState& st = state();
    vodid::com::ClassObjectRegistrationHook hook;
    {
        std::lock_guard g(st.lock);
        pUnk->AddRef();
        *cookie = st.nextCookie++;
        st.classObjects.push_back({*cookie, rclsid, pUnk, ctx ? ctx : CLSCTX_ALL, flags});
        hook = st.registrationHook;
    }
    // Called after the lock is released, so the hook can use the functions here.
    if (hook) hook(rclsid, ctx ? ctx : CLSCTX_ALL, true);
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* obj = nullptr;
    CLSID clsid{};
    DWORD ctx = 0;
    vodid::com::ClassObjectRegistrationHook hook;
    {
        ActivationState& st = state();
        std::lock_guard g(st.lock);
        for (auto it = st.classObjects.begin(); it != st.classObjects.end(); ++it) {
            if (it->cookie == cookie) {
                obj = it->object;
                clsid = it->clsid;
                ctx = it->context;
                // The entry's reference passes to obj, so erasing must not release it; that
                // happens at the end.
                st.classObjects.erase(it);
                break;
            }
        }
        hook = st.registrationHook;
    }
    if (!obj) return E_INVALIDARG;
    // The hook hears of the removal while the object is still referenced.
    if (hook) hook(clsid, ctx, false);
    obj->Release(); // outside the lock: the object may revoke or register others when it goes
    return S_OK;
}

// Makes every suspended entry visible in one step, so a server can register several classes before
// any of them can be found.
HRESULT CoResumeClassObjects() {
    ActivationState& st = state();
    std::lock_guard g(st.lock);
    for (ClassObjectEntry& e : st.classObjects)
        e.flags &= ~REGCLS_SUSPENDED;
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD ctx, COSERVERINFO* si, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!(ctx & CLSCTX_ALL)) return E_INVALIDARG;
    HRESULT hr = from_registered_objects(rclsid, ctx, riid, ppv);
    // Any other result is final, including a failed QueryInterface: the class was found, so no
    // other source is tried.
    if (hr != REGDB_E_CLASSNOTREG) return hr;

    if (ctx & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) {
        std::u16string path;
        hr = vodid::registry::GetInprocServer(rclsid, path);
        if (SUCCEEDED(hr) && !path.empty()) {
            LoadedLibrary lib;
            hr = load_library(vodid::toUtf8(path), lib);
            // The library's answer is returned as it is, even when it fails, without trying a
            // local server.
            if (SUCCEEDED(hr)) return lib.getClassObject(rclsid, riid, ppv);
            // A library that cannot be loaded ends the search unless the caller also accepts a
            // local server.
            if (!(ctx & CLSCTX_LOCAL_SERVER)) return hr;
        }
    }
    if (ctx & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) {
        // Copied under the lock and called outside it, since activation can take long and may
        // re-enter.
        vodid::com::LocalServerActivator act;
        {
            ActivationState& st = state();
            std::lock_guard g(st.lock);
            act = st.activator;
        }
        if (act) return act(rclsid, ctx, si, riid, ppv);
    }
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, DWORD ctx, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    IClassFactory* cf = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, ctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&cf));
    if (FAILED(hr)) return hr;
    hr = cf->CreateInstance(outer, riid, ppv);
    // The factory was needed only for this one creation; the new object carries its own reference.
    cf->Release();
    return hr;
}

HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* outer, DWORD ctx, COSERVERINFO* si, DWORD count,
                           MULTI_QI* results) {
    if (!count || !results) return E_INVALIDARG;
    IClassFactory* cf = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, ctx, si, IID_IClassFactory, reinterpret_cast<void**>(&cf));
    if (FAILED(hr)) return hr;
    IUnknown* unk = nullptr;
    // One object is created and then asked for each interface, so all results refer to the same
    // instance.
    hr = cf->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&unk));
    cf->Release();
    if (FAILED(hr)) return hr;
    DWORD ok = 0;
    for (DWORD i = 0; i < count; ++i) {
        results[i].pItf = nullptr;
        results[i].hr = unk->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
        if (SUCCEEDED(results[i].hr)) ++ok;
    }
    unk->Release();
    // With three requests, three hits give S_OK, one or two give CO_S_NOTALLINTERFACES, and none
    // gives E_NOINTERFACE. CO_S_NOTALLINTERFACES is a success code, so callers must check each hr.
    return ok == count ? S_OK : ok ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}

namespace {
// {00000126-0000-0000-C000-000000000046}
constexpr IID IID_IRunnableObject = {
    0x00000126, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Calls go through the vtable of a foreign object, so the order of these methods is fixed.
// GetRunningClass is not called here but holds the slot before Run.
class IRunnableObject : public IUnknown {
public:
    virtual HRESULT GetRunningClass(LPCLSID lpClsid) = 0;
    virtual HRESULT Run(void* pbc) = 0;
};
} // namespace

HRESULT OleRun(LPUNKNOWN pUnknown) {
    if (!pUnknown) return E_INVALIDARG;
    IRunnableObject* r = nullptr;
    // An object without this interface needs no separate start, so that counts as success.
    if (FAILED(pUnknown->QueryInterface(IID_IRunnableObject, reinterpret_cast<void**>(&r))) || !r)
        return S_OK;
    HRESULT hr = r->Run(nullptr);
    r->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    std::vector<void*> unload;
    {
        ActivationState& st = state();
        std::lock_guard g(st.lock);
        for (auto it = st.libraries.begin(); it != st.libraries.end();) {
            // This call runs with the lock held, so a library's DllCanUnloadNow must not call back
            // into functions here that take it.
            if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
                unload.push_back(it->second.handle);
                it = st.libraries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Closing waits until the lock is free, because library finalisers may call back.
    for (void* h : unload)
        dlclose(h);
}

namespace vodid::com {

// Replaces the previous activator; null turns local server activation off.
void set_local_server_activator(LocalServerActivator activator) {
    ActivationState& st = state();
    std::lock_guard g(st.lock);
    st.activator = activator;
}

// Searches this process's registrations only, without loading a library or calling the activator,
// so an activator may use it without recursing into itself.
HRESULT get_registered_class_object(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    return from_registered_objects(rclsid, dwClsContext, riid, ppv);
}

void set_class_object_registration_hook(ClassObjectRegistrationHook hook) {
    ActivationState& st = state();
    std::lock_guard g(st.lock);
    st.registrationHook = hook;
}

// Runs the library's own registration or unregistration entry point and returns its result. The
// library is not added to the cache, so its handle is closed again at once.
HRESULT register_server_library(const char* path, bool registerIt) {
    if (!path) return E_INVALIDARG;
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); // stays mapped, as in load_library
    if (!h) return CO_E_DLLNOTFOUND;
    auto fn = reinterpret_cast<PFN_DllRegisterServer>(
        dlsym(h, registerIt ? "DllRegisterServer" : "DllUnregisterServer"));
    HRESULT hr = fn ? fn() : CO_E_ERRORINDLL;
    dlclose(h);
    return hr;
}

} // namespace vodid::com
