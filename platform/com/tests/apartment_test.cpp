// Apartments: initialisation modes, and calls into a single-threaded apartment's object from another
// thread running on the apartment's own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/com/apartment.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/thread_marshal.h"
#include "platform/com/message_filter.h"

namespace {

// An apartment belongs to a thread, so the modes are tried on a thread of their own and the test
// runner's thread stays uninitialised.
TEST(ApartmentTest, InitialisationModes) {
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        // Repeating the same mode succeeds with S_FALSE and still counts as an initialisation;
        // asking for the other mode fails and does not count.
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        EXPECT_EQ(vodid::com::apartment_kind(vodid::com::current_apartment()),
                  vodid::com::ApartmentKind::SingleThreaded);
        // Two calls balance the two successful initialisations. Only after the second has the
        // thread left its apartment, and it may then enter one of the other kind.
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
        // Plain field without a lock: the tests read it after Invoke has returned to them, and the
        // cross-thread call orders the write before that read.
        calledOn = std::this_thread::get_id();
        // The result is optional; CCaller calls back with a null pointer here.
        if (r) {
            VariantInit(r);
            r->vt = VT_I4;
            // Doubling the id shows that both the argument and the result made the trip: 21 goes
            // in and 42 comes back.
            r->lVal = id * 2;
        }
        return S_OK;
    }
    std::thread::id calledOn;
};

// The owner creates the object, marshals it into a stream and then serves calls. The client takes
// a proxy out of the stream, calls through it and finally tells the owner to stop.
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
        // CreateInstance returns an object with a reference count of zero, so the test takes its
        // own reference before handing the object to anything that could add and release one.
        probe->AddRef();
        IStream* s = nullptr;
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, probe->GetUnknown(), &s), S_OK);
        // Stored last. The client waits for this pointer, so once it sees it, the earlier writes
        // to staId, sta and probe are visible to it too.
        stream = s;
        vodid::com::wait_in_apartment([&] { return done.load(); }); // serves calls until the client is done
        // The object is released on its own thread, and before that thread leaves the apartment.
        probe->Release();
        CoUninitialize();
    });

    std::thread client([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        while (!stream)
            std::this_thread::yield();
        CComPtr<IDispatch> d;
        // Also releases the stream, so the stream can be unmarshalled only once and must not be
        // touched afterwards.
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
        // The proxy's references go while the owner is still serving its apartment; once done is
        // set, the owner may stop at any moment.
        d.Release();
        unk.Release();
        // The flag is set before the wake. The other way round, the owner could wake, still see
        // false and go back to sleep with no further wake to come.
        done = true;
        vodid::com::wake_apartment(sta);
        CoUninitialize();
    });
    // Both threads use this function's locals by reference, so both must have ended before it
    // returns.
    client.join();
    owner.join();
}

// The pointer outlives the thread's stay in the apartment, so a caller can still hold one to an
// apartment nobody serves. Such a call must fail at once instead of waiting.
TEST(ApartmentTest, CallsIntoALeftApartmentFailDisconnected) {
    vodid::com::ApartmentPtr sta;
    std::thread([&] {
        CoInitialize(nullptr);
        sta = vodid::com::current_apartment();
        CoUninitialize();
    }).join();
    // The lambda itself would return S_OK, so this code can only come from the refused call.
    EXPECT_EQ(vodid::com::call_in_apartment(sta, [] { return S_OK; }), RPC_E_DISCONNECTED);
}

// Work that must not be lost (a release of an object a peer held) runs on the apartment's own thread when
// the apartment is left before its loop ran it; posted after that, it is refused and the caller runs it.
TEST(ApartmentTest, WorkPostedForLeaveRunsOnTheLeavingThread) {
    std::promise<vodid::com::ApartmentPtr> made;
    std::promise<void> posted;
    std::atomic<std::thread::id> ranOn{};
    std::thread owner([&] {
        CoInitialize(nullptr);
        made.set_value(vodid::com::current_apartment());
        // Blocks on a plain future, which serves no apartment work. The posted lambda therefore
        // can only run inside CoUninitialize.
        posted.get_future().wait(); // never runs its loop
        CoUninitialize();
    });
    vodid::com::ApartmentPtr sta = made.get_future().get();
    // True means that the apartment has taken the work and will run it, even if only on leaving.
    EXPECT_TRUE(vodid::com::post_to_apartment_or_on_leave(sta, [&] { ranOn = std::this_thread::get_id(); }));
    // Taken before join, because a joined std::thread reports an empty id.
    const std::thread::id ownerId = owner.get_id();
    // Lets the owner leave only now, when the work is surely queued.
    posted.set_value();
    owner.join();
    EXPECT_EQ(ranOn.load(), ownerId);
    EXPECT_FALSE(vodid::com::post_to_apartment_or_on_leave(sta, [] {}));
}

