// The working state of one trend item and everything that runs on it: the definition, the database
// connection and its queries, the row conversion, the last key, and the worker thread that polls.
//
// The COM object (CVodidItem) holds the core, and so does the worker thread: a worker that does not
// stop in time goes on with the core it co-owns and never touches the object again, which reaches its
// sinks only through the firing gate that the object closes when it goes away.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/sync.h"
#include "platform/db/command.h"
#include "platform/db/connection.h"
#include "server/connection_pool.h"
#include "server/contract/dastrell_contract.h"
#include "server/event_proxies.h"
#include "server/sample_converter.h"
#include "server/sample_set.h"
#include "server/sql_builder.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CVodidItemCore;
using CVodidItemCorePtr = std::shared_ptr<CVodidItemCore>;

// The sinks of the item's two connection points while the item lives.
class IItemSinks {
public:
    virtual int sinkCount(const IID& events) = 0;
    virtual IDispatch* takeSink(const IID& events, int index) = 0;

protected:
    ~IItemSinks() = default;
};

class CVodidItemCore : public std::enable_shared_from_this<CVodidItemCore> {
public:
    CVodidItemCore();
    ~CVodidItemCore();
    CVodidItemCore(const CVodidItemCore&) = delete;
    CVodidItemCore& operator=(const CVodidItemCore&) = delete;

    // ---- firing gate ---------------------------------------------------------------------------
    void attachSinks(IItemSinks* sinks);
    void detachSinks();

    // ---- the members of the item interfaces --------------------------------------------------
    HRESULT Initialize(const SQuodra* def);
    BOOL Initialized();
    BOOL Started();
    HRESULT Start();
    HRESULT Stop();
    LONG GetUpdateRate();
    HRESULT PutUpdateRate(LONG rate);
    HRESULT SendNewSamples(LONG bEx);
    // The worker's poll: only while the item runs, under the delivery lock.
    HRESULT pollWhileRunning(LONG bEx);
    HRESULT GetRange(const VARIANT& vMin, const VARIANT& vMax, SAFEARRAY** pData, LONG bUseTimeField,
                     LONG bGetPrev, LONG bGetNext);
    HRESULT GetRangeEx(const VARIANT& vMin, const VARIANT& vMax, SAFEARRAY** pValues, SAFEARRAY** pTimes,
                       SAFEARRAY** pQuals, SAFEARRAY** pSeqs, LONG bUseTimeField, LONG bGetPrev,
                       LONG bGetNext);
    HRESULT GetMinMax(VARIANT* vMin, VARIANT* vMax);
    HRESULT SetMin(const VARIANT& vMin, LONG bMinIsATimeType, LONG bGetPrev);
    // VT_UI8: the bucket width; anything else: 0 and S_FALSE.
    HRESULT SetXDeadband(const VARIANT& vXDeadband);
    void SetConnectionId(const CString& id);

    // Stops the worker: S_OK when it ended within 2000 ms, S_FALSE when it was left running on the
    // core, E_QDR_NO_THREAD without one.
    HRESULT stopThread();

    // ---- database access (under the item lock) ---------------------------------------------------
    HRESULT ConnectToDB();
    // ConnectToDB before a query is built (its text depends on the system), tracing a failure.
    HRESULT connectForQuery();
    HRESULT getIndexNameForKey();
    HRESULT getMax(VARIANT* vMax);
    HRESULT primeFromDatabase();
    // parameters: the values of the query's markers (none for a query without).
    HRESULT retrieveData(const CString& query, CSampleSet& set, const VARIANT& prevBound,
                         const VARIANT& nextBound, BOOL bUseTimeField,
                         const CQueryParameters& parameters = {});
    HRESULT fetchRange(const VARIANT& vMin, const VARIANT& vMax, CSampleSet& set, BOOL bUseTimeField,
                       BOOL bGetPrev, BOOL bGetNext);
    HRESULT convertBoundToKeyType(const VARIANT& v, VARIANT* out);
    // Once connected, on SQLite, when a bound is a timestamp literal and the storage of the column it
    // compares is not known, looks at one of that column's rows: the range's query is written for it.
    // Failures are left to the range's own query.
    void prepareRange(const CString* lower, const CString* upper, BOOL bUseTimeField);
    // Closes the leased connection after a lost link, counting the loss for the data source.
    void closeConnection();

