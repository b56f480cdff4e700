// An in-process stand-in for a data-source server's trend item, for the pen's tests: it answers
// IVodidItem, IVodidDataReduction (unless told not to) and IConnectionPointContainer with a point per
// event interface, records every call, answers scripted results and fires events to the advised sinks.
// It lives as long as the test owns it (its count reaching 0 is recorded, not a deletion), so a test
// can look at it after every reference went. Sample sets build the arrays of one delivery.
#pragma once

#include "engine/core/date_time.h"
#include "engine/core/duration.h"
#include "platform/com/com_variant.h"
#include "platform/com/connection_point.h"
#include "platform/com/safearray.h"
#include "platform/com/thread_marshal.h"
#include "server/contract/dastrell_contract.h"
#include "trend/trend_server.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Sets the link's state directly: a connected server without a cluster manager behind it.
struct TrendServerTestAccess {
    static void connect(CTRENDServer& link, const char16_t* guid, LONG failType = CTRENDServer::FailNone) {
        link.m_connected = true;
        link.m_serverGUID = guid;
        link.m_failType = failType;
    }
    // Clears only the flag; the GUID and fail type set by connect stay as they were.
    static void disconnect(CTRENDServer& link) { link.m_connected = false; }
    static void setLastResult(CTRENDServer& link, HRESULT hr) { link.m_lastResult = hr; }
};

