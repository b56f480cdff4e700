// Connection points: advise, fire to several sinks, unadvise (also from inside a firing), enumeration.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"

namespace {

constexpr IID DIID_TestEvents = {0x7C0E0001, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x01}};
// Left out of the connection point maps below, so a lookup for it has to fail.
constexpr IID DIID_OtherEvents = {0x7C0E0002, 0x1111, 0x4222, {0x83, 0x33, 0, 0, 0, 0, 0, 0x01}};

// An event source whose container and single connection point are bases of one object. The COM map
// lists just the container; callers reach the point through the connection point map with
// FindConnectionPoint.
class CSource : public CComObjectRootEx<CComMultiThreadModel>,
                public IConnectionPointContainerImpl<CSource>,
                public IConnectionPointImpl<CSource, &DIID_TestEvents> {
public:
    BEGIN_COM_MAP(CSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CSource)
    CONNECTION_POINT_ENTRY(DIID_TestEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT Fire(LONG value) {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_I4;
        arg.lVal = value;
        // One positional argument and no named ones. A VT_I4 owns no memory, so arg needs no
        // clearing after the call.
        DISPPARAMS dp{&arg, nullptr, 1, 0};
        return FireDispatch(1, &dp);
    }
};

// A dispatch sink that records events and can run an action inside one.
class Sink final : public IDispatch {
public:
    explicit Sink(HRESULT result = S_OK) : result_(result) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // A sink is accepted only if it answers for the event interface, so the event IID gets the
        // same IDispatch pointer as the two standard ones.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID_TestEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; } // lives on the test's stack
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        // Packs the DISPID and the argument into one number: DISPID 1 with value 7 is stored as
        // 1007, DISPID 2 with value 4 as 2004.
        received.push_back(id * 1000 + dp->rgvarg[0].lVal);
        // Runs after the event is recorded, so a sink that disconnects itself here still shows the
        // event it was handling.
        if (onEvent) onEvent();
        return result_;
    }
    // Starts at 0, not 1, because the test owns the sink without a reference. A reading of 0 after
    // Unadvise therefore means that everything taken on the sink was given back.
    std::atomic<ULONG> refs{0};
    std::vector<LONG> received;
    std::function<void()> onEvent;

private:
    HRESULT result_;
};

class ConnectionPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CComObject<CSource>::CreateInstance(&src), S_OK);
        // CreateInstance hands out an object with a count of zero, so this reference must be taken
        // before other calls add and drop temporary ones.
        src->AddRef();
        ASSERT_EQ(src->FindConnectionPoint(DIID_TestEvents, &cp), S_OK);
    }
    void TearDown() override {
        // The point is a base of the source object, so cp is let go while src still keeps that
        // object alive.
        cp.Release();
        src->Release();
    }
    CComObject<CSource>* src = nullptr;
    CComPtr<IConnectionPoint> cp;
};

TEST_F(ConnectionPointTest, FiresToEverySinkUntilUnadvised) {
    Sink a, b, c;
    DWORD ca = 0, cb = 0, cc = 0;
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(&a), &ca), S_OK);
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(&b), &cb), S_OK);
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(&c), &cc), S_OK);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);
    EXPECT_NE(cb, cc);
    EXPECT_EQ(src->Fire(7), S_OK);
    EXPECT_EQ(a.received, std::vector<LONG>{1007});
    EXPECT_EQ(b.received, std::vector<LONG>{1007});
    EXPECT_EQ(c.received, std::vector<LONG>{1007});

    ASSERT_EQ(cp->Unadvise(cb), S_OK);
    EXPECT_EQ(b.refs, 0u); // the point let its reference go
    // A cookie is good for one Unadvise. Using it again, or passing 0, reports no connection and
    // leaves the other sinks connected.
    EXPECT_EQ(cp->Unadvise(cb), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(cp->Unadvise(0), CONNECT_E_NOCONNECTION);
    src->Fire(8);
    EXPECT_EQ(a.received.back(), 1008);
    EXPECT_EQ(b.received.size(), 1u);
    EXPECT_EQ(c.received.back(), 1008);

    // A new sink takes the empty slot but gets a new cookie.
    Sink d;
    DWORD cd = 0;
    ASSERT_EQ(cp->Advise(static_cast<IDispatch*>(&d), &cd), S_OK);
    // If the cookie were reused, a late Unadvise with the old cb would disconnect d instead.
    EXPECT_NE(cd, cb);
    CComPtr<IEnumConnections> en;
    ASSERT_EQ(cp->EnumConnections(&en), S_OK);
    CONNECTDATA data[4];
    ULONG got = 0;
    // Four are asked for and a, c and d are connected, so Next fills three entries and says
    // S_FALSE for a short read.
    EXPECT_EQ(en->Next(4, data, &got), S_FALSE);
    EXPECT_EQ(got, 3u);
    // Next gives the caller a reference on each returned sink; without these releases the sum at
    // the end would not be 0.
    for (ULONG i = 0; i < got; ++i)
        data[i].pUnk->Release();
    // References the enumerator may hold on the sinks must be gone before their counts are
    // checked.
    en.Release();
    cp->Unadvise(ca);
    cp->Unadvise(cc);
    cp->Unadvise(cd);
    EXPECT_EQ(a.refs + c.refs + d.refs, 0u);
}