// Marshals and unmarshals on one thread. No thread boundary is crossed, so the result must be the
// raw pointer and not a proxy.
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
    // Two references are dropped here: the one that unmarshalling returned and the test's own.
    // Both go before the apartment is left.
    d->Release();
    probe->Release();
    CoUninitialize();
}

} // namespace

namespace {

TEST(ApartmentTest, WaitingCallerServesCallsBackIntoItsApartment) {
    vodid::com::ApartmentPtr b;
    std::atomic<bool> ready{false};
    std::thread tb([&] {
        CoInitialize(nullptr);
        b = vodid::com::current_apartment();
        // Set after b is assigned, so the other thread never reads an empty pointer.
        ready = true;
        vodid::com::run_apartment_loop();
        CoUninitialize();
    });
    while (!ready)
        std::this_thread::yield();

    std::thread ta([&] {
        CoInitialize(nullptr);
        vodid::com::ApartmentPtr a = vodid::com::current_apartment();
        std::thread::id self = std::this_thread::get_id();
        std::thread::id inner, outer;
        // A calls into B, and B calls back into A while A waits for its call.
        HRESULT hr = vodid::com::call_in_apartment(b, [&] {
            // Runs on B's thread, which then blocks in its call to A. A is itself blocked waiting
            // for B, so this finishes only because a waiting apartment goes on serving incoming
            // calls; otherwise both would wait for ever.
            outer = std::this_thread::get_id();
            return vodid::com::call_in_apartment(a, [&] {
                inner = std::this_thread::get_id();
                // S_FALSE differs from the usual S_OK, so getting it at the end shows that the
                // result passed through both calls unchanged.
                return S_FALSE;
            });
        });
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(inner, self);
        EXPECT_NE(outer, self);
        // B stays in its loop until told to quit, so this must come before tb is joined.
        vodid::com::quit_apartment_loop(b);
        CoUninitialize();
    });
    ta.join();
    tb.join();
}

// The apartment's thread sleeps on its own condition variable and not in the built-in wait, so
// queued calls reach it only if the installed hook wakes it.
TEST(ApartmentTest, InstalledLoopHooksServeTheApartment) {
    std::mutex m;
    std::condition_variable cv;
    // Both flags are guarded by m, as the condition variable needs.
    bool woken = false, stop = false;
    std::atomic<int> wakes{0};
    vodid::com::ApartmentPtr sta;
    std::thread::id staId;
    std::atomic<bool> ready{false};
    std::thread owner([&] {
        CoInitialize(nullptr);
        sta = vodid::com::current_apartment();
        staId = std::this_thread::get_id();
        vodid::com::set_apartment_loop_hooks({[&] {
                                                  ++wakes;
                                                  std::lock_guard g(m);
                                                  // Set under the mutex, so a wake that arrives just
                                                  // before the owner starts to wait is remembered and
                                                  // not lost.
                                                  woken = true;
                                                  cv.notify_all();
                                              },
                                              {}});
        // Announced after the hooks are installed, so a call made by the test finds them in place.
        ready = true;
        // A stand-in for a user-interface event loop: runs the queued calls when woken.
        std::unique_lock g(m);
        while (!stop) {
            cv.wait(g, [&] { return woken || stop; });
            // Cleared before the tasks run. A call queued during the run sets it again and causes
            // another round; clearing it afterwards could wipe out that wake.
            woken = false;
            // The mutex is not recursive and the wake hook takes it, so it must be free while
            // tasks run; a task that led to a wake on this thread would otherwise block itself.
            g.unlock();
            vodid::com::run_apartment_tasks();
            g.lock();
        }
        g.unlock();
        CoUninitialize();
    });
    while (!ready)
        std::this_thread::yield();
    std::thread::id ranOn;
    EXPECT_EQ(vodid::com::call_in_apartment(sta,
                                            [&] {
                                                ranOn = std::this_thread::get_id();
                                                return S_OK;
                                            }),
              S_OK);
    EXPECT_EQ(ranOn, staId);
    // A lower bound only: the test needs at least one wake and does not fix how many a call
    // causes.
    EXPECT_GE(wakes.load(), 1);
    {
        std::lock_guard g(m);
        // Changed under the mutex for the same reason as woken; the notify after it then finds the
        // owner either waiting or about to see the flag.
        stop = true;
    }
    cv.notify_all();
    owner.join();
}

} // namespace

