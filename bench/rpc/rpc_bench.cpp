// Calls between processes: a method round trip without arguments, with a 1,000-element SAFEARRAY of
// VARIANT (there only, and there and back), events per second from the server to one sink in this
// process, and for comparison a bare round trip of a small message over a Unix-domain socket pair to
// another process. The figure to watch is ratio_to_bare: an empty call's time over the bare round trip.
// Under a flood: the median of an empty call while another client sends requests to the same server
// and never reads a reply (reconnecting whenever the server closes it), over the quiet median.
// The MultiThreaded benchmarks call from this process's multithreaded apartment into a second server
// that serves from its multithreaded apartment (its own server name), where neither end has a
// single-threaded apartment's thread to hand the call to.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/connection_point.h"
#include "platform/com/safearray.h"
#include "platform/rpc/tests/helpers/raw_peer.h"
#include "platform/rpc/tests/helpers/test_types.h"
#include "platform/rpc/transport.h"

namespace {

// One server for the whole run, called from the main thread's single-threaded apartment.
class Peer {
public:
    static Peer& get() {
        static Peer p;
        return p;
    }
    IDispatch* obj = nullptr;

private:
    Peer() {
        char tmpl[] = "/tmp/vodid-rpc-bench-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("VODID_REGISTRY", (root_ + "/registry").c_str(), 1);
        setenv("VODID_RUNTIME", (root_ + "/run").c_str(), 1);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        register_rpc_test_types();
        register_rpc_test_class(RPC_TEST_SERVER, nullptr);
        CLSID clsid{};
        CLSIDFromProgID(kRpcTestProgId, &clsid);
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&obj)))) {
            std::fprintf(stderr, "cannot start the test server\n");
            std::exit(1);
        }
    }
    ~Peer() {
        if (obj) obj->Release();
        std::filesystem::remove_all(root_);
    }
    std::string root_;
};

// A second server, started with -mta under a server name of its own, reached from the multithreaded
// apartment (created on the first caller's thread, used from any thread of that apartment).
class MtaPeer {
public:
    static MtaPeer& get() {
        static MtaPeer p;
        return p;
    }
    IDispatch* obj = nullptr;

private:
    MtaPeer() {
        Peer::get(); // the folders and the single-threaded server first
        register_rpc_test_class(std::string("\"") + RPC_TEST_SERVER + "\" -mta", nullptr);
        std::u16string name = u"mta";
        COSERVERINFO si{0, name.data(), nullptr, 0};
        MULTI_QI qi{&IID_IDispatch, nullptr, S_OK};
        HRESULT hr = CoCreateInstanceEx(CLSID_RpcTest, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                        &si, 1, &qi);
        register_rpc_test_class(RPC_TEST_SERVER, nullptr);
        if (FAILED(hr) || FAILED(qi.hr)) {
            std::fprintf(stderr, "cannot start the multithreaded test server\n");
            std::exit(1);
        }
        obj = static_cast<IDispatch*>(static_cast<void*>(qi.pItf));
    }
    ~MtaPeer() {
        if (obj) obj->Release();
    }
};

// Runs body on a thread of the multithreaded apartment.
void in_mta(const std::function<void()>& body) {
    std::thread t([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        body();
        CoUninitialize();
    });
    t.join();
}

HRESULT call(IDispatch* d, DISPID id, VARIANT* args, UINT n, VARIANT* result) {
    DISPPARAMS dp{args, nullptr, n, 0};
    return d->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &dp, result, nullptr, nullptr);
}

