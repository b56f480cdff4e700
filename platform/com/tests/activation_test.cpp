// Activation: class objects registered in the process, class factories (per class and singleton), module
// locks, and an in-process server library registered under InprocServer32 and created by ProgID.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/tests/inproc_server/test_greeter.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

// These ids differ only in the last digit of the first field. The table of registered class
// objects belongs to the whole process, so the tests keep to separate ids: CLSID_Local goes into
// it in the first test and CLSID_Single in the last, and both are revoked again there.
constexpr CLSID CLSID_Local = {0x3A4B5C01, 0x2222, 0x4333, {0x84, 0x44, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID CLSID_Single = {0x3A4B5C02, 0x2222, 0x4333, {0x84, 0x44, 0, 0, 0, 0, 0, 0x01}};

// The smallest object the tests can create. The coclass base supplies _CreatorClass and the
// default factory, and the dispatch methods are stubs because the tests look only at result codes,
// pointer identity and lock counts.
class CLocal : public CComObjectRootEx<CComMultiThreadModel>,
               public CComCoClass<CLocal, &CLSID_Local>,
               public IDispatch {
public:
    BEGIN_COM_MAP(CLocal)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    HRESULT GetTypeInfoCount(UINT* p) override {
        *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return S_OK;
    }
};
class CSingle : public CLocal {
public:
    // Replaces the factory type inherited through CLocal. The interface map is still the inherited
    // one, so the single object answers IDispatch as CLocal does.
    DECLARE_CLASSFACTORY_SINGLETON(CSingle)
};

// A class of this program's own object map, next to the server library's classes in the same process.
constexpr CLSID CLSID_Mapped = {0x3A4B5C03, 0x2222, 0x4333, {0x84, 0x44, 0, 0, 0, 0, 0, 0x01}};
class CMapped : public CLocal {
public:
    // The id in the text must stay equal to CLSID_Mapped. NoRemove keeps the shared CLSID key when
    // the class is unregistered, ForceRemove clears an old class key before writing the new one,
    // and %MODULE% becomes the path of the registering module, which the registration test
    // compares.
    DECLARE_REGISTRY_SCRIPT(u"HKCR { NoRemove CLSID { ForceRemove {3A4B5C03-2222-4333-8444-000000000001} = "
                            u"s 'Mapped' { InprocServer32 = s '%MODULE%' } } }")
};
} // namespace
// The unnamed namespace is closed before this line and reopened after it, so the entry is defined
// at global scope. It is through this entry that programModule.RegisterServer() finds CMapped.
OBJECT_ENTRY_AUTO(CLSID_Mapped, CMapped)
namespace {

// Builds the class object directly from T's creator function, without any lookup by CLSID, so a
// test can hold a factory that is not registered anywhere.
template <class T> CComPtr<IClassFactory> factory_of() {
    void* p = nullptr;
    EXPECT_EQ(vodid::com::object_map_get_class_object<T>(
                  reinterpret_cast<void*>(&T::_CreatorClass::CreateInstance), IID_IClassFactory, &p),
              S_OK);
    CComPtr<IClassFactory> f;
    // Attach takes over the reference already counted in p. A plain assignment would add a second
    // one and the factory would never be freed.
    f.Attach(static_cast<IClassFactory*>(p));
    return f;
}

TEST(ActivationTest, ProcessLocalClassObjectsComeFirstAndSingleUseServesOnce) {
    // The counter is shared by the whole module, so the checks compare with this starting value
    // and not with zero.
    const LONG base = vodid::com::module_lock_count();
    CComPtr<IClassFactory> f = factory_of<CLocal>();
    DWORD multi = 0, single = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Local, f, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &multi), S_OK);
    // Two rounds show that a multiple-use registration survives being used. d is released at the
    // end of each round, so the count is base + 1 both times and not base + 2 in the second.
    for (int i = 0; i < 2; ++i) {
        CComPtr<IDispatch> d;
        ASSERT_EQ(
            CoCreateInstance(CLSID_Local, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&d)),
            S_OK);
        EXPECT_EQ(vodid::com::module_lock_count(), base + 1); // a live object locks the module
    }
    // f is still alive here, so a factory object by itself does not lock the module; only created
    // objects and LockServer do.
    EXPECT_EQ(vodid::com::module_lock_count(), base);
    // Registered for local-server requests only: an in-process request does not see it.
    CComPtr<IDispatch> none;
    EXPECT_EQ(CoCreateInstance(CLSID_Local, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&none)),
              REGDB_E_CLASSNOTREG);
    ASSERT_EQ(CoRevokeClassObject(multi), S_OK);
    // The first revoke used up the cookie, so the second finds nothing to remove.
    EXPECT_EQ(CoRevokeClassObject(multi), E_INVALIDARG);

    // The same factory is registered again, now for in-process requests and a single use: the
    // first CoGetClassObject consumes the entry and the second finds no class.
    ASSERT_EQ(CoRegisterClassObject(CLSID_Local, f, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &single), S_OK);
    CComPtr<IClassFactory> once;
    EXPECT_EQ(CoGetClassObject(CLSID_Local, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&once)),
              S_OK);
    CComPtr<IClassFactory> twice;
    EXPECT_EQ(CoGetClassObject(CLSID_Local, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&twice)),
              REGDB_E_CLASSNOTREG);
    CoRevokeClassObject(single);

    // LockServer counts on the module.
    f->LockServer(TRUE);
    EXPECT_EQ(vodid::com::module_lock_count(), base + 1);
    f->LockServer(FALSE);
    EXPECT_EQ(vodid::com::module_lock_count(), base);
}