    // For inspection.
    bool keyIsTime() const { return m_converter.m_keyIsTime; }
    ULONGLONG lastTimeKey() const { return m_converter.m_lastTimeKey; }
    LONG lastNumericKey() const { return m_converter.m_lastNumericKey; }
    const CSqlBuilder& sql() const { return m_sql; }
    // How often the item has prepared a statement.
    LONG statementsPrepared();
    // The connections of the item's data source.
    size_t dataSourceConnections();

private:
    // Holds a connection of the data source leased for the item's database work while it lives (the
    // outermost one leases, the nested ones share it); m_connection is that connection meanwhile.
    class DbScope {
    public:
        explicit DbScope(CVodidItemCore& item);
        ~DbScope();
        DbScope(const DbScope&) = delete;
        DbScope& operator=(const DbScope&) = delete;

    private:
        CVodidItemCore& item_;
    };
    CConnectionPool& pool();
    HRESULT startThread();
    static DWORD threadEntry(LPVOID parameter);
    void workerLoop();
    dastrell::SinkAccess gateAccess(const IID& events);
    bool anySink(const IID& events);
    void traceDbError(HRESULT hr);
    HRESULT runQuery(const CString& query, vodid::db::RecordsetPtr& rs,
                     const CQueryParameters& parameters = {});
    // Runs `work` on the database and returns its result; a database error is traced and, when the
    // link failed, the connection closed so that the next call reconnects.
    HRESULT guardDbWork(const std::function<HRESULT()>& work);
    // Connects and runs a query of one row; `readRow` sees that row's fields when there is one and
    // `named` says the query names its columns.
    HRESULT queryOneRow(const CString& query, bool named,
                        const std::function<void(const vodid::db::Fields&)>& readRow);

    std::recursive_mutex m_lock; // the item lock
    // Held by a poll of the worker from its start until its event was fired, so that Stop can wait for a
    // delivery in flight.
    std::timed_mutex m_deliveryLock;

    // Definition.
    CString m_connectionString;
    enumTimeConv m_timeConversion = timeNormal;
    BOOL m_isGmtTime = FALSE;
    enumScalingFormula m_scaleType = scalingFormula1;
    double m_scaleX = 0, m_scaleY = 0;
    CSqlBuilder m_sql;
    CSampleConverter m_converter;

    bool m_initialized = false;
    LONG m_updateRate = -1;
    HANDLE m_stopEvent = nullptr, m_runEvent = nullptr, m_wakeEvent = nullptr;
    std::mutex m_threadLock; // guards the thread handle and id, so that stopping never waits for a poll
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    // The item's data source and the connection leased from it for the work under way (none between).
    std::shared_ptr<CConnectionPool> m_pool;
    CConnectionPool::Lease m_lease;
    int m_leaseDepth = 0;
    vodid::db::ConnectionPtr m_connection;
    // The queries are written for the system connected to; they are written anew after a lost link.
    bool m_dbmsSet = false;
    uint64_t m_dbmsAfterFailures = 0;
    // The data source's lost links up to the item's last database work, and whether it was connected.
    uint64_t m_linkFailuresSeen = 0;
    bool m_worked = false;
    // The statements are kept by the connections: a poll runs the one of the poll before again, its start
    // point bound to it. These texts were run directly once and are prepared when they come again.
    std::array<CString, 4> m_runOnce;
    size_t m_nextRunOnce = 0;
    LONG m_prepares = 0;
    VARTYPE m_keyVt = VT_I4;
    bool m_prevPoint = false;
    LONG m_sendErrors = 0;
    bool m_fieldConflict = false;
    std::atomic<ULONGLONG> m_xDeadband{0};
    CString m_connectionId;

    std::mutex m_gateLock;
    IItemSinks* m_sinks = nullptr;
};