namespace trend_test {

inline constexpr char16_t kServerGuid[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
inline constexpr char16_t kOtherServerGuid[] = u"{00000000-1111-2222-3333-444444444444}";

// One sample of a delivery.
struct Sample {
    CComVariant value;
    // Integer ticks; SampleSet stores their bit pattern in a VT_R8 element.
    uint64_t fileTime;
    LONG quality;
    LONG sequence;
};

// toFileTime returns a double that carries the 64 bits of a tick count. Copying the bytes recovers
// the count, whereas a cast would convert the meaningless floating-point number.
inline uint64_t fileTimeOf(const CQCDateTime& t) {
    const double bits = t.toFileTime();
    uint64_t ticks = 0;
    std::memcpy(&ticks, &bits, sizeof ticks);
    return ticks;
}

// The four arrays of one delivery (newest first, as the server sends them); owns them.
class SampleSet {
public:
    SampleSet() = default;
    // An empty vector still creates four arrays, of zero elements, while the default constructor
    // leaves all four pointers null. The two cases look different to whoever receives them.
    explicit SampleSet(const std::vector<Sample>& samples) {
        const auto n = static_cast<ULONG>(samples.size());
        values = SafeArrayCreateVector(VT_VARIANT, 0, n);
        times = SafeArrayCreateVector(VT_R8, 0, n);
        qualities = SafeArrayCreateVector(VT_I4, 0, n);
        sequences = SafeArrayCreateVector(VT_I4, 0, n);
        for (LONG i = 0; i < static_cast<LONG>(n); ++i) {
            const Sample& s = samples[static_cast<size_t>(i)];
            // A shallow copy that still shares any string or object with the sample.
            // SafeArrayPutElement stores a copy of its own, so v must not be cleared here.
            VARIANT v = s.value;
            SafeArrayPutElement(values, &i, &v);
            double bits = 0;
            // The reverse of fileTimeOf: the tick bits are placed unchanged in a double, because
            // the array's element type is VT_R8.
            std::memcpy(&bits, &s.fileTime, sizeof bits);
            SafeArrayPutElement(times, &i, &bits);
            LONG q = s.quality, k = s.sequence;
            SafeArrayPutElement(qualities, &i, &q);
            SafeArrayPutElement(sequences, &i, &k);
        }
    }
    // The pointers are null after default construction or after being moved from, hence the test.
    ~SampleSet() {
        for (SAFEARRAY* a : {values, times, qualities, sequences})
            if (a) SafeArrayDestroy(a);
    }
    SampleSet(const SampleSet&) = delete;
    SampleSet& operator=(const SampleSet&) = delete;
    SampleSet(SampleSet&& o) noexcept
        : values(std::exchange(o.values, nullptr)), times(std::exchange(o.times, nullptr)),
          qualities(std::exchange(o.qualities, nullptr)), sequences(std::exchange(o.sequences, nullptr)) {}
    // Swapping hands the old arrays to the source object, whose destructor frees them.
    SampleSet& operator=(SampleSet&& o) noexcept {
        std::swap(values, o.values);
        std::swap(times, o.times);
        std::swap(qualities, o.qualities);
        std::swap(sequences, o.sequences);
        return *this;
    }

    // Replaces one array (taking it over).
    static void replace(SAFEARRAY*& slot, SAFEARRAY* with) {
        // slot refers to the member itself. The caller gives up ownership of the new array, which
        // must not be the one already in the slot, since that is destroyed first. Passing null
        // leaves the slot empty.
        if (slot) SafeArrayDestroy(slot);
        slot = with;
    }
    // New copies of the arrays, for an out parameter (null stays null).
    static SAFEARRAY* copy(SAFEARRAY* a) {
        SAFEARRAY* out = nullptr;
        if (a) SafeArrayCopy(a, &out);
        return out;
    }
    // The packed form (values, times, sequences, qualities), a new array the caller destroys.
    SAFEARRAY* packed() const {
        // The receiver reads the parts by position, and here sequences come before qualities,
        // unlike the order of the members below.
        SAFEARRAY* p = SafeArrayCreateVector(VT_VARIANT, 0, 4);
        const std::pair<SAFEARRAY*, VARTYPE> parts[4] = {
            {values, VT_VARIANT}, {times, VT_R8}, {sequences, VT_I4}, {qualities, VT_I4}};
        for (LONG k = 0; k < 4; ++k) {
            VARIANT v;
            VariantInit(&v);
            v.vt = static_cast<VARTYPE>(VT_ARRAY | parts[k].second);
            v.parray = parts[k].first; // borrowed: SafeArrayPutElement copies it
            // The copy includes the inner array, so the set keeps its own arrays and v must not be
            // cleared.
            SafeArrayPutElement(p, &k, &v);
        }
        return p;
    }

    SAFEARRAY* values = nullptr;
    SAFEARRAY* times = nullptr;
    SAFEARRAY* qualities = nullptr;
    SAFEARRAY* sequences = nullptr;
};

// n samples one second apart ending at newest (values 1..n oldest first, keys firstKey..), newest
// first, quality 0.
inline std::vector<Sample> ramp(int n, const CQCDateTime& newest, LONG firstKey = 1) {
    std::vector<Sample> out;
    // With n = 3 and firstKey = 1 this yields value 3 at newest with key 3, value 2 one second
    // earlier with key 2, and value 1 two seconds earlier with key 1.
    for (int i = n - 1; i >= 0; --i)
        out.push_back({CComVariant(double(i + 1)),
                       fileTimeOf(newest - CQCDuration(int64_t(n - 1 - i), QCDurationSeconds)), 0,
                       firstKey + i});
    return out;
}

// The reduced set's trailer: rows read before reduction.
inline Sample trailer(LONG rowsRead) {
    // The row count travels in the sequence field; the quality marks the entry as a trailer, and
    // its value and time are left empty and zero.
    return {CComVariant(), 0, kTrailerQuality, rowsRead};
}

// Both connection points are members and share this object's reference count and lock_. The
// scripted results are plain fields without a lock, so a test sets them before another thread can
// make calls.
class FakeTrendItem final : public IVodidItem, public IVodidDataReduction, public IConnectionPointContainer {
public:
    // One outgoing interface: its sinks (as IDispatch) by cookie.
    class Point final : public IConnectionPoint {
    public:
        Point(FakeTrendItem& owner, const IID& iid) : owner_(owner), iid_(iid) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IConnectionPoint)) {
                *ppv = static_cast<IConnectionPoint*>(this);
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // A point has no lifetime of its own. Counting on the owner means that a point still held
        // by the pen also keeps the item from reporting its release.
        ULONG AddRef() override { return owner_.AddRef(); }
        ULONG Release() override { return owner_.Release(); }
        HRESULT GetConnectionInterface(IID* p) override {
            if (p) *p = iid_;
            return S_OK;
        }
        HRESULT GetConnectionPointContainer(IConnectionPointContainer** pp) override {
            *pp = &owner_;
            owner_.AddRef();
            return S_OK;
        }
        HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
            if (!sink || !cookie) return E_POINTER;
            owner_.record("Advise");
            // The scripted failure comes before the sink is queried, so a refused Advise takes no
            // reference.
            if (FAILED(owner_.adviseResult)) return owner_.adviseResult;
            // The sink has to answer the event interface's IID, and the pointer is then used as an
            // IDispatch, which event dispinterfaces are. The reference gained here is kept in
            // sinks_ until Unadvise or dropSinks.
            IDispatch* d = nullptr;
            if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&d))))
                return CONNECT_E_CANNOTCONNECT;
            // Taken only now because record() locks the same non-recursive mutex, and because the
            // sink's QueryInterface should not run under it.
            std::lock_guard g(owner_.lock_);
            *cookie = next_++;
            sinks_[*cookie] = d;
            return S_OK;
        }
        HRESULT Unadvise(DWORD cookie) override {
            owner_.record("Unadvise");
            owner_.unadviseThread = std::this_thread::get_id();
            // Runs while the sink is still registered and without the lock, so the callback can
            // fire an event in the middle of an Unadvise or read calls().
            if (owner_.onUnadvise) owner_.onUnadvise();
            IDispatch* d = nullptr;
            {
                std::lock_guard g(owner_.lock_);
                auto it = sinks_.find(cookie);
                // An unknown cookie, or one already used, is refused, though the call has been
                // recorded by then.
                if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
                d = it->second;
                sinks_.erase(it);
            }
            // Released outside the lock: this may be the sink's last reference, and its
            // destruction may call back into this object.
            d->Release();
            return S_OK;
        }
        HRESULT EnumConnections(IEnumConnections** pp) override {
            if (pp) *pp = nullptr;
            return E_NOTIMPL;
        }
        // Invokes every sink as the server fires: DISPATCH_METHOD, locale 0x0400, no named arguments.
        void fire(DISPID id, std::vector<VARIANT> args) {
            // Works on a snapshot with a reference for each sink. A sink may then unadvise itself
            // or others during Invoke without deadlock or a dangling pointer; one advised
            // meanwhile is not called this time.
            std::vector<IDispatch*> targets;
            {
                std::lock_guard g(owner_.lock_);
                for (auto& [c, d] : sinks_) {
                    d->AddRef();
                    targets.push_back(d);
                }
            }
            for (IDispatch* d : targets) {
                DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
                CComVariant result;
                // With several sinks the result of the last one remains, and with none the
                // previous value stays.
                owner_.lastFireResult =
                    d->Invoke(id, IID_NULL, 0x0400, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
                d->Release();
            }
        }
        size_t sinkCount() {
            std::lock_guard g(owner_.lock_);
            return sinks_.size();
        }
        // Lets go of every sink (breaking the pen's cycle at the end of a test).
        void dropSinks() {
            // Emptying the map under the lock and releasing afterwards keeps sink destructors out
            // of the lock. A second call finds nothing, and a later Unadvise with an old cookie
            // gets CONNECT_E_NOCONNECTION.
            std::map<DWORD, IDispatch*> gone;
            {
                std::lock_guard g(owner_.lock_);
                gone.swap(sinks_);
            }
            for (auto& [c, d] : gone)
                d->Release();
        }

    private:
        FakeTrendItem& owner_;
        IID iid_;
        std::map<DWORD, IDispatch*> sinks_;
        // Cookies start at 1, which leaves 0 free to mean "not connected".
        DWORD next_ = 1;
    };

    FakeTrendItem() = default;
    ~FakeTrendItem() {
        // Point has no destructor that releases its sinks, so it is done here, while the members a
        // sink may call back into still exist.
        oldPoint.dropSinks();
        newPoint.dropSinks();
    }
    FakeTrendItem(const FakeTrendItem&) = delete;
    FakeTrendItem& operator=(const FakeTrendItem&) = delete;

    // ---- what the test scripts
    bool hasNewEvents = true; // a point for _IVodidItemEventsEx
    bool hasReduction = true; // answers IVodidDataReduction
    bool agile = true;        // may be called from any thread directly
    HRESULT adviseResult = S_OK;
    HRESULT startResult = S_OK, stopResult = S_OK, setMinResult = S_OK, minMaxResult = S_OK,
            rangeResult = S_OK;
    CComVariant minimum = CComVariant(LONG(1)), maximum = CComVariant(LONG(5000));
    SampleSet range; // what the range calls answer (copies)
    std::function<void()> onUnadvise;

    // ---- what the pen did
    struct SetMinCall {
        CComVariant value;
        LONG isTime, getPrev;
    };
    struct RangeCall {
        std::string method;
        CComVariant min, max, deadband;
        LONG useTime, getPrev, getNext;
    };
    // Returns a copy made under the lock, so a test can look at the log while other threads still
    // add to it.
    std::vector<std::string> calls() {
        std::lock_guard g(lock_);
        return calls_;
    }
    int count(const std::string& name) {
        int n = 0;
        for (const std::string& c : calls())
            n += c == name;
        return n;
    }
    // Unlike the call log, these lists are filled without the lock; a test reads them once the
    // calls in question have finished.
    std::vector<SetMinCall> setMins;
    std::vector<RangeCall> ranges;
    std::vector<uint64_t> deadbands;
    std::vector<LONG> rates;
    // Starting from 0, the first reference that comes and goes already sets released, and a later
    // AddRef does not reset it.
    std::atomic<ULONG> refs{0};        // the test holds none of its own
    std::atomic<bool> released{false}; // the count reached 0
    std::thread::id unadviseThread, releaseThread;
    HRESULT lastFireResult = S_OK;

    // ---- firing, as the server does
    void fireNewDataEx(const SampleSet& s, const OLECHAR* guid, DATE serverTime) {
        // Dispatch arguments are stored last first: a[5], the values, is the event's first
        // parameter and a[0], the server time, its last.
        std::vector<VARIANT> a(6);
        for (VARIANT& v : a)
            VariantInit(&v);
        a[0].vt = VT_DATE;
        a[0].date = serverTime;
        a[1].vt = VT_BSTR;
        a[1].bstrVal = guid ? SysAllocString(guid) : nullptr;
        setArray(a[2], s.sequences, VT_I4);
        setArray(a[3], s.qualities, VT_I4);
        setArray(a[4], s.times, VT_R8);
        setArray(a[5], s.values, VT_VARIANT);
        newPoint.fire(DISPID_OnNewDataEx, a);
        // Only the string was allocated here. The arrays are borrowed from s, so clearing the
        // VARIANTs would destroy arrays the sample set still owns. A null string is fine for
        // SysFreeString.
        SysFreeString(a[1].bstrVal);
    }
    void fireNewData(SAFEARRAY* packed, const OLECHAR* guid) {
        // Without a guid the event carries the packed array alone; with one it has two arguments.
        // The array stays the caller's to destroy.
        std::vector<VARIANT> a(guid ? 2 : 1);
        for (VARIANT& v : a)
            VariantInit(&v);
        setArray(a[0], packed, VT_VARIANT);
        if (guid) {
            a[1].vt = VT_BSTR;
            a[1].bstrVal = SysAllocString(guid);
        }
        oldPoint.fire(DISPID_OnNewData, a);
        if (guid) SysFreeString(a[1].bstrVal);
    }
    // Lends the array without copying it, so the VARIANT must not be cleared.
    static void setArray(VARIANT& v, SAFEARRAY* a, VARTYPE element) {
        v.vt = static_cast<VARTYPE>(VT_ARRAY | element);
        v.parray = a;
    }

    Point oldPoint{*this, DIID__IVodidItemEvents};
    Point newPoint{*this, DIID__IVodidItemEventsEx};

    // ---- IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown is answered with the same pointer on every query, as COM's identity rule
        // demands. IDispatch shares it because IVodidItem derives from it.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IVodidItem) ||
            IsEqualIID(riid, IID_IDispatch))
            *ppv = static_cast<IVodidItem*>(this);
        else if (IsEqualIID(riid, IID_IVodidDataReduction) && hasReduction)
            *ppv = static_cast<IVodidDataReduction*>(this);
        else if (IsEqualIID(riid, IID_IConnectionPointContainer))
            *ppv = static_cast<IConnectionPointContainer*>(this);
        else if (IsEqualIID(riid, IID_IAgileObject) && agile)
            *ppv = static_cast<IVodidItem*>(this);
        // IAgileObject is a marker without methods of its own, so the IVodidItem pointer serves
        // for it as well. No reference is added on a refusal.
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
        const ULONG n = --refs;
        if (n == 0) {
            // Written before released becomes true, so a test that has seen the flag can read the
            // thread id.
            releaseThread = std::this_thread::get_id();
            released = true;
            // A waiter holds this mutex from testing the flag until it sleeps. Taking it before
            // notifying keeps the wake-up from falling into that gap and being lost.
            std::lock_guard g(releasedLock_);
            releasedChanged_.notify_all();
        }
        return n;
    }
    // Waits (at most the generous deadline) until every reference went.
    bool waitReleased(std::chrono::seconds deadline = std::chrono::seconds(30)) {
        std::unique_lock g(releasedLock_);
        // Returns at once if the count has already reached 0, and false if the deadline passes
        // first.
        return releasedChanged_.wait_for(g, deadline, [&] { return released.load(); });
    }

    // ---- IDispatch (not used by the pen)
    HRESULT GetTypeInfoCount(UINT* p) override {
        if (p) *p = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // ---- IVodidItem
    HRESULT Initialize(SQuodra*) override { return record("Initialize"), S_OK; }
    HRESULT get_Initialized(LONG* p) override {
        *p = 1;
        return S_OK;
    }
    HRESULT Start() override { return record("Start"), startResult; }
    HRESULT Stop() override { return record("Stop"), stopResult; }
    HRESULT get_Started(LONG* p) override {
        *p = 1;
        return S_OK;
    }
    HRESULT get_Owner(IUnknown** p) override {
        *p = nullptr;
        return E_NOTIMPL;
    }
    HRESULT putref_Owner(IUnknown*) override { return E_NOTIMPL; }
    HRESULT SendNewSamples(LONG) override { return record("SendNewSamples"), S_OK; }
    // Answers the rate last put, or 0 if none was.
    HRESULT get_UpdateRate(LONG* p) override {
        *p = rates.empty() ? 0 : rates.back();
        return S_OK;
    }
    HRESULT put_UpdateRate(LONG rate) override {
        record("put_UpdateRate");
        rates.push_back(rate);
        return S_OK;
    }
    HRESULT GetRange(VARIANT vMin, VARIANT vMax, SAFEARRAY** pData, LONG useTime, LONG prev,
                     LONG next) override {
        record("GetRange");
        // The request is noted even when a failure is scripted; the array handed back is then
        // null.
        ranges.push_back({"GetRange", vMin, vMax, CComVariant(), useTime, prev, next});
        *pData = SUCCEEDED(rangeResult) ? range.packed() : nullptr;
        return rangeResult;
    }
    HRESULT GetMinMax(VARIANT* vMin, VARIANT* vMax) override {
        record("GetMinMax");
        // Both arguments are cleared before the scripted failure is looked at, so a failed call
        // returns them empty. They must be initialised VARIANTs on entry.
        VariantClear(vMin);
        VariantClear(vMax);
        if (FAILED(minMaxResult)) return minMaxResult;
        VariantCopy(vMin, &minimum);
        VariantCopy(vMax, &maximum);
        return S_OK;
    }
    HRESULT SetMin(VARIANT vMin, LONG isTime, LONG prev) override {
        record("SetMin");
        // Noted whatever setMinResult says, so refused calls appear in the list too.
        setMins.push_back({vMin, isTime, prev});
        return setMinResult;
    }
    HRESULT GetRangeEx(VARIANT vMin, VARIANT vMax, SAFEARRAY** v, SAFEARRAY** t, SAFEARRAY** q, SAFEARRAY** s,
                       LONG useTime, LONG prev, LONG next) override {
        record("GetRangeEx");
        ranges.push_back({"GetRangeEx", vMin, vMax, CComVariant(), useTime, prev, next});
        return answerRange(v, t, q, s);
    }
    HRESULT GetRangeWithDeadband(VARIANT vMin, VARIANT vMax, VARIANT xdb, SAFEARRAY** v, SAFEARRAY** t,
                                 SAFEARRAY** q, SAFEARRAY** s, LONG useTime, LONG prev, LONG next) override {
        record("GetRangeWithDeadband");
        ranges.push_back({"GetRangeWithDeadband", vMin, vMax, xdb, useTime, prev, next});
        // The deadband is only recorded: the answer is the scripted range, with no reduction
        // applied.
        return answerRange(v, t, q, s);
    }

    // ---- IVodidDataReduction
    HRESULT SetXDeadband(VARIANT xdb) override {
        record("SetXDeadband");
        // Any type other than VT_UI8 is noted as all bits set, so that a deadband sent in the
        // wrong type stands out in a comparison.
        deadbands.push_back(xdb.vt == VT_UI8 ? xdb.ullVal : ~uint64_t(0));
        return S_OK;
    }

    // ---- IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** pp) override {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        // The older event interface is always offered. With hasNewEvents false the newer one is
        // refused with CONNECT_E_NOCONNECTION, which lets a test drive the pen with the older
        // events alone.
        if (IsEqualIID(riid, DIID__IVodidItemEvents))
            *pp = &oldPoint;
        else if (IsEqualIID(riid, DIID__IVodidItemEventsEx) && hasNewEvents)
            *pp = &newPoint;
        if (!*pp) return CONNECT_E_NOCONNECTION;
        (*pp)->AddRef();
        return S_OK;
    }

private:
    void record(const char* name) {
        // Callers must not hold lock_ already, since std::mutex cannot be locked twice by one
        // thread.
        std::lock_guard g(lock_);
        calls_.emplace_back(name);
    }
    // All four outputs are nulled first, so a failed call leaves the caller nothing to free. On
    // success each call makes new copies for the caller to destroy, and one scripted range can
    // answer many calls.
    HRESULT answerRange(SAFEARRAY** v, SAFEARRAY** t, SAFEARRAY** q, SAFEARRAY** s) {
        *v = *t = *q = *s = nullptr;
        if (FAILED(rangeResult)) return rangeResult;
        *v = SampleSet::copy(range.values);
        *t = SampleSet::copy(range.times);
        *q = SampleSet::copy(range.qualities);
        *s = SampleSet::copy(range.sequences);
        return S_OK;
    }

    // Guards the call log and the sink maps of both points.
    std::mutex lock_;
    std::vector<std::string> calls_;
    // Separate from lock_, so that the last Release never has to wait for the call log.
    std::mutex releasedLock_;
    std::condition_variable releasedChanged_;
};

} // namespace trend_test
