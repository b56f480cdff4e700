/*
 * Runs one trend item: it keeps the definition and start keys, queries the database and fires new
 * samples or failures to the sinks. Initialize checks the definition and starts a worker thread,
 * which waits until Start sets the run event; each round then looks for a sink, polls through
 * SendNewSamples and pauses for the update rate. SetMin supplies the start key that a poll needs.
 * m_lock guards the item's state, m_threadLock the thread handle and id, m_gateLock the sink
 * pointer, and m_deliveryLock spans one worker poll including its events.
 */
#include "server/vodid_item_core.h"

#include <chrono>

#include "platform/base/debug_trace.h"
#include "platform/base/thread.h"
#include "platform/com/apartment.h"
#include "platform/com/com_variant.h"
#include "server/server_state.h"
#include "server/time_conversions.h"

#include <cstring>

using namespace vodid::db;

namespace {

constexpr DWORD kThreadWaitMs = 2000;
constexpr HRESULT kRpcServerUnavailable = HR(0x800706BA);
constexpr HRESULT kInvalidAccess = HR(0x800703E6);

CString fromBstr(BSTR s) {
    return s ? CString(s) : CString();
}

// Carries the bits of the count in a VT_R8, the same form that keyVariantToFileTime reads back;
// the double has no numeric meaning.
CComVariant clientTime(ULONGLONG fileTime) {
    CComVariant v;
    v.vt = VT_R8;
    std::memcpy(&v.dblVal, &fileTime, sizeof fileTime);
    return v;
}

} // namespace

CVodidItemCore::CVodidItemCore() {
    // The events are manual-reset: the run event lets round after round through until Stop resets
    // it, and the wake event has to be reset by the code that consumed it.
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_runEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CVodidItemCore::~CVodidItemCore() {
    // m_thread is still set here if stopThread gave up waiting. Closing the handle does not end
    // the thread.
    for (HANDLE h : {m_stopEvent, m_runEvent, m_wakeEvent, m_thread})
        if (h) CloseHandle(h);
    // The data source's connections close with the last item on it.
    if (m_pool) m_pool->removeHolder();
}

// ---- firing gate ---------------------------------------------------------------------------------

void CVodidItemCore::attachSinks(IItemSinks* sinks) {
    std::lock_guard<std::mutex> g(m_gateLock);
    m_sinks = sinks;
}

// Taking the gate lock waits for a sink call in progress; after that the core no longer touches
// the item.
void CVodidItemCore::detachSinks() {
    std::lock_guard<std::mutex> g(m_gateLock);
    m_sinks = nullptr;
}

dastrell::SinkAccess CVodidItemCore::gateAccess(const IID& events) {
    // The captured pointer keeps the core alive for as long as the access object exists. The IID
    // is captured by address, so callers must pass one that outlives it, such as the DIID
    // constants. The lock covers only the lookup of a sink, not the event call made on it.
    auto self = shared_from_this();
    const IID* iid = &events;
    return dastrell::SinkAccess{[self, iid]() {
                                    std::lock_guard<std::mutex> g(self->m_gateLock);
                                    return self->m_sinks ? self->m_sinks->sinkCount(*iid) : 0;
                                },
                                [self, iid](int i) -> IDispatch* {
                                    std::lock_guard<std::mutex> g(self->m_gateLock);
                                    return self->m_sinks ? self->m_sinks->takeSink(*iid, i) : nullptr;
                                }};
}

// The count may include empty slots, so a sink is actually taken, and released again at once, to
// prove that there is one.
bool CVodidItemCore::anySink(const IID& events) {
    dastrell::SinkAccess access = gateAccess(events);
    int n = access.count();
    for (int i = 0; i < n; ++i) {
        if (IDispatch* sink = access.take(i)) {
            sink->Release();
            return true;
        }
    }
    return false;
}

// ---- item members ----------------------------------------------------------------------------------

HRESULT CVodidItemCore::Initialize(const SQuodra* def) {
    if (!def) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_initialized) return E_QDR_ALREADY_INITIALIZED;
    // The definition is checked in a local builder, so a rejected one leaves the item unchanged
    // and Initialize can be called again.
    CSqlBuilder sql;
    sql.SetDefinition(*def);
    HRESULT hr = sql.CheckDefinition();
    if (FAILED(hr)) return hr;

    m_connectionString = fromBstr(def->ConnectionString);
    m_timeConversion = def->TimeConversionType;
    m_isGmtTime = def->IsGMTTime;
    m_scaleType = def->ScaleType;
    m_scaleX = def->ScaleX;
    m_scaleY = def->ScaleY;
    m_sql.SetDefinition(*def);
    m_initialized = true;
    m_fieldConflict = false;

    // The key is a time when the key and time columns are both absent or both the same column.
    bool bothNull = !def->TimeField && !def->KeyField;
    bool same = def->TimeField && def->KeyField && CString(def->TimeField) == CString(def->KeyField);
    // With both fields naming the same column the key is a time and gets VT_DATE; with two
    // different columns it is a number and gets VT_I4. Under timeKSSec the key is numeric in
    // either case, because the time is itself stored as seconds.
    m_converter.m_keyIsTime = (bothNull || same) && def->TimeConversionType != timeKSSec;
    m_keyVt = m_converter.m_keyIsTime ? VT_DATE : VT_I4;
    m_converter.m_timeConversion = m_timeConversion;
    m_converter.m_isGmtTime = m_isGmtTime;
    m_converter.m_hasKeyField = !m_sql.m_keyField.IsEmpty();
    m_converter.ClearDeadband();

    hr = startThread();
    if (SUCCEEDED(hr)) {
        auto& count = dastrell::workingThreadCount();
        LONG now = count.load();
        // Adds one to the shared count, treating a negative count as zero: 3 becomes 4, -2 becomes
        // 1. A failed exchange reloads now, so the next attempt works on the current value.
        while (!count.compare_exchange_weak(now, now < 0 ? 1 : now + 1)) {
        }
    }
    return hr;
}

