// Control classes per binary: the test program and the test control library each register, hand out and
// count only their own factories and read their own string tables; the registry entries of a control
// class, and their removal leaving the registry as it was.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_fixture.h"
#include "platform/ui/tests/control_module/test_module_ids.h"
#include "platform/ui/tests/ole_control_fixture.h"

using namespace octest;

namespace {

// Finds the library relative to the running program, so the test does not depend on the working
// directory. An empty path means the link could not be read, and the caller's existence check then
// fails.
std::string controlLibraryPath() {
    char exe[4096];
    // readlink writes no terminator. One byte is held back for it and set below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return {};
    exe[n] = 0;
    return (std::filesystem::path(exe).parent_path() / "tests/control_module/libvodid_ui_test_control.so")
        .string();
}

// Every key and value below root, one line each, sorted as the registry enumerates them.
void dumpKey(HKEY root, const std::u16string& path, std::string& out) {
    HKEY key = nullptr;
    // A null subkey opens the root itself. A key that cannot be opened is left out of the dump.
    if (RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    out += vodid::toUtf8(path) + "\n";
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // Both lengths are in-out: the call replaces them with the actual sizes, so each turn has
        // to start again from the buffer sizes.
        DWORD nameLen = 256, type = 0;
        BYTE data[2048];
        DWORD dataLen = sizeof(data);
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        // The type number and the raw bytes go in, so a value whose type alone changed also makes
        // two dumps differ.
        out += "  " + vodid::toUtf8(std::u16string(name, nameLen)) + " = " + std::to_string(type) + ":" +
               std::string(reinterpret_cast<char*>(data), dataLen) + "\n";
    }
    // Collects the names and closes the key before descending, so no handle stays open during the
    // recursion.
    std::vector<std::u16string> subs;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        DWORD nameLen = 256;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subs.emplace_back(name, nameLen);
    }
    RegCloseKey(key);
    for (const auto& s : subs)
        dumpKey(root, path.empty() ? s : path + u"\\" + s, out);
}

// Drops the cached hives first, so a dump does not rest on what an earlier call left in memory.
std::string dumpClassesRoot() {
    vodid::registry::dropCachedHives();
    std::string out;
    dumpKey(HKEY_CLASSES_ROOT, u"", out);
    return out;
}

std::u16string value(const std::u16string& key, const char16_t* name = nullptr) {
    std::u16string v;
    if (vodid::registry::QueryString(HKEY_CLASSES_ROOT, key.c_str(), name, v) != ERROR_SUCCESS)
        return u"<none>";
    return v;
}

TEST(OleControlRegistration, WritesTheControlClassAndUnregisteringRestoresTheRegistry) {
    ScopedRegistry registry("vodid-olectl");
    ASSERT_TRUE(registry.ok());
    // Something of someone else's under the keys the class uses.
    ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-1111-2222-3333-444444444444}",
                                         nullptr, u"Other"),
              ERROR_SUCCESS);
    ASSERT_EQ(vodid::registry::SetString(HKEY_CLASSES_ROOT, u"Other.Thing\\CLSID", nullptr,
                                         u"{00000000-1111-2222-3333-444444444444}"),
              ERROR_SUCCESS);
    // Taken after the foreign entries are written, so the final comparison requires that
    // unregistering keeps them as well as removing the class's own.
    const std::string before = dumpClassesRoot();

    ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(TRUE));
    vodid::registry::dropCachedHives();
    const std::u16string key = u"CLSID\\{7A2B3C03-1111-4222-8333-444455556601}";
    // The test program itself is the server of this class, so its own resolved path is what
    // InprocServer32 must hold.
    const std::u16string self = vodid::fromUtf8(std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(value(key), u"Test Control");
    EXPECT_EQ(value(key + u"\\ProgID"), u"Vodid.TestCtrl");
    EXPECT_EQ(value(key + u"\\InprocServer32"), self);
    EXPECT_EQ(value(key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
    EXPECT_EQ(value(key + u"\\Control"), u"");
    EXPECT_EQ(value(key + u"\\Insertable"), u"");
    EXPECT_EQ(value(key + u"\\MiscStatus"), u"0");
    // The status is stored as decimal text: 0x28191 is 131072 + 32768 + 401 = 164241. These are
    // the OLEMISC flags of IMPLEMENT_OLECTLTYPE added up.
    EXPECT_EQ(value(key + u"\\MiscStatus\\1"), u"164241"); // 0x28191
    EXPECT_EQ(value(key + u"\\ToolboxBitmap32"), self + u", 3");
    EXPECT_EQ(value(key + u"\\TypeLib"), u"{7A2B3C04-1111-4222-8333-444455556601}");
    EXPECT_EQ(value(key + u"\\Version"), u"7.0");
    EXPECT_EQ(value(u"Vodid.TestCtrl"), u"Test Control");
    EXPECT_EQ(value(u"Vodid.TestCtrl\\CLSID"), u"{7A2B3C03-1111-4222-8333-444455556601}");
    EXPECT_EQ(value(u"Vodid.TestCtrl\\Insertable"), u"");
    CLSID clsid{};
    // Goes the opposite way, from the program name through its CLSID key back to the class.
    ASSERT_EQ(CLSIDFromProgID(u"Vodid.TestCtrl", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestCtrl));

    ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(FALSE));
    // Comparing whole dumps catches both a leftover key and one removed by mistake.
    EXPECT_EQ(dumpClassesRoot(), before);
}

TEST(OleControlRegistration, AFreshRegistryIsEmptyAgainAfterUnregistering) {
    ScopedRegistry registry("vodid-olectl-fresh");
    ASSERT_TRUE(registry.ok());
    const std::string before = dumpClassesRoot();
    ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(TRUE));
    // Without this check the last comparison would also pass if registering wrote nothing.
    ASSERT_NE(dumpClassesRoot(), before);
    ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(FALSE));
    // The dump lists keys even when they hold no values, so an empty parent such as CLSID left
    // behind would fail here.
    EXPECT_EQ(dumpClassesRoot(), before);
}

