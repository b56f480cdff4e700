// In-process server with one class, "Vodid.TestGreeter", registered by its DllRegisterServer.
#include "platform/com/class_factory.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/invoke_thunk.h"
#include "platform/com/tests/inproc_server/test_greeter.h"

namespace {

// Describes ITestGreeter for IDispatch: Greet has DISPID 1 and its last parameter is the return
// value. The table is a local static, built on first use, so the initialiser below can call it
// without depending on the order of globals.
const vodid::com::TypeInfoData& greeter_table() {
    static const vodid::com::TypeInfoData t = [] {
        vodid::com::TypeInfoData d;
        d.guid = IID_ITestGreeter;
        d.name = u"ITestGreeter";
        d.kind = TKIND_DISPATCH;
        d.flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
        d.members.push_back(
            vodid::com::method<&ITestGreeter::Greet>(1, u"Greet", {u"name", vodid::com::retval(u"result")}));
        // Runs after the members are in place, because it gives slots to those already in the
        // list.
        vodid::com::assign_vtable_slots(d);
        return d;
    }();
    return t;
}
// The comma expression exists for its side effect: the table is registered while the library's
// globals are initialised, before a client can create a greeter. The value itself is just true.
const bool registered = (vodid::com::register_type_info(greeter_table()), true);

CComModule g_module;

} // namespace

class CTestGreeter : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CTestGreeter, &CLSID_TestGreeter>,
                     public IDispatchImpl<ITestGreeter> {
public:
    // The class id is repeated as text and must match CLSID_TestGreeter. NoRemove keeps
    // unregistering from deleting the shared CLSID key, while ForceRemove replaces the greeter's
    // own key as a whole. %MODULE% becomes the path of this library.
    DECLARE_REGISTRY_SCRIPT(
        u"HKCR\n"
        u"{\n"
        u"  Vodid.TestGreeter.1 = s 'Test Greeter' { CLSID = s '{5E7A1C01-3B2D-4C11-9A01-112233445566}' }\n"
        u"  Vodid.TestGreeter = s 'Test Greeter' { CLSID = s '{5E7A1C01-3B2D-4C11-9A01-112233445566}'\n"
        u"                                         CurVer = s 'Vodid.TestGreeter.1' }\n"
        u"  NoRemove CLSID\n"
        u"  {\n"
        u"    ForceRemove {5E7A1C01-3B2D-4C11-9A01-112233445566} = s 'Test Greeter'\n"
        u"    {\n"
        u"      ProgID = s 'Vodid.TestGreeter.1'\n"
        u"      VersionIndependentProgID = s 'Vodid.TestGreeter'\n"
        u"      InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Both' }\n"
        u"    }\n"
        u"  }\n"
        u"}\n")

    BEGIN_COM_MAP(CTestGreeter)
    COM_INTERFACE_ENTRY(ITestGreeter)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT Greet(BSTR name, BSTR* result) override {
        // Checked before anything is allocated; on success the caller owns the returned string and
        // frees it.
        if (!result) return E_POINTER;
        std::u16string s = u"Hello, ";
        // A null BSTR counts as an empty string, so a null name gives just "Hello, ".
        s += name ? name : u"";
        *result = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return S_OK;
    }
};

// Enters the class in the object map that g_module searches for class objects and walks when
// registering.
OBJECT_ENTRY_AUTO(CLSID_TestGreeter, CTestGreeter)

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return g_module.GetClassObject(rclsid, riid, ppv);
}
extern "C" HRESULT DllCanUnloadNow() {
    return g_module.DllCanUnloadNow();
}
extern "C" HRESULT DllRegisterServer() {
    // FALSE leaves type library registration out; the interface is described by the table above.
    return g_module.RegisterServer(FALSE);
}
extern "C" HRESULT DllUnregisterServer() {
    return g_module.UnregisterServer(FALSE);
}