BOOL CVodidItemCore::Initialized() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_initialized;
}

// Tells whether a worker thread is recorded, not whether it polls: the result is already 1 after a
// successful Initialize, before Start.
BOOL CVodidItemCore::Started() {
    std::lock_guard<std::mutex> g(m_threadLock);
    return m_thread && m_threadId ? 1 : 0;
}

HRESULT CVodidItemCore::Start() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // A worker in its pause between rounds is not woken by this; it sees the run event when the
    // pause ends.
    return SetEvent(m_runEvent) ? S_OK : E_FAIL;
}

HRESULT CVodidItemCore::Stop() {
    // The event is reset before the wait below. pollWhileRunning tests it while holding
    // m_deliveryLock, so no new poll can begin once that wait has succeeded.
    if (!ResetEvent(m_runEvent)) return E_FAIL;
    // A delivery in flight reaches the client before Stop returns (a client in a single-threaded apartment
    // is served it while it waits on this call), so nothing of the earlier run arrives after a client
    // stopped and repositioned the item. A client stopping from inside a delivery's handler is not kept
    // waiting longer than this.
    if (m_deliveryLock.try_lock_for(std::chrono::seconds(5))) m_deliveryLock.unlock();
    return S_OK;
}

HRESULT CVodidItemCore::pollWhileRunning(LONG bEx) {
    std::lock_guard<std::timed_mutex> delivery(m_deliveryLock);
    // Stopped between the worker's wake-up and now: nothing is polled for the earlier run.
    if (WaitForSingleObject(m_runEvent, 0) != WAIT_OBJECT_0) return S_OK;
    return SendNewSamples(bEx);
}

LONG CVodidItemCore::GetUpdateRate() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_updateRate;
}

HRESULT CVodidItemCore::PutUpdateRate(LONG rate) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_updateRate = rate;
    // Cuts the worker's present pause short, so the new rate applies at once; if the item is
    // running, this also brings the next poll forward.
    SetEvent(m_wakeEvent);
    return S_OK;
}

void CVodidItemCore::SetConnectionId(const CString& id) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_connectionId = id;
}

HRESULT CVodidItemCore::SetXDeadband(const VARIANT& v) {
    // Nothing is converted: a VT_I4 of 5 also counts as invalid and stores 0. S_FALSE still passes
    // a SUCCEEDED test.
    if (v.vt != VT_UI8) {
        OutputDebugStringW(u"VodidServer: Got invalid X-Deadband value - using 0\n");
        m_xDeadband = 0;
        return S_FALSE;
    }
    m_xDeadband = v.ullVal;
    return S_OK;
}

