/*
 * Builds COM class factories that link themselves into a list on construction, and does the
 * registry work for their classes. Each factory keeps the address of its list head, and the
 * list-wide functions walk m_pNextFactory from the head they are given. A creation request enters
 * through the nested XClassFactory, which goes back to its owner through m_pOuter, has
 * OnCreateObject build the object and then queries it for the requested interface. UpdateRegistry
 * passes the class id and ProgID to the free functions further down, which write or delete the
 * keys.
 */
#include "platform/com/ole_object_factory.h"

#include <string>

#include "platform/com/activation.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"

IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)

BEGIN_INTERFACE_MAP(COleObjectFactory, CCmdTarget)
INTERFACE_PART(COleObjectFactory, IID_IClassFactory, ClassFactory)
END_INTERFACE_MAP()

COleObjectFactory::COleObjectFactory(COleObjectFactory*& listHead, CAtlModule* (*pfnModule)(),
                                     const void* binary, REFCLSID clsid, const CRuntimeClass* pRuntimeClass,
                                     BOOL bMultiInstance, LPCTSTR lpszProgID)
    : m_clsid(clsid), m_pRuntimeClass(pRuntimeClass), m_bMultiInstance(bMultiInstance),
      m_lpszProgID(lpszProgID), m_ppListHead(&listHead), m_pfnModule(pfnModule), m_pBinary(binary) {
    // The nested part forwards its reference counting and queries through this pointer, so it must
    // be set before the part is handed to COM.
    m_xClassFactory.m_pOuter = this;
    // Inserting at the head reverses construction order: factories built as A, B, C are walked as
    // C, B, A.
    m_pNextFactory = listHead;
    listHead = this;
}

COleObjectFactory::~COleObjectFactory() {
    // COM was given a pointer to m_xClassFactory, a member of this object, so the registration has
    // to end before the memory goes.
    Revoke();
    // p addresses the link rather than the node, so removing the head and removing a later factory
    // are the same assignment.
    for (COleObjectFactory** p = m_ppListHead; *p; p = &(*p)->m_pNextFactory) {
        if (*p == this) {
            *p = m_pNextFactory;
            break;
        }
    }
}

BOOL COleObjectFactory::Register() {
    // The registration cookie doubles as the registered flag: a repeated call succeeds without
    // registering twice, and Revoke resets it to 0 so that Register can run again.
    if (m_dwRegister) return TRUE;
    return SUCCEEDED(
        CoRegisterClassObject(m_clsid, &m_xClassFactory, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                              m_bMultiInstance ? REGCLS_MULTIPLEUSE : REGCLS_SINGLEUSE, &m_dwRegister));
}

void COleObjectFactory::Revoke() {
    if (!m_dwRegister) return;
    CoRevokeClassObject(m_dwRegister);
    m_dwRegister = 0;
}

BOOL COleObjectFactory::RegisterAllIn(COleObjectFactory* head) {
    BOOL ok = TRUE;
    // Register() stands before ok in the expression so that one failure does not short-circuit the
    // factories after it; the result still reports the failure.
    for (COleObjectFactory* f = head; f; f = f->m_pNextFactory)
        ok = f->Register() && ok;
    return ok;
}

void COleObjectFactory::RevokeAllIn(COleObjectFactory* head) {
    for (COleObjectFactory* f = head; f; f = f->m_pNextFactory)
        f->Revoke();
}

BOOL COleObjectFactory::UpdateRegistryAllIn(COleObjectFactory* head, BOOL bRegister) {
    for (COleObjectFactory* f = head; f; f = f->m_pNextFactory)
        if (!f->UpdateRegistry(bRegister)) return FALSE;
    return TRUE;
}

// With duplicate class ids the factory constructed last wins, because it is nearest the head.
COleObjectFactory* COleObjectFactory::FindIn(COleObjectFactory* head, REFCLSID clsid) {
    for (COleObjectFactory* f = head; f; f = f->m_pNextFactory)
        if (IsEqualCLSID(f->m_clsid, clsid)) return f;
    return nullptr;
}

BOOL COleObjectFactory::UpdateRegistry(BOOL bRegister) {
    // A factory without a ProgID leaves the registry untouched and counts as a success, so it does
    // not stop UpdateRegistryAllIn.
    if (!m_lpszProgID) return TRUE;
    if (bRegister)
        return vodid::com::register_server_class(vodid::com::module_path_of(m_pBinary), m_clsid, m_lpszProgID,
                                                 m_lpszProgID, m_lpszProgID, nullptr, nullptr);
    return AfxOleUnregisterClass(m_clsid, m_lpszProgID);
}

CCmdTarget* COleObjectFactory::OnCreateObject() {
    if (!m_pRuntimeClass) return nullptr;
    CObject* o = m_pRuntimeClass->CreateObject();
    // An object that is not a CCmdTarget casts to null and is deleted here rather than leaked; a
    // null from CreateObject takes the same path harmlessly.
    auto* t = dynamic_cast<CCmdTarget*>(o);
    if (!t) delete o;
    return t;
}