TEST(ActivationTest, SingletonFactoryHandsOutOneObjectThatDoesNotPinTheModule) {
    const LONG base = vodid::com::module_lock_count();
    CComPtr<IClassFactory> f = factory_of<CSingle>();
    CComPtr<IDispatch> a, b;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&b)), S_OK);
    EXPECT_EQ(a.p, b.p);
    // a and b are two references to one object, and they count as one lock: base + 1, not base +
    // 2.
    EXPECT_EQ(vodid::com::module_lock_count(), base + 1);
    a.Release();
    b.Release();
    EXPECT_EQ(vodid::com::module_lock_count(), base); // only the factory's cached reference is left
    // The factory serves as a convenient non-null outer object; a singleton cannot become part of
    // another object, so the request is refused.
    IUnknown* outer = reinterpret_cast<IUnknown*>(f.p);
    CComPtr<IDispatch> agg;
    EXPECT_EQ(f->CreateInstance(outer, IID_IDispatch, reinterpret_cast<void**>(&agg)), CLASS_E_NOAGGREGATION);
}

// The server library is built next to the tests (tests/inproc_server).
std::string server_library_path() {
    char exe[4096];
    // readlink does not write a terminating zero. Asking for one byte less than the buffer holds
    // keeps exe[n] in range even when n is 4095.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    // An empty path makes the fs::exists assertion in the caller fail, so the test stops there.
    if (n <= 0) return {};
    exe[n] = 0;
    // Built from the program's own directory, so the result does not depend on the current
    // directory.
    return (std::filesystem::path(exe).parent_path() / "tests/inproc_server/libvodid_com_test_server.so")
        .string();
}