HRESULT CVodidItemCore::SetMin(const VARIANT& vMin, LONG bMinIsATimeType, LONG bGetPrev) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (bMinIsATimeType) {
        FILETIME ft{};
        if (vMin.vt == VT_I8 || vMin.vt == VT_UI8)
            ft = uint64ToFileTime(vMin.ullVal); // a FILETIME count
        else
            keyVariantToFileTime(vMin, &ft, timeMSFileTime, TRUE);
        if (m_converter.m_keyIsTime) {
            m_converter.m_lastTimeKey = fileTimeToUInt64(ft);
        } else {
            // A numeric key takes the time as seconds since 1980, so 00:01:00 local on the first
            // day of 1980 becomes 60.
            LONG seconds = 0;
            fileTimeToSecondsSince1980(ft, &seconds);
            m_converter.m_lastNumericKey = seconds;
        }
    } else {
        CComVariant key;
        // A value that does not convert to an integer leaves the previous start key in place.
        if (SUCCEEDED(VariantChangeType(&key, &vMin, 0, VT_I4))) m_converter.m_lastNumericKey = key.lVal;
    }
    // The request is kept until the next poll uses it; a later call with bGetPrev zero does not
    // withdraw it.
    if (bGetPrev) m_prevPoint = true;
    return S_OK;
}

HRESULT CVodidItemCore::convertBoundToKeyType(const VARIANT& v, VARIANT* out) {
    if (m_timeConversion == timeKSSec) m_keyVt = VT_I4;
    CComVariant r8;
    // A value from clientTime is already VT_R8 and passes through bit for bit, which the FILETIME
    // reading below depends on.
    HRESULT hr = VariantChangeType(&r8, &v, 0, VT_R8);
    if (FAILED(hr)) return hr;
    FILETIME utc{};
    keyVariantToFileTime(r8, &utc, timeMSFileTime, TRUE);
    CComVariant result;
    // The type set here is the request that fileTimeToKeyVariant reads on entry.
    result.vt = m_keyVt;
    hr = fileTimeToKeyVariant(utc, &result, m_timeConversion, !m_isGmtTime);
    if (FAILED(hr)) return hr;
    VariantClear(out);
    *out = result;
    // The assignment above copied the payload bitwise. Emptying result keeps its destructor from
    // freeing what out now owns.
    result.vt = VT_EMPTY; // moved
    return S_OK;
}

HRESULT CVodidItemCore::SendNewSamples(LONG bEx) {
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    if (!m_sql.m_keyField.IsEmpty() && m_sql.m_keyField == m_sql.m_tagNameField) m_fieldConflict = true;
    if (m_fieldConflict) return E_QDR_RACE_CONDITION_FOUND;
    // Zero means that no start point is set; one nonzero key is enough to go on.
    if (m_converter.m_lastNumericKey == 0 && m_converter.m_lastTimeKey == 0) return E_QDR_NO_START_KEY;

    CString lower;
    CComVariant keyVariant;
    if (m_converter.m_keyIsTime) {
        HRESULT hr = convertBoundToKeyType(clientTime(m_converter.m_lastTimeKey), &keyVariant);
        if (FAILED(hr)) return hr;
        CSqlBuilder::FmtDateTime(&lower, keyVariant);
    } else {
        keyVariant = CComVariant(int(m_converter.m_lastNumericKey));
        lower.Format(u"%d", m_converter.m_lastNumericKey);
    }
    // The query is written for the connected system: a failing connection is a failed poll.
    CSampleSet set;
    HRESULT hr;
    {
        // One connection of the data source serves the whole poll.
        DbScope db(*this);
        // The start point is bound to the query's markers, so that its text and prepared statement stay
        // the same from poll to poll.
        CString query;
        CQueryParameters startPoint;
        // A failed connection is not returned here: it skips the query and reaches the failure
        // event below. A query that cannot be built returns at once without an event.
        hr = connectForQuery();
        if (SUCCEEDED(hr)) {
            prepareRange(&lower, nullptr, FALSE);
            hr = m_sql.buildSQLRangeString(&query, &lower, nullptr, FALSE, 0, &startPoint);
            if (FAILED(hr)) return hr;
        }

        CComVariant prevBound;
        // The bound for the earlier row is given for one poll only, as the request is dropped on
        // the next line even if the query then fails.
        if (m_prevPoint && !m_sql.isOracle()) prevBound = keyVariant;
        m_prevPoint = false;
        if (SUCCEEDED(hr)) {
            // The row before the last key is looked up on the key column (a time key is its time column).
            hr = retrieveData(query, set, prevBound, CComVariant(), m_converter.m_keyIsTime, startPoint);
        }
    }
    CString id = m_connectionId;
    // The lock is released before the events are fired. A handler may call the item from another
    // thread, and with the lock held that call would wait for this one while this one waits for
    // the handler.
    lock.unlock();

    if (FAILED(hr)) {
        if (bEx)
            dastrell::fireOnDBFailEx(gateAccess(DIID__IVodidItemEventsEx), hr, id);
        else
            dastrell::fireOnDBFail(gateAccess(DIID__IVodidItemEvents), hr, id);
        return hr;
    }
    HRESULT fired;
    if (bEx) {
        fired = dastrell::fireOnNewDataEx(gateAccess(DIID__IVodidItemEventsEx), set.m_psaValues,
                                          set.m_psaTimes, set.m_psaQuals, set.m_psaSeqs, id);
    } else {
        SAFEARRAY* packed = nullptr;
        fired = set.Pack(&packed);
        if (SUCCEEDED(fired)) {
            fired = dastrell::fireOnNewData(gateAccess(DIID__IVodidItemEvents), packed, id);
            SafeArrayDestroy(packed);
        }
    }
    lock.lock();
    // Counts deliveries that failed in a row, and one success starts again from zero. Database
    // failures have returned above and are not counted. The worker loop ends when the count
    // reaches 10.
    m_sendErrors = FAILED(fired) ? m_sendErrors + 1 : 0;
    set.Destroy();
    return fired;
}