HRESULT COleObjectFactory::XClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    auto* self = static_cast<COleObjectFactory*>(m_pOuter);
    CCmdTarget* target = nullptr;
    // C++ exceptions must not cross the COM boundary, so they become HRESULTs here.
    try {
        target = self->OnCreateObject();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
    // Reached for any null from OnCreateObject, including a factory that has no run-time class.
    if (!target) return E_OUTOFMEMORY;
    // The object keeps the factory's binary loaded while it lives.
    if (self->m_pfnModule) target->LockModule(self->m_pfnModule());
    // Objects whose count starts at 0 get the client's reference first, so that the count never passes
    // through 0 while the object is handed out; the construction reference of the others is dropped after.
    const bool hadConstructionRef = target->m_dwRef > 0;
    // Starting from a count of 1, a successful query goes 2, 3, 2, 1 and leaves the client's
    // reference; a failed one goes 2, 1, 0. Starting from 0, success goes 1, 2, 1 and failure 1,
    // 0.
    target->InternalAddRef(); // keeps the object while it is queried
    HRESULT hr = target->InternalQueryInterface(&riid, ppv);
    target->InternalRelease();
    if (hadConstructionRef) target->InternalRelease();
    return hr;
}

HRESULT COleObjectFactory::XClassFactory::LockServer(BOOL fLock) {
    auto* self = static_cast<COleObjectFactory*>(m_pOuter);
    CAtlModule* module = self->m_pfnModule ? self->m_pfnModule() : vodid_current_module();
    if (fLock)
        module->Lock();
    else
        module->Unlock();
    return S_OK;
}

BOOL vodid::com::register_server_class(const std::u16string& modulePath, REFCLSID clsid,
                                       LPCTSTR lpszClassName, LPCTSTR lpszShortTypeName,
                                       LPCTSTR lpszLongTypeName, LPCTSTR* rglpszRegister,
                                       LPCTSTR* rglpszOverwrite) {
    using vodid::registry::SetString;
    if (!lpszClassName) return FALSE;
    const std::u16string key = u"CLSID\\" + vodid::guidToString(clsid);
    const std::u16string clsidText = vodid::guidToString(clsid);
    auto ok = [](LSTATUS s) { return s == ERROR_SUCCESS; };
    // The && chain stops at the first failed write; keys already written stay in place.
    bool good = ok(SetString(HKEY_CLASSES_ROOT, key.c_str(), nullptr,
                             lpszLongTypeName ? lpszLongTypeName : lpszClassName)) &&
                ok(SetString(HKEY_CLASSES_ROOT, (key + u"\\ProgID").c_str(), nullptr, lpszClassName)) &&
                ok(SetString(HKEY_CLASSES_ROOT, (key + u"\\InprocServer32").c_str(), nullptr, modulePath)) &&
                ok(SetString(HKEY_CLASSES_ROOT, lpszClassName, nullptr,
                             lpszShortTypeName ? lpszShortTypeName : lpszClassName)) &&
                ok(SetString(HKEY_CLASSES_ROOT, (std::u16string(lpszClassName) + u"\\CLSID").c_str(), nullptr,
                             clsidText));
    // Both arrays end with a null pointer and may themselves be null. They are written alike, the
    // overwrite list second, so its value stands when both name the same subkey.
    for (LPCTSTR* lines : {rglpszRegister, rglpszOverwrite}) {
        for (; good && lines && *lines; ++lines) {
            const char16_t* sub = *lines;
            // The value starts just past the key's terminator: for "Version\0001.0" the length is
            // 7 and the value begins at offset 8.
            const char16_t* value = sub + std::char_traits<char16_t>::length(sub) + 1;
            good = ok(SetString(HKEY_CLASSES_ROOT, (key + u"\\" + sub).c_str(), nullptr, value));
        }
    }
    return good ? TRUE : FALSE;
}

BOOL AfxOleUnregisterClass(REFCLSID clsid, LPCTSTR pszProgID) {
    const std::u16string key = u"CLSID\\" + vodid::guidToString(clsid);
    LSTATUS a = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    LSTATUS b = pszProgID ? RegDeleteTreeW(HKEY_CLASSES_ROOT, pszProgID) : ERROR_SUCCESS;
    // A key that was already missing counts as removed, so unregistering twice still succeeds.
    auto gone = [](LSTATUS s) {
        return s == ERROR_SUCCESS || s == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
    };
    // A CLSID key that held only this class (a fresh registry) goes too, so that unregistering leaves
    // the registry as it was.
    HKEY clsidKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &clsidKey) == ERROR_SUCCESS) {
        DWORD subKeys = 0, values = 0;
        const bool empty = RegQueryInfoKeyW(clsidKey, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                            &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                           subKeys == 0 && values == 0;
        RegCloseKey(clsidKey);
        // This cleanup does not affect the result, which depends on the two tree deletions alone.
        if (empty) RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID");
    }
    return gone(a) && gone(b) ? TRUE : FALSE;
}

BOOL vodid::com::register_type_library_file(REFGUID tlid, const std::u16string& path, LPCTSTR pszHelpDir) {
    const vodid::com::TypeLibData* lib = nullptr;
    // The caller gives no version, so major numbers are tried upwards from 0 with minor 0 and the
    // lowest match is used; a library found at major 2 takes three lookups.
    for (WORD major = 0; !lib && major < 256; ++major)
        lib = vodid::com::find_type_library(tlid, major, 0);
    if (!lib) return FALSE;
    CComPtr<ITypeLib> tl;
    if (FAILED(vodid::com::CreateTypeLibFromTable(*lib, &tl))) return FALSE;
    return SUCCEEDED(RegisterTypeLib(tl, path.c_str(), pszHelpDir)) ? TRUE : FALSE;
}

BOOL AfxOleUnregisterTypeLib(REFGUID tlid, WORD wVerMajor, WORD wVerMinor, LCID lcid) {
    return SUCCEEDED(UnRegisterTypeLib(tlid, wVerMajor, wVerMinor, lcid, SYS_WIN64)) ? TRUE : FALSE;
}