// Mean time of a bare round trip (8 bytes each way) to an echoing child process, in nanoseconds.
double bare_round_trip_ns(int rounds) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    pid_t child = fork();
    if (child == 0) {
        close(sv[0]);
        char buf[8];
        for (;;) {
            ssize_t n = read(sv[1], buf, sizeof buf);
            if (n <= 0) _exit(0);
            if (write(sv[1], buf, static_cast<size_t>(n)) != n) _exit(0);
        }
    }
    close(sv[1]);
    char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        if (write(sv[0], buf, sizeof buf) != sizeof buf) break;
        size_t got = 0;
        while (got < sizeof buf) {
            ssize_t n = read(sv[0], buf + got, sizeof buf - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    close(sv[0]);
    waitpid(child, nullptr, 0);
    return std::chrono::duration<double, std::nano>(end - start).count() / rounds;
}

void BM_BareSocketPairRoundTrip(benchmark::State& state) {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    pid_t child = fork();
    if (child == 0) {
        close(sv[0]);
        char buf[8];
        for (;;) {
            ssize_t n = read(sv[1], buf, sizeof buf);
            if (n <= 0) _exit(0);
            if (write(sv[1], buf, static_cast<size_t>(n)) != n) _exit(0);
        }
    }
    close(sv[1]);
    char buf[8] = {};
    for (auto _ : state) {
        if (write(sv[0], buf, sizeof buf) != sizeof buf) state.SkipWithError("write");
        size_t got = 0;
        while (got < sizeof buf) {
            ssize_t n = read(sv[0], buf + got, sizeof buf - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    close(sv[0]);
    waitpid(child, nullptr, 0);
}
BENCHMARK(BM_BareSocketPairRoundTrip)->UseRealTime();

void BM_CallRoundTripEmpty(benchmark::State& state) {
    IDispatch* obj = Peer::get().obj;
    const double bare = bare_round_trip_ns(20000);
    const auto start = std::chrono::steady_clock::now();
    int64_t calls = 0;
    for (auto _ : state) {
        if (FAILED(call(obj, 9, nullptr, 0, nullptr))) state.SkipWithError("call failed");
        ++calls;
    }
    const double per =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(calls ? calls : 1);
    state.counters["bare_ns"] = bare;
    state.counters["ratio_to_bare"] = bare > 0 ? per / bare : 0;
}
BENCHMARK(BM_CallRoundTripEmpty)->UseRealTime();

void BM_CallRoundTripEmptyMultiThreaded(benchmark::State& state) {
    in_mta([&] {
        IDispatch* obj = MtaPeer::get().obj;
        const double bare = bare_round_trip_ns(20000);
        const auto start = std::chrono::steady_clock::now();
        int64_t calls = 0;
        for (auto _ : state) {
            if (FAILED(call(obj, 9, nullptr, 0, nullptr))) state.SkipWithError("call failed");
            ++calls;
        }
        const double per =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
            static_cast<double>(calls ? calls : 1);
        state.counters["bare_ns"] = bare;
        state.counters["ratio_to_bare"] = bare > 0 ? per / bare : 0;
    });
}
BENCHMARK(BM_CallRoundTripEmptyMultiThreaded)->UseRealTime();

SAFEARRAY* make_samples(ULONG n) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, n);
    VARIANT* cells = nullptr;
    SafeArrayAccessData(psa, reinterpret_cast<void**>(&cells));
    for (ULONG i = 0; i < n; ++i) {
        cells[i].vt = VT_R8;
        cells[i].dblVal = i * 0.5;
    }
    SafeArrayUnaccessData(psa);
    return psa;
}

// Calls method `dispid` of the server with an array of 1,000 VARIANTs; ratio_to_bare: a call's time
// over the bare round trip.
void callWith1000Variants(benchmark::State& state, DISPID dispid, IDispatch* obj) {
    VARIANT arg;
    arg.vt = VT_ARRAY | VT_VARIANT;
    arg.parray = make_samples(1000);
    const double bare = bare_round_trip_ns(20000);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        VARIANT r;
        VariantInit(&r);
        if (FAILED(call(obj, dispid, &arg, 1, &r))) state.SkipWithError("call failed");
        VariantClear(&r);
    }
    const double per =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations() ? state.iterations() : 1);
    VariantClear(&arg);
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["bare_ns"] = bare;
    state.counters["ratio_to_bare"] = bare > 0 ? per / bare : 0;
}

// The array goes to the server, a short text comes back.
void BM_CallWithSafeArrayOf1000Variants(benchmark::State& state) {
    callWith1000Variants(state, 2, Peer::get().obj);
}
BENCHMARK(BM_CallWithSafeArrayOf1000Variants)->UseRealTime();