namespace {

TEST(MessageFilterTest, FrameworkFilterRetriesAtOnceAndCancelsRejectedCalls) {
    std::thread([] {
        CoInitialize(nullptr);
        // With no filter installed, a rejected call is given up: -1 as a DWORD is the answer that
        // means cancel.
        EXPECT_EQ(vodid::com::retry_decision(0, SERVERCALL_REJECTED), static_cast<DWORD>(-1));
        {
            COleMessageFilter filter;
            // Both dialogs are switched off, so the decisions come from the reply settings and no
            // window is needed.
            filter.EnableBusyDialog(FALSE);
            filter.EnableNotRespondingDialog(FALSE);
            filter.SetRetryReply(0xFFFFFFFF);
            ASSERT_TRUE(filter.Register());
            IMessageFilter* current = vodid::com::current_message_filter();
            EXPECT_EQ(current, static_cast<IMessageFilter*>(&filter));
            // current_message_filter returned a counted reference, which the test has to give
            // back.
            current->Release();
            // A reply of 0 means that the call is retried without delay, even with 999999 passed
            // in. The rejected case after it still cancels, so the setting affects only the
            // retry-later answer.
            EXPECT_EQ(vodid::com::retry_decision(999999, SERVERCALL_RETRYLATER), 0u); // at once, no limit
            EXPECT_EQ(vodid::com::retry_decision(0, SERVERCALL_REJECTED), static_cast<DWORD>(-1));
            // The filter lives on the stack, so it is taken out before the scope destroys it.
            filter.Revoke();
            EXPECT_EQ(vodid::com::current_message_filter(), nullptr);
        }
        CoUninitialize();
        // The multithreaded apartment has no message filter.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        COleMessageFilter mta;
        EXPECT_FALSE(mta.Register());
        CoUninitialize();
    }).join();
}

} // namespace

namespace {

// The caller must get an answer even if the apartment's thread simply ends; a queued call that
// nobody answered would block caller.join() for ever.
TEST(ApartmentTest, ThreadEndingWithoutUninitializeAnswersWaitingCallers) {
    vodid::com::ApartmentPtr sta;
    std::atomic<bool> ready{false}, go{false};
    std::thread owner([&] {
        CoInitialize(nullptr);
        sta = vodid::com::current_apartment();
        ready = true;
        while (!go)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // lets the caller queue its call
    });                                                             // no CoUninitialize: the thread just ends
    while (!ready)
        std::this_thread::yield();
    // Starts as S_OK, so the final check cannot pass unless the call has written its result.
    HRESULT hr = S_OK;
    std::thread caller([&] {
        // Set immediately before the call, so the owner's short sleep begins at about the time the
        // call is queued. The owner does no apartment work in that time, so the lambda is not run.
        go = true;
        hr = vodid::com::call_in_apartment(sta, [] { return S_OK; });
    });
    caller.join();
    owner.join();
    EXPECT_EQ(hr, RPC_E_DISCONNECTED);
}

} // namespace

namespace {

// Names the event interface on both sides: the source offers a connection point for it and the
// sink answers to it.
constexpr IID DIID_ProbeEvents = {0x2E3F4A01, 0x6666, 0x4777, {0x87, 0x77, 0, 0, 0, 0, 0, 0x01}};

// The container finds the point through the connection map, and the point's implementation keeps
// the list of advised sinks that FireDispatch goes through.
class CProbeSource : public CComObjectRootEx<CComMultiThreadModel>,
                     public IConnectionPointContainerImpl<CProbeSource>,
                     public IConnectionPointImpl<CProbeSource, &DIID_ProbeEvents> {
public:
    BEGIN_COM_MAP(CProbeSource)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CProbeSource)
    CONNECTION_POINT_ENTRY(DIID_ProbeEvents)
    END_CONNECTION_POINT_MAP()
};