TEST_F(ConnectionPointTest, SinkUnadvisingDuringFiringIsSafe) {
    Sink a, b, c;
    DWORD ca = 0, cb = 0, cc = 0;
    cp->Advise(static_cast<IDispatch*>(&a), &ca);
    cp->Advise(static_cast<IDispatch*>(&b), &cb);
    cp->Advise(static_cast<IDispatch*>(&c), &cc);
    // The first sink removes itself and the third one while the event is being delivered.
    a.onEvent = [&] {
        // This drops the sink whose Invoke is still running. That works here because Sink::Release
        // does not delete, so the object stays valid until the test ends.
        EXPECT_EQ(cp->Unadvise(ca), S_OK);
        EXPECT_EQ(cp->Unadvise(cc), S_OK);
    };
    EXPECT_EQ(src->Fire(1), S_OK);
    EXPECT_EQ(a.received.size(), 1u);
    EXPECT_EQ(b.received.size(), 1u);
    EXPECT_TRUE(c.received.empty()); // its slot was empty when its turn came
    EXPECT_EQ(a.refs, 0u);
    EXPECT_EQ(c.refs, 0u);
    cp->Unadvise(cb);
}

TEST_F(ConnectionPointTest, FailingSinkDoesNotStopTheFiring) {
    Sink failing(E_FAIL), ok;
    DWORD c1 = 0, c2 = 0;
    cp->Advise(static_cast<IDispatch*>(&failing), &c1);
    cp->Advise(static_cast<IDispatch*>(&ok), &c2);
    // The failing sink was advised first, so the event reaching ok shows that delivery went on,
    // while the error still comes back to the caller.
    EXPECT_EQ(src->Fire(3), E_FAIL);
    EXPECT_EQ(ok.received.size(), 1u);
    cp->Unadvise(c1);
    cp->Unadvise(c2);
}