// The array goes there and comes back.
void BM_EchoSafeArrayOf1000Variants(benchmark::State& state) {
    callWith1000Variants(state, 1, Peer::get().obj);
}
BENCHMARK(BM_EchoSafeArrayOf1000Variants)->UseRealTime();

void BM_EchoSafeArrayOf1000VariantsMultiThreaded(benchmark::State& state) {
    in_mta([&] { callWith1000Variants(state, 1, MtaPeer::get().obj); });
}
BENCHMARK(BM_EchoSafeArrayOf1000VariantsMultiThreaded)->UseRealTime();

// A sink in this process's STA; the server fires 1,000 events per call.
class CountingSink final : public IDispatch {
public:
    long events = 0;
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID_IRpcTestEvents)) {
            AddRef();
            *ppv = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; } // lives on the benchmark's stack
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        if (id == DISPID_Tick) ++events;
        return S_OK;
    }
};

void BM_EventsToOneSink(benchmark::State& state) {
    IDispatch* obj = Peer::get().obj;
    CountingSink sink;
    IConnectionPointContainer* cpc = nullptr;
    IConnectionPoint* cp = nullptr;
    DWORD cookie = 0;
    if (FAILED(obj->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc))) ||
        FAILED(cpc->FindConnectionPoint(DIID_IRpcTestEvents, &cp)) || FAILED(cp->Advise(&sink, &cookie))) {
        state.SkipWithError("advise failed");
        return;
    }
    VARIANT args[2];
    args[0].vt = VT_R8; // data
    args[0].dblVal = 1.5;
    args[1].vt = VT_I4; // count
    args[1].lVal = 1000;
    for (auto _ : state) {
        if (FAILED(call(obj, 5, args, 2, nullptr))) state.SkipWithError("call failed");
    }
    state.SetItemsProcessed(sink.events);
    cp->Unadvise(cookie);
    cp->Release();
    cpc->Release();
}
BENCHMARK(BM_EventsToOneSink)->Unit(benchmark::kMillisecond)->UseRealTime();

// Median time of `calls` empty calls, in nanoseconds.
double median_call_ns(IDispatch* obj, int calls, bool& ok) {
    std::vector<double> t(static_cast<size_t>(calls));
    for (double& d : t) {
        const auto start = std::chrono::steady_clock::now();
        ok = ok && SUCCEEDED(call(obj, 9, nullptr, 0, nullptr));
        d = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    std::nth_element(t.begin(), t.begin() + calls / 2, t.end());
    return t[static_cast<size_t>(calls / 2)];
}

void BM_CallUnderAFloodingPeer(benchmark::State& state) {
    IDispatch* obj = Peer::get().obj;
    std::string path;
    vodid::rpc::class_socket_path(CLSID_RpcTest, false, path);
    constexpr int kCalls = 2000;
    bool ok = true;
    const double quiet = median_call_ns(obj, kCalls, ok);
    std::atomic<bool> stop{false};
    std::atomic<int> floods{0};
    std::thread flooder([&] {
        const std::vector<uint8_t> burst = query_burst(1000);
        while (!stop.load()) {
            const int fd = open_raw(path, true);
            if (fd < 0) break;
            ++floods;
            timeval tv{0, 200000}; // looks at `stop` now and then while the server holds the flood
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            size_t at = 0;
            while (!stop.load()) {
                const ssize_t w = send(fd, burst.data() + at, burst.size() - at, MSG_NOSIGNAL);
                if (w > 0) {
                    at = (at + static_cast<size_t>(w)) % burst.size();
                } else if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    break; // closed by the server
                }
            }
            close(fd);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the flood under way
    double flooded = 0;
    for (auto _ : state)
        flooded = median_call_ns(obj, kCalls, ok);
    stop = true;
    flooder.join();
    if (!ok) state.SkipWithError("call failed");
    state.counters["quiet_median_us"] = quiet / 1000;
    state.counters["flood_median_us"] = flooded / 1000;
    state.counters["ratio"] = quiet > 0 ? flooded / quiet : 0;
    state.counters["flood_connections"] = floods.load();
}
BENCHMARK(BM_CallUnderAFloodingPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