// An event sink of a single-threaded apartment; records the thread of each event.
class CProbeSink : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
public:
    // The second entry answers the event id with the IDispatch pointer. Advise asks the sink for
    // exactly that id, so without the entry the connection would be refused.
    BEGIN_COM_MAP(CProbeSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID_ProbeEvents, IDispatch)
    END_COM_MAP()
    HRESULT GetTypeInfoCount(UINT* p) override {
        *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        // Written before the counter, and read by the test only after the firing call has
        // returned.
        calledOn = std::this_thread::get_id();
        ++events;
        return S_OK;
    }
    std::thread::id calledOn;
    std::atomic<int> events{0};
};

// Source and sink live in two different single-threaded apartments. The connection is made through
// proxies, and the event has to cross back to the sink's thread while that thread is itself
// waiting.
TEST(ApartmentTest, ConnectionPointsAcrossApartmentsDeliverEventsOnTheSinksThread) {
    std::atomic<IStream*> stream{nullptr};
    std::atomic<bool> done{false};
    vodid::com::ApartmentPtr sourceApt;
    CComObject<CProbeSource>* src = nullptr;

    std::thread owner([&] { // the source's single-threaded apartment
        CoInitialize(nullptr);
        sourceApt = vodid::com::current_apartment();
        ASSERT_EQ(CComObject<CProbeSource>::CreateInstance(&src), S_OK);
        src->AddRef();
        IStream* s = nullptr;
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IConnectionPointContainer, src->GetUnknown(), &s),
                  S_OK);
        stream = s;
        vodid::com::wait_in_apartment([&] { return done.load(); });
        src->Release();
        CoUninitialize();
    });

    std::thread client([&] { // another single-threaded apartment with its own sink
        CoInitialize(nullptr);
        while (!stream)
            std::this_thread::yield();
        CComPtr<IConnectionPointContainer> cpc;
        ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IConnectionPointContainer,
                                                 reinterpret_cast<void**>(&cpc)),
                  S_OK);
        CComPtr<IConnectionPoint> cp;
        ASSERT_EQ(cpc->FindConnectionPoint(DIID_ProbeEvents, &cp), S_OK);
        IID iid{};
        ASSERT_EQ(cp->GetConnectionInterface(&iid), S_OK);
        EXPECT_TRUE(IsEqualIID(iid, DIID_ProbeEvents));

        CComObject<CProbeSink>* sink = nullptr;
        ASSERT_EQ(CComObject<CProbeSink>::CreateInstance(&sink), S_OK);
        sink->AddRef();
        DWORD cookie = 0;
        // The sink goes through the connection point's proxy, so the source gets something it can
        // call from its own thread.
        ASSERT_EQ(cp->Advise(sink->GetUnknown(), &cookie), S_OK);

        // The source fires on its own thread; the event runs here, on the sink's thread.
        HRESULT fired =
            vodid::com::call_in_apartment(sourceApt, [&] { return src->FireDispatch(1, nullptr); });
        // The chain is: this thread waits, the source's thread fires, and the event runs here
        // inside that wait. Only then does FireDispatch return and the wait end.
        EXPECT_EQ(fired, S_OK);
        EXPECT_EQ(sink->events.load(), 1);
        EXPECT_EQ(sink->calledOn, std::this_thread::get_id());

        // The cookie is good for one Unadvise; the second call shows that the connection is really
        // gone.
        EXPECT_EQ(cp->Unadvise(cookie), S_OK);
        EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION);
        // The proxies are released while the source's apartment still serves calls, so before done
        // is set.
        cp.Release();
        cpc.Release();
        done = true;
        vodid::com::wake_apartment(sourceApt);
        sink->Release();
        CoUninitialize();
    });
    client.join();
    owner.join();
}

} // namespace