TEST(OleControlModule, EachBinarySeesOnlyItsOwnFactoriesStringsAndCounts) {
    namespace fs = std::filesystem;
    uitest::ensureApp();
    const std::string lib = controlLibraryPath();
    ASSERT_TRUE(fs::exists(lib)) << lib;
    ScopedRegistry registry("vodid-olectl-module");
    ASSERT_TRUE(registry.ok());

    // The library's DllRegisterServer registers its one class, with its own file and its own string 1.
    ASSERT_EQ(vodid::com::register_server_library(lib.c_str(), true), S_OK);
    vodid::registry::dropCachedHives();
    const std::u16string moduleKey = u"CLSID\\{6B1E4A01-7C2D-4E11-9B01-102030405061}";
    const std::u16string programKey = u"CLSID\\{7A2B3C03-1111-4222-8333-444455556601}";
    EXPECT_EQ(value(moduleKey), u"Module Control");
    EXPECT_EQ(value(moduleKey + u"\\InprocServer32"), vodid::fromUtf8(fs::canonical(lib).string()));
    EXPECT_EQ(value(moduleKey + u"\\MiscStatus\\1"), u"131328"); // 0x20100
    EXPECT_EQ(value(u"CLSID\\{6B1E4A03-7C2D-4E11-9B01-102030405061}\\InprocServer32"),
              vodid::fromUtf8(fs::canonical(lib).string()));
    // Registering the library must not run the factories of the program that loaded it.
    EXPECT_EQ(value(programKey), u"<none>");

    // The program's registration does not reach the library's class.
    ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(TRUE));
    vodid::registry::dropCachedHives();
    EXPECT_EQ(value(programKey), u"Test Control");
    EXPECT_EQ(value(moduleKey), u"Module Control");
    ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(FALSE));
    vodid::registry::dropCachedHives();
    // Unregistering the program's classes leaves the library's entry in place.
    EXPECT_EQ(value(moduleKey), u"Module Control");

    // RTLD_NOLOAD gives a handle only if the library is already loaded, and never loads it. The
    // handle still counts as a reference, which the dlclose below gives back.
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr); // still loaded from the registration
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
    using CanUnload = HRESULT (*)();
    using Count = int (*)();
    auto libGetClassObject = reinterpret_cast<GetClassObject>(dlsym(handle, "DllGetClassObject"));
    auto libCanUnload = reinterpret_cast<CanUnload>(dlsym(handle, "DllCanUnloadNow"));
    auto initCount = reinterpret_cast<Count>(dlsym(handle, "TestModuleInitCount"));
    auto isProgramApp = reinterpret_cast<Count>(dlsym(handle, "TestModuleIsProgramApp"));
    ASSERT_TRUE(libGetClassObject && libCanUnload && initCount && isProgramApp);

    // One id, two texts: each binary reads its own, and a lookup by a module's handle reads that module's.
    using Instance = HINSTANCE (*)();
    auto moduleInstance = reinterpret_cast<Instance>(dlsym(handle, "TestModuleInstance"));
    ASSERT_TRUE(moduleInstance);
    char16_t text[64];
    // A null instance means the program's own table here. The result is the number of characters
    // copied, so above 0 means the string was found.
    ASSERT_GT(LoadString(nullptr, 1, text, 64), 0);
    EXPECT_EQ(std::u16string(text), u"Test Control");
    ASSERT_GT(LoadString(moduleInstance(), 1, text, 64), 0);
    EXPECT_EQ(std::u16string(text), u"Module Control");
    {
        // Switches the module state for this block only. Called from the program's code, the
        // static state is the program's, so the instance must differ from the library's.
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        EXPECT_EQ(AfxGetInstanceHandle(), vodid::ui::this_binary_instance());
        EXPECT_NE(AfxGetInstanceHandle(), moduleInstance());
    }

    // The module object started once, on the first entry, and is not the program's application.
    EXPECT_EQ(initCount(), 1);
    EXPECT_EQ(isProgramApp(), 0);

    void* none = nullptr;
    // Each binary is asked for the other's class and must refuse it.
    EXPECT_EQ(libGetClassObject(CLSID_TestCtrl, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(AfxDllGetClassObject(CLSID_ModuleCtrl, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    {
        // An object of the library counts on the library, not on the program.
        CComPtr<IOleObject> obj;
        ASSERT_EQ(CoCreateInstance(CLSID_ModuleCtrl, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                   reinterpret_cast<void**>(&obj)),
                  S_OK);
        // S_FALSE means an object is still alive in the library. The program's own count stays at
        // zero, so it answers S_OK at the same moment.
        EXPECT_EQ(libCanUnload(), S_FALSE);
        EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
        LPOLESTR name = nullptr;
        ASSERT_EQ(obj->GetUserType(USERCLASSTYPE_FULL, &name), S_OK);
        EXPECT_EQ(std::u16string(name), u"Module Control");
        // The name was allocated for the caller, who frees it.
        CoTaskMemFree(name);
    }
    // The inner block has ended and released obj, so the library's count is back at zero.
    EXPECT_EQ(libCanUnload(), S_OK);
    EXPECT_EQ(initCount(), 1);
    dlclose(handle);

    ASSERT_EQ(vodid::com::register_server_library(lib.c_str(), false), S_OK);
    vodid::registry::dropCachedHives();
    EXPECT_EQ(value(moduleKey), u"<none>");
}

} // namespace