HRESULT CVodidItemCore::GetRange(const VARIANT& vMin, const VARIANT& vMax, SAFEARRAY** pData,
                                 LONG bUseTimeField, LONG bGetPrev, LONG bGetNext) {
    if (!pData) return E_POINTER;
    *pData = nullptr;
    // The lock is held for the whole fetch, so a poll by the worker waits until the range has been
    // read.
    std::lock_guard<std::recursive_mutex> g(m_lock);
    CSampleSet set;
    HRESULT hr = fetchRange(vMin, vMax, set, bUseTimeField, bGetPrev, bGetNext);
    if (SUCCEEDED(hr)) hr = set.Pack(pData);
    return hr;
}

HRESULT CVodidItemCore::GetRangeEx(const VARIANT& vMin, const VARIANT& vMax, SAFEARRAY** pValues,
                                   SAFEARRAY** pTimes, SAFEARRAY** pQuals, SAFEARRAY** pSeqs,
                                   LONG bUseTimeField, LONG bGetPrev, LONG bGetNext) {
    if (!pValues || !pTimes || !pQuals || !pSeqs) return E_POINTER;
    *pValues = *pTimes = *pQuals = *pSeqs = nullptr;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    CSampleSet set;
    HRESULT hr = fetchRange(vMin, vMax, set, bUseTimeField, bGetPrev, bGetNext);
    if (SUCCEEDED(hr)) set.Detach(pValues, pTimes, pQuals, pSeqs);
    return hr;
}

// ---- worker thread -----------------------------------------------------------------------------------

namespace {
struct ThreadStart {
    CVodidItemCorePtr core;
    std::shared_ptr<std::atomic<bool>> counted;
};
} // namespace

HRESULT CVodidItemCore::startThread() {
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        if (m_thread && m_threadId) return S_OK;
    }
    ResetEvent(m_wakeEvent);
    ResetEvent(m_stopEvent);
    // The run event is cleared so that the new worker begins idle and waits for Start.
    Stop();
    // The thread receives its own shared pointer on the heap, which keeps the core alive while it
    // runs. Once the thread exists it deletes this holder itself, even if the wait below times
    // out; only a failed CreateThread leaves that to this method.
    auto* start = new CVodidItemCorePtr(shared_from_this());
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &CVodidItemCore::threadEntry, start, 0, &id);
    if (!thread) {
        delete start;
    } else if (WaitForSingleObject(m_wakeEvent, kThreadWaitMs) != WAIT_OBJECT_0) {
        // Not started in time: it is told to stop and left to end on the core it co-owns.
        SetEvent(m_stopEvent);
        CloseHandle(thread);
        thread = nullptr;
        id = 0;
    }
    // Removes the worker's ready signal, which would otherwise end its first pause at once.
    ResetEvent(m_wakeEvent);
    std::lock_guard<std::mutex> g(m_threadLock);
    m_thread = thread;
    m_threadId = id;
    return m_thread && m_threadId ? S_OK : E_QDR_THREAD_START_FAILED;
}

