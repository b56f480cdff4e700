// Apartments: initialisation modes, and calls into a single-threaded apartment's object from another
// thread running on the apartment's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/thread_marshal.h"

namespace {

TEST(ApartmentTest, InitialisationModes) {
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(vodid::com::apartment_kind(vodid::com::current_apartment()),
                  vodid::com::ApartmentKind::SingleThreaded);
        CoUninitialize();
        CoUninitialize();
        EXPECT_EQ(vodid::com::current_apartment(), nullptr);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).join();
}

// Records the thread each call runs on.
class CThreadProbe : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(CThreadProbe)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    HRESULT GetTypeInfoCount(UINT* p) override {
        *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* r, EXCEPINFO*, UINT*) override {
        calledOn = std::this_thread::get_id();
        if (r) {
            VariantInit(r);
            r->vt = VT_I4;
            r->lVal = id * 2;
        }
        return S_OK;
    }
    std::thread::id calledOn;
};

TEST(ApartmentTest, CallFromAnotherThreadRunsOnTheOwningThread) {
    std::atomic<IStream*> stream{nullptr};
    std::atomic<bool> done{false};
    std::thread::id staId;
    CComObject<CThreadProbe>* probe = nullptr;
    vodid::com::ApartmentPtr sta;

    std::thread owner([&] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        staId = std::this_thread::get_id();
        sta = vodid::com::current_apartment();
        ASSERT_EQ(CComObject<CThreadProbe>::CreateInstance(&probe), S_OK);
        probe->AddRef();
        IStream* s = nullptr;
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, probe->GetUnknown(), &s), S_OK);
        stream = s;
        vodid::com::wait_in_apartment([&] { return done.load(); }); // serves calls until the client is done
        probe->Release();
        CoUninitialize();
    });

    std::thread client([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        while (!stream) std::this_thread::yield();
        CComPtr<IDispatch> d;
        ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
        EXPECT_NE(static_cast<void*>(d.p), static_cast<void*>(static_cast<IDispatch*>(probe))); // a proxy
        VARIANT r;
        VariantInit(&r);
        ASSERT_EQ(d->Invoke(21, IID_NULL, 0, DISPATCH_METHOD, nullptr, &r, nullptr, nullptr), S_OK);
        EXPECT_EQ(r.lVal, 42);
        EXPECT_EQ(probe->calledOn, staId);
        // Identity and unknown interfaces are answered by the proxy.
        CComPtr<IUnknown> unk;
        EXPECT_EQ(d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
        CComPtr<IStream> notThere;
        EXPECT_EQ(d->QueryInterface(IID_IStream, reinterpret_cast<void**>(&notThere)), E_NOINTERFACE);
        d.Release();
        unk.Release();
        done = true;
        vodid::com::wake_apartment(sta);
        CoUninitialize();
    });
    client.join();
    owner.join();
}

TEST(ApartmentTest, CallsIntoALeftApartmentFailDisconnected) {
    vodid::com::ApartmentPtr sta;
    std::thread([&] {
        CoInitialize(nullptr);
        sta = vodid::com::current_apartment();
        CoUninitialize();
    }).join();
    EXPECT_EQ(vodid::com::call_in_apartment(sta, [] { return S_OK; }), RPC_E_DISCONNECTED);
}

TEST(ApartmentTest, SameApartmentUnmarshalGivesTheObjectItself) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CComObject<CThreadProbe>* probe = nullptr;
    ASSERT_EQ(CComObject<CThreadProbe>::CreateInstance(&probe), S_OK);
    probe->AddRef();
    IStream* s = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, probe->GetUnknown(), &s), S_OK);
    IDispatch* d = nullptr;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(s, IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
    EXPECT_EQ(d, static_cast<IDispatch*>(probe));
    d->Release();
    probe->Release();
    CoUninitialize();
}

} // namespace