TEST_F(ConnectionPointTest, ContainerFindsOnlyItsInterfaces) {
    CComPtr<IConnectionPoint> other;
    EXPECT_EQ(src->FindConnectionPoint(DIID_OtherEvents, &other), CONNECT_E_NOCONNECTION);
    IID iid{};
    ASSERT_EQ(cp->GetConnectionInterface(&iid), S_OK);
    EXPECT_TRUE(IsEqualIID(iid, DIID_TestEvents));
    CComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(cp->GetConnectionPointContainer(&back), S_OK);
    // Both sides are cast to the same interface, because an object with several bases can have a
    // different address for each one.
    EXPECT_EQ(static_cast<IConnectionPointContainer*>(back), static_cast<IConnectionPointContainer*>(src));

    // An object without the event interface cannot connect.
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(src->EnumConnectionPoints(&points), S_OK);
    IConnectionPoint* first = nullptr;
    // The fetched count may be null because exactly one element is requested. The returned raw
    // pointer carries a reference, released by hand below.
    EXPECT_EQ(points->Next(1, &first, nullptr), S_OK);
    DWORD cookie = 7;
    // The enumerator does not answer for the event interface. The cookie was set to 7 beforehand
    // so that the next check proves a failed Advise resets it to 0.
    EXPECT_EQ(first->Advise(points, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    first->Release();

    // AtlAdvise / AtlUnadvise reach the same point through the container.
    Sink s;
    ASSERT_EQ(AtlAdvise(src->GetUnknown(), static_cast<IDispatch*>(&s), DIID_TestEvents, &cookie), S_OK);
    src->Fire(5);
    EXPECT_EQ(s.received.size(), 1u);
    EXPECT_EQ(AtlUnadvise(src->GetUnknown(), DIID_TestEvents, cookie), S_OK);
    EXPECT_EQ(s.refs, 0u);
}

} // namespace

namespace {

// An event proxy written the way event interfaces are fired from generated proxies.
template <class T>
class CProxy_ITestEvents : public IConnectionPointImpl<T, &DIID_TestEvents, CComDynamicUnkArray> {
public:
    // Calls the connected sinks in slot order and returns S_OK or the last failure seen. The lock
    // covers just the reading of a slot; sp then holds its own reference, so a sink may be
    // unadvised while its Invoke runs without the lock.
    HRESULT Fire_OnValue(LONG value) {
        HRESULT result = S_OK;
        T* pT = static_cast<T*>(this);
        // Read once before the loop, so slots added beyond this size during the firing wait for
        // the next event.
        int nConnections = this->m_vec.GetSize();
        for (int i = 0; i < nConnections; ++i) {
            pT->Lock();
            CComPtr<IUnknown> sp = this->m_vec.GetAt(i);
            pT->Unlock();
            // Relies on the array holding the sink's event interface pointer, which is an
            // IDispatch merely typed as IUnknown; any other pointer would be called through the
            // wrong vtable.
            IDispatch* pDispatch = reinterpret_cast<IDispatch*>(sp.p);
            // Unadvise leaves a null slot, possibly emptied by an earlier sink in this same loop.
            if (!pDispatch) continue;
            VARIANT arg;
            VariantInit(&arg);
            arg.vt = VT_I4;
            arg.lVal = value;
            DISPPARAMS disp = {&arg, nullptr, 1, 0};
            VARIANT res;
            VariantInit(&res);
            HRESULT hr =
                pDispatch->Invoke(2, IID_NULL, 0x0400, DISPATCH_METHOD, &disp, &res, nullptr, nullptr);
            // A success after a failure does not reset the result, and a later failure replaces an
            // earlier one.
            if (FAILED(hr)) result = hr;
        }
        return result;
    }
};

class CProxySource : public CComObjectRootEx<CComMultiThreadModel>,
                     public IConnectionPointContainerImpl<CProxySource>,
                     public CProxy_ITestEvents<CProxySource> {
public:
    BEGIN_COM_MAP(CProxySource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CProxySource)
    CONNECTION_POINT_ENTRY(DIID_TestEvents)
    END_CONNECTION_POINT_MAP()
};

TEST(ConnectionPointProxyTest, GeneratedStyleProxyFiresToAdvisedSinks) {
    CComObject<CProxySource>* src = nullptr;
    ASSERT_EQ(CComObject<CProxySource>::CreateInstance(&src), S_OK);
    // Takes the count from zero to one, so the source is destroyed when hold goes out of scope.
    CComPtr<IUnknown> hold(src->GetUnknown());
    Sink a, b;
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(AtlAdvise(hold, static_cast<IDispatch*>(&a), DIID_TestEvents, &ca), S_OK);
    ASSERT_EQ(AtlAdvise(hold, static_cast<IDispatch*>(&b), DIID_TestEvents, &cb), S_OK);
    // The first slot belongs to a, so b is disconnected before the loop gets to it and does not
    // see even the first event. The second firing then passes over the empty slot.
    a.onEvent = [&] { AtlUnadvise(hold, DIID_TestEvents, cb); };
    EXPECT_EQ(src->Fire_OnValue(4), S_OK);
    EXPECT_EQ(a.received, std::vector<LONG>{2004});
    EXPECT_TRUE(b.received.empty());
    EXPECT_EQ(src->Fire_OnValue(5), S_OK);
    EXPECT_EQ(a.received.size(), 2u);
    AtlUnadvise(hold, DIID_TestEvents, ca);
    EXPECT_EQ(a.refs + b.refs, 0u);
}

} // namespace