DWORD CVodidItemCore::threadEntry(LPVOID parameter) {
    CVodidItemCorePtr core = std::move(*static_cast<CVodidItemCorePtr*>(parameter));
    delete static_cast<CVodidItemCorePtr*>(parameter);
    if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        try {
            core->workerLoop();
        } catch (...) {
        }
        CoUninitialize();
    }
    // Also reached when COM could not be initialised, so that startThread need not wait out its
    // full time.
    SetEvent(core->m_wakeEvent);
    // Only a thread that Initialize counted is taken off the count.
    {
        // Initialize counts the thread after startThread has recorded it, under the item lock.
        std::lock_guard<std::recursive_mutex> item(core->m_lock);
        // The locks are taken in the same order as in Initialize, which holds m_lock while
        // startThread takes m_threadLock. The reverse order could deadlock.
        std::lock_guard<std::mutex> g(core->m_threadLock);
        // startThread records id 0 for a thread that was not ready in time, so such a thread fails
        // this test and leaves the count alone.
        if (core->m_threadId == GetCurrentThreadId()) --dastrell::workingThreadCount();
    }
    return 0;
}

void CVodidItemCore::workerLoop() {
    // Signalled before m_lock is taken: Initialize holds that lock while startThread waits for
    // this event, so the other order would run into the timeout.
    SetEvent(m_wakeEvent);
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        primeFromDatabase();
    }
    for (;;) {
        // Stop comes first because the wait reports the lowest signalled index, so it wins when
        // both events are set.
        HANDLE runOrStop[2] = {m_stopEvent, m_runEvent};
        if (WaitForMultipleObjects(2, runOrStop, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;

        HRESULT hr = S_OK;
        // Sinks of the extended interface take precedence: while there is one, the plain event is
        // not fired from here. Without a sink of either kind the database is not polled.
        if (anySink(DIID__IVodidItemEventsEx))
            hr = pollWhileRunning(1);
        else if (anySink(DIID__IVodidItemEvents))
            hr = pollWhileRunning(0);
        // These two results end the worker for good; after other failures it tries again in the
        // next round.
        if (hr == kRpcServerUnavailable || hr == kInvalidAccess) break;

        LONG rate = GetUpdateRate();
        // A rate of -1 pauses until a stop or wake-up, 0 and other negative rates give 5000 ms,
        // and 250 gives 250 ms.
        DWORD wait = rate == -1 ? INFINITE : (rate <= 0 ? 5000 : DWORD(rate));
        HANDLE stopOrWake[2] = {m_stopEvent, m_wakeEvent};
        DWORD r = WaitForMultipleObjects(2, stopOrWake, FALSE, wait);
        if (r == WAIT_OBJECT_0) break;
        // Without the reset the manual-reset event would end each following pause at once.
        if (r == WAIT_OBJECT_0 + 1) ResetEvent(m_wakeEvent);

        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m_sendErrors >= 10) break;
    }
}

HRESULT CVodidItemCore::stopThread() {
    HANDLE thread;
    {
        std::lock_guard<std::mutex> g(m_threadLock);
        if (!m_thread) return E_QDR_NO_THREAD;
        // The handle is copied so that the wait runs without m_threadLock, which the ending thread
        // needs in threadEntry. That thread also takes m_lock, so a caller holding it would make
        // the wait time out.
        thread = m_thread;
    }
    SetEvent(m_stopEvent);
    // The thread's handle is signalled when it has ended; one that does not end in time goes on with the
    // core and decrements the working-thread count itself when it ends.
    bool ended = WaitForSingleObject(thread, kThreadWaitMs) == WAIT_OBJECT_0;
    std::lock_guard<std::mutex> g(m_threadLock);
    // After a timeout the handle and id are kept: the thread compares the id when it takes itself
    // off the count, and the destructor closes the handle.
    if (ended) {
        CloseHandle(m_thread);
        m_thread = nullptr;
        m_threadId = 0;
    }
    return ended ? S_OK : S_FALSE;
}