namespace {

// Calls back the object it is given.
class CCaller : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(CCaller)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    HRESULT GetTypeInfoCount(UINT* p) override {
        *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT*, EXCEPINFO*, UINT*) override {
        // Accepts exactly one argument holding an object. The null check comes first because the
        // other tests read through dp.
        if (!dp || dp->cArgs != 1 || dp->rgvarg[0].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        // Returns the callback's own result, so a failed call back also fails the outer Invoke.
        return dp->rgvarg[0].pdispVal->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr,
                                              nullptr);
    }
};

// The caller passes its own object to another apartment and waits. The callee calls it back, and
// that call must arrive on the caller's thread although the object was given only as an argument.
TEST(ApartmentTest, InterfaceArgumentsAreCalledBackOnTheirOwnThread) {
    std::atomic<IStream*> stream{nullptr};
    std::atomic<bool> done{false};
    vodid::com::ApartmentPtr calleeApt;
    std::thread callee([&] {
        CoInitialize(nullptr);
        calleeApt = vodid::com::current_apartment();
        CComObject<CCaller>* c = nullptr;
        ASSERT_EQ(CComObject<CCaller>::CreateInstance(&c), S_OK);
        c->AddRef();
        IStream* s = nullptr;
        ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, c->GetUnknown(), &s), S_OK);
        stream = s;
        vodid::com::wait_in_apartment([&] { return done.load(); });
        c->Release();
        CoUninitialize();
    });
    std::thread caller([&] {
        CoInitialize(nullptr);
        while (!stream)
            std::this_thread::yield();
        CComPtr<IDispatch> d;
        ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, reinterpret_cast<void**>(&d)), S_OK);
        CComObject<CThreadProbe>* probe = nullptr;
        ASSERT_EQ(CComObject<CThreadProbe>::CreateInstance(&probe), S_OK);
        probe->AddRef();
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_DISPATCH;
        // Borrowed without AddRef. That is why arg is never cleared: VariantClear would release a
        // reference that it does not own.
        arg.pdispVal = probe;
        DISPPARAMS dp{&arg, nullptr, 1, 0};
        ASSERT_EQ(d->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(probe->calledOn, std::this_thread::get_id()); // the callback came home
        d.Release();
        // Dropped after the proxy d and on the thread that created the object.
        probe->Release();
        done = true;
        vodid::com::wake_apartment(calleeApt);
        CoUninitialize();
    });
    caller.join();
    callee.join();
}