TEST(ActivationTest, InprocServerRegisteredAndCreatedByProgId) {
    namespace fs = std::filesystem;
    const std::string lib = server_library_path();
    ASSERT_TRUE(fs::exists(lib)) << lib;
    ScopedRegistry registry("vodid-activation");
    ASSERT_TRUE(registry.ok());

    CLSID clsid{};
    // The ProgID must be unknown at first; otherwise the later success would not prove that the
    // registration worked.
    EXPECT_EQ(CLSIDFromProgID(u"Vodid.TestGreeter", &clsid), CO_E_CLASSSTRING);
    ASSERT_EQ(vodid::com::register_server_library(lib.c_str(), true), S_OK);
    // The failed lookup above has already read the registry, so cached hives are dropped before
    // the new keys are read back.
    vodid::registry::dropCachedHives();
    // The library registers its own classes with its own path: not the program's classes, and not the
    // path of the program or of a platform library.
    const std::u16string greeterKey = u"CLSID\\{5E7A1C01-3B2D-4C11-9A01-112233445566}\\InprocServer32";
    const std::u16string mappedKey = u"CLSID\\{3A4B5C03-2222-4333-8444-000000000001}\\InprocServer32";
    std::u16string server;
    ASSERT_EQ(vodid::registry::QueryString(HKEY_CLASSES_ROOT, greeterKey.c_str(), nullptr, server),
              ERROR_SUCCESS);
    // The registered path is fully resolved, so the expected one goes through canonical as well
    // before the two are compared.
    EXPECT_EQ(server, vodid::fromUtf8(fs::canonical(lib).string()));
    std::u16string mapped;
    EXPECT_NE(vodid::registry::QueryString(HKEY_CLASSES_ROOT, mappedKey.c_str(), nullptr, mapped),
              ERROR_SUCCESS);
    {
        // The program's own module registers only the program's class, with the program's path.
        CComModule programModule;
        ASSERT_EQ(programModule.RegisterServer(), S_OK);
        vodid::registry::dropCachedHives();
        ASSERT_EQ(vodid::registry::QueryString(HKEY_CLASSES_ROOT, mappedKey.c_str(), nullptr, mapped),
                  ERROR_SUCCESS);
        EXPECT_EQ(mapped, vodid::fromUtf8(fs::canonical("/proc/self/exe").string()));
        // Read again to show that registering the program's class left the library's entry and
        // path alone.
        ASSERT_EQ(vodid::registry::QueryString(HKEY_CLASSES_ROOT, greeterKey.c_str(), nullptr, server),
                  ERROR_SUCCESS);
        EXPECT_EQ(server, vodid::fromUtf8(fs::canonical(lib).string()));
        // Removes only the program's class: the greeter's ProgID still resolves right after this.
        ASSERT_EQ(programModule.UnregisterServer(), S_OK);
    }
    ASSERT_EQ(CLSIDFromProgID(u"Vodid.TestGreeter", &clsid), S_OK); // through CurVer
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestGreeter));
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    // The lookup went in with the name without a version and comes back with the versioned one.
    EXPECT_EQ(std::u16string(progId), u"Vodid.TestGreeter.1");
    // ProgIDFromCLSID hands the string to the caller, who must free it with the task allocator.
    CoTaskMemFree(progId);

    {
        // The inner scope releases d and g before the CoFreeUnusedLibraries call that follows it.
        CComPtr<IDispatch> d;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&d)),
                  S_OK);
        LPOLESTR name = const_cast<LPOLESTR>(u"greet");
        DISPID id = 0;
        ASSERT_EQ(d->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocString(u"Linux");
        // One positional argument and no named ones.
        DISPPARAMS dp{&arg, nullptr, 1, 0};
        VARIANT r;
        VariantInit(&r);
        ASSERT_EQ(d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, &r, nullptr, nullptr), S_OK);
        EXPECT_EQ(std::u16string(r.bstrVal), u"Hello, Linux");
        VariantClear(&r);
        // Frees the string allocated for the argument; Invoke does not take ownership of it.
        VariantClear(&arg);

        // Asks the same object for its own interface, so the greeting is checked both through
        // Invoke and through a direct call.
        CComQIPtr<ITestGreeter> g(d.p);
        ASSERT_TRUE(g);
        BSTR direct = nullptr;
        ASSERT_EQ(g->Greet(const_cast<BSTR>(u"vtable"), &direct), S_OK);
        EXPECT_EQ(std::u16string(direct), u"Hello, vtable");
        SysFreeString(direct);
        CoFreeUnusedLibraries(); // the library has a live object: it stays
    }
    CoFreeUnusedLibraries();

    ASSERT_EQ(vodid::com::register_server_library(lib.c_str(), false), S_OK);
    vodid::registry::dropCachedHives();
    EXPECT_EQ(CLSIDFromProgID(u"Vodid.TestGreeter", &clsid), CO_E_CLASSSTRING);
    CComPtr<IDispatch> gone;
    EXPECT_EQ(CoCreateInstance(CLSID_TestGreeter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&gone)),
              REGDB_E_CLASSNOTREG);
}

TEST(ActivationTest, LocalServerRequestsGoThroughTheInstalledActivator) {
    // Static, so that the lambda can count without capturing anything.
    static int calls = 0;
    vodid::com::set_local_server_activator(
        [](REFCLSID, DWORD ctx, COSERVERINFO*, REFIID, void** ppv) -> HRESULT {
            ++calls;
            *ppv = nullptr;
            // The two codes tell whether the requested context reached the activator, and the
            // caller must get the chosen one back unchanged.
            return (ctx & CLSCTX_LOCAL_SERVER) ? CO_E_SERVER_EXEC_FAILURE : E_UNEXPECTED;
        });
    void* p = nullptr;
    EXPECT_EQ(CoGetClassObject(CLSID_Single, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &p),
              CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(calls, 1);
    // The activator is process-wide, so it is removed again; without one, the same request ends as
    // an unregistered class.
    vodid::com::set_local_server_activator(nullptr);
    EXPECT_EQ(CoGetClassObject(CLSID_Single, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, &p),
              REGDB_E_CLASSNOTREG);

    // A server's call layer learns of the class objects the process registers and finds only those.
    static int announced = 0;
    vodid::com::set_class_object_registration_hook([](REFCLSID clsid, DWORD, bool registered) {
        // Unequal steps make the total show both events: one registration gives 1, and one
        // revocation then gives 1 - 10 = -9. A second registration call would leave -8.
        if (IsEqualCLSID(clsid, CLSID_Single)) announced += registered ? 1 : -10;
    });
    CComPtr<IClassFactory> f = factory_of<CSingle>();
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_Single, f, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_EQ(announced, 1);
    ASSERT_EQ(
        vodid::com::get_registered_class_object(CLSID_Single, CLSCTX_LOCAL_SERVER, IID_IClassFactory, &p),
        S_OK);
    // The lookup returned a counted reference in p, which is dropped before the class object is
    // revoked.
    static_cast<IUnknown*>(p)->Release();
    CoRevokeClassObject(cookie);
    EXPECT_EQ(announced, -9);
    vodid::com::set_class_object_registration_hook(nullptr);
    EXPECT_EQ(
        vodid::com::get_registered_class_object(CLSID_Single, CLSCTX_LOCAL_SERVER, IID_IClassFactory, &p),
        REGDB_E_CLASSNOTREG);
}

} // namespace
