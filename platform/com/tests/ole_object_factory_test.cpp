// The framework's class factories: creation from the run-time class (also for objects whose count starts
// at 0), registration of the class, and the in-process entry points.
#include <gtest/gtest.h>

#include "platform/com/activation.h"
#include "platform/com/ole_object_factory.h"
#include "platform/registry/tests/registry_fixture.h"

namespace {

constexpr CLSID CLSID_Counted = {0x4C5D6E01, 0x5555, 0x4666, {0x86, 0x66, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID CLSID_ZeroStart = {0x4C5D6E02, 0x5555, 0x4666, {0x86, 0x66, 0, 0, 0, 0, 0, 0x01}};

// Number of live CCounted objects, derived ones included; the tests use it to see that the last
// release really deletes.
int g_alive = 0;

// Each object holds one application lock from constructor to destructor, which is what makes
// AfxDllCanUnloadNow answer S_FALSE while one is alive.
class CCounted : public CCmdTarget {
    DECLARE_DYNCREATE(CCounted)

public:
    CCounted() {
        EnableAutomation();
        AfxOleLockApp();
        ++g_alive;
    }
    ~CCounted() override {
        --g_alive;
        AfxOleUnlockApp();
    }
};
IMPLEMENT_DYNCREATE(CCounted, CCmdTarget)

// An object whose count starts at 0, as the engine-backed wrappers do.
class CZeroStart : public CCounted {
    DECLARE_DYNCREATE(CZeroStart)

public:
    // Runs after the base constructors and overrides the count they set. The factory must still
    // hand out exactly one reference, neither deleting the object early nor leaking it.
    CZeroStart() { m_dwRef = 0; }
};
IMPLEMENT_DYNCREATE(CZeroStart, CCounted)

COleObjectFactory g_countedFactory(CLSID_Counted, RUNTIME_CLASS(CCounted), FALSE, u"Vodid.TestCounted");
// The factories are globals because constructing one enters it in the list that
// AfxDllGetClassObject, RegisterAll and UpdateRegistryAll work through.
COleObjectFactory g_zeroFactory(CLSID_ZeroStart, RUNTIME_CLASS(CZeroStart), FALSE, u"Vodid.TestZeroStart");

TEST(OleObjectFactoryTest, CreatesFromTheRuntimeClassWithTheClientsReference) {
    // The same checks run for a count that starts at 1 and one that starts at 0; the client must
    // not be able to tell them apart.
    for (REFCLSID clsid : {CLSID_Counted, CLSID_ZeroStart}) {
        CComPtr<IClassFactory> cf;
        ASSERT_EQ(AfxDllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
        CComPtr<IDispatch> d;
        ASSERT_EQ(cf->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
        EXPECT_EQ(g_alive, 1);
        CCmdTarget* t = CCmdTarget::FromIDispatch(d);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_dwRef, 1); // the client holds the only reference
        EXPECT_TRUE(t->IsKindOf(RUNTIME_CLASS(CCounted)));
        EXPECT_EQ(AfxDllCanUnloadNow(), S_FALSE);
        // This must be the last reference, so g_alive falls to 0 at once.
        d.Release();
        EXPECT_EQ(g_alive, 0);
    }
    // Both objects are gone and each cf was released at the end of its loop pass, so nothing holds
    // the module any more.
    EXPECT_EQ(AfxDllCanUnloadNow(), S_OK);
    void* none = nullptr;
    EXPECT_EQ(AfxDllGetClassObject(CLSID_NULL, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    // Derivation runs one way only: CZeroStart comes from CCounted, not the reverse.
    EXPECT_FALSE(RUNTIME_CLASS(CCounted)->IsDerivedFrom(RUNTIME_CLASS(CZeroStart)));
}

TEST(OleObjectFactoryTest, RegistersTheClassAndServesActivation) {
    // Set up before the first registration call, since everything below writes to or reads from
    // the registry.
    ScopedRegistry registry("vodid-olefactory");
    ASSERT_TRUE(registry.ok());

    ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(TRUE));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"Vodid.TestZeroStart", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_ZeroStart));

    // Registered class objects serve CoCreateInstance in the process; single use: one creation each.
    ASSERT_TRUE(COleObjectFactory::RegisterAll());
    CComPtr<IDispatch> d;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Counted, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&d)),
        S_OK);
    // The object is released before the class objects are revoked, so the test ends without a live
    // instance.
    d.Release();
    COleObjectFactory::RevokeAll();
    EXPECT_FALSE(g_countedFactory.IsRegistered());

    ASSERT_TRUE(COleObjectFactory::UpdateRegistryAll(FALSE));
    // Unregistering has to remove the ProgID as well, which turns the lookup that worked above
    // into an invalid class string.
    EXPECT_EQ(CLSIDFromProgID(u"Vodid.TestZeroStart", &clsid), CO_E_CLASSSTRING);
}

} // namespace