// A pipe watched by an STA: each byte written is read by the apartment's thread in its wait and brings
// one piece of work; the log records begin, end and work in the order they happen.
class PipeSource final : public vodid::com::ApartmentSource {
public:
    // The read end must not block: a read from an empty pipe has to return at once, or the
    // apartment's thread would hang in end_watch.
    PipeSource() { EXPECT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
    ~PipeSource() override {
        close(fds_[0]);
        close(fds_[1]);
    }
    void poke() {
        const char b = 1;
        EXPECT_EQ(write(fds_[1], &b, 1), 1);
    }
    // Returns the descriptor that the wait should watch. Each call must be matched by one
    // end_watch, which the tests check by counting letters.
    int begin_watch() override {
        std::lock_guard g(m);
        log.push_back('b');
        return fds_[0];
    }
    std::function<void()> end_watch(bool readable) override {
        char b;
        // Takes at most one byte for each watch. If two were written, the pipe stays readable and
        // the next watch brings the second piece of work.
        const bool got = readable && read(fds_[0], &b, 1) == 1;
        std::lock_guard g(m);
        log.push_back('e');
        // An empty function tells the wait that this watch brought no work.
        if (!got) return {};
        // Runs later, when the lock taken in end_watch is gone, so it takes the lock itself. It
        // keeps a bare this pointer, so the source must outlive the work.
        return [this] {
            std::lock_guard g(m);
            log.push_back('w');
            workOn.push_back(std::this_thread::get_id());
        };
    }
    bool ended() const override { return over.load(); }

    std::mutex m;
    std::string log;
    std::vector<std::thread::id> workOn;
    // Atomic because the test's thread sets it while the apartment's thread asks ended().
    std::atomic<bool> over{false};

private:
    int fds_[2] = {-1, -1};
};

// The built-in wait of an STA reads its sources itself: work they bring runs on the apartment's thread
// after the watch ended, calls queued meanwhile wake it, and a source that ended is no longer watched.
TEST(ApartmentTest, TheWaitReadsItsSourcesAndRunsTheirWorkAfterTheWatch) {
    auto src = std::make_shared<PipeSource>();
    std::promise<vodid::com::ApartmentPtr> aptReady;
    std::thread::id staThread;
    std::thread sta([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        staThread = std::this_thread::get_id();
        vodid::com::watch_in_apartment(vodid::com::current_apartment(), src);
        vodid::com::watch_in_apartment(vodid::com::current_apartment(), src); // once only
        // Given out last, so staThread is set and the source is being watched before the test goes
        // on.
        aptReady.set_value(vodid::com::current_apartment());
        vodid::com::run_apartment_loop();
        CoUninitialize();
    });
    vodid::com::ApartmentPtr apt = aptReady.get_future().get();
    // Polls once per millisecond, 10000 times at most, so lost work fails the test after ten
    // seconds or a little more and does not hang it.
    auto workDone = [&](size_t n) {
        for (int i = 0; i < 10000; ++i) {
            {
                std::lock_guard g(src->m);
                if (src->workOn.size() >= n) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    src->poke();
    ASSERT_TRUE(workDone(1));
    // A call queued while the thread sleeps on its sources runs there.
    std::thread::id ranOn;
    EXPECT_EQ(vodid::com::call_in_apartment(apt,
                                            [&] {
                                                ranOn = std::this_thread::get_id();
                                                return S_OK;
                                            }),
              S_OK);
    EXPECT_EQ(ranOn, staThread);
    // A second byte after an ordinary call shows that the source is watched again once the wait
    // has been interrupted.
    src->poke();
    ASSERT_TRUE(workDone(2));
    size_t atEnd;
    {
        std::lock_guard g(src->m);
        atEnd = src->log.size();
    }
    src->over = true;
    vodid::com::call_in_apartment(apt, [] { return S_OK; }); // the wait looks at its sources again
    vodid::com::call_in_apartment(apt, [] { return S_OK; });
    vodid::com::quit_apartment_loop(apt);
    sta.join();

    std::lock_guard g(src->m);
    // Two bytes were written, so there must be exactly two pieces of work, both on the apartment's
    // thread.
    EXPECT_EQ(src->workOn, (std::vector<std::thread::id>{staThread, staThread}));
    // Every watch ended before its work ran, and no watch is left open.
    size_t begins = 0, ends = 0;
    // Replays the log with running totals. For "bew" the totals at w are 1 and 1, which passes;
    // "bwe" would give 1 and 0, meaning that work ran while the watch was still open.
    for (size_t i = 0; i < src->log.size(); ++i) {
        const char c = src->log[i];
        begins += c == 'b';
        ends += c == 'e';
        if (c == 'w') {
            EXPECT_EQ(begins, ends) << src->log;
        }
    }
    EXPECT_EQ(begins, ends) << src->log;
    EXPECT_EQ(src->log.find('b', atEnd), std::string::npos) << src->log; // an ended source is left alone
}

// A watch the caller began before its wait ends before anything queued for the apartment runs.
TEST(ApartmentTest, AWatchBegunBeforeTheWaitEndsBeforeQueuedCallsRun) {
    std::thread([] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        PipeSource src;
        vodid::com::ApartmentPtr apt = vodid::com::current_apartment();
        bool ran = false;
        // Queued before the wait starts, so it is already pending when the watch is begun.
        // Everything here is on one thread, so ran needs no lock.
        vodid::com::post_to_apartment(apt, [&] {
            std::lock_guard g(src.m);
            src.log.push_back('t');
            ran = true;
        });
        src.begin_watch();
        // The last argument hands over the watch begun above, and the wait takes on the duty of
        // ending it. The call returns true once the predicate holds.
        EXPECT_TRUE(vodid::com::wait_in_apartment([&] { return ran; }, INFINITE, &src));
        // Nothing was written to the pipe, so no w appears. If the queued call had run before the
        // watch ended, the log would read "bte".
        EXPECT_EQ(src.log, "bet"); // begun by the caller, ended unread, then the call
        CoUninitialize();
    }).join();
}

} // namespace
