// The database side of a trend item: its connection, the index lookup, the start key, the range and
// polling queries with their previous and next points, and the minimum and maximum key.
#include "platform/base/connection_string.h"
#include "platform/base/debug_trace.h"
#include "platform/com/com_variant.h"
#include "server/recordset_rows.h"
#include "server/time_conversions.h"
#include "server/vodid_item_core.h"

#include <algorithm>

using namespace vodid::db;

namespace {

// ConnectToDB returns this in place of a plain E_FAIL, which guardDbWork takes as the sign of a
// lost link.
constexpr HRESULT kConnectFailed = HR(0x80040E96);
// The julian day of 1899-12-30, day 0 of DATE.
constexpr double kJulianDayOfDate0 = 2415018.5;

class RowsHolder {
public:
    RecordsetPtr rs;
    std::unique_ptr<CRecordsetRows> rows;
    // False for a query that was not run (null recordset) as well as for one without rows: a
    // recordset is empty when it stands at BOF and EOF at once.
    bool hasRows() const { return rs && rs->GetState() == adStateOpen && !(rs->IsBOF() && rs->IsEOF()); }
    void close() {
        if (rs && rs->GetState() == adStateOpen) rs->Close();
    }
};

} // namespace

// The outermost DbScope calls this; code inside a scope uses m_pool directly. When the connection
// string has changed, the item moves its holder count to the new pool and adopts that pool's
// current loss count, so that losses from before it joined are not reported to it. Clearing
// m_dbmsSet makes ConnectToDB name the system to m_sql again.
CConnectionPool& CVodidItemCore::pool() {
    if (!m_pool || m_pool->connectionString() != m_connectionString.view()) {
        if (m_pool) m_pool->removeHolder();
        m_pool = CConnectionPool::forDataSource(m_connectionString);
        m_pool->addHolder();
        m_linkFailuresSeen = m_pool->linkFailures();
        m_worked = false;
        m_dbmsSet = false;
    }
    return *m_pool;
}

CVodidItemCore::DbScope::DbScope(CVodidItemCore& item) : item_(item) {
    // The depth is a plain int, so the item lock must be held. With fetchRange, retrieveData and
    // ConnectToDB nested it goes 1, 2, 3, and all three work on the connection leased at 1.
    if (item_.m_leaseDepth++ > 0) return;
    item_.m_lease = item_.pool().acquire();
    item_.m_connection = item_.m_lease->connection;
}

CVodidItemCore::DbScope::~DbScope() {
    if (--item_.m_leaseDepth > 0) return;
    // The item drops its own reference first, so that it no longer holds the connection once the
    // pool can lease it out again.
    item_.m_connection.reset();
    item_.m_lease.end();
}

size_t CVodidItemCore::dataSourceConnections() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_pool ? m_pool->connectionCount() : 0;
}

// Errors are swallowed because the link may already be dead. The lease stays, and ConnectToDB
// opens the same connection again when it finds it not open.
void CVodidItemCore::closeConnection() {
    if (!m_connection) return;
    try {
        if (m_connection->GetState() == adStateOpen) m_connection->Close();
    } catch (...) {
    }
}

void CVodidItemCore::traceDbError(HRESULT hr) {
    CString text;
    text.Format(u"CVodidItem - DB error 0x%X\n", unsigned(hr));
    OutputDebugStringW(text);
    if (!m_connection) return;
    LONG i = 0;
    for (const Error& e : m_connection->GetErrors()) {
        text.Format(u"  Err#%d: \"%s\" (0x%X)  Native err:\"%s\" (0x%X)\n", i++, e.GetDescription(),
                    unsigned(e.GetNumber()), e.GetSQLState(), unsigned(e.GetNativeError()));
        OutputDebugStringW(text);
    }
    m_connection->GetErrors().Clear();
}

HRESULT CVodidItemCore::ConnectToDB() {
    DbScope db(*this);
    // The data source lost its link since this item last worked on it: the item fails here once, as its
    // own connection would have, and connects at its next work.
    const uint64_t failures = m_pool->linkFailures();
    // Example: the item has seen 2 losses and the pool now counts 3. If the item had connected
    // before, this call returns the pool's last failure and the next one goes on, since 3 is now
    // noted. An item that had not connected just notes the 3 and connects at once.
    if (failures != m_linkFailuresSeen) {
        m_linkFailuresSeen = failures;
        if (m_worked) {
            m_worked = false;
            return m_pool->lastLinkFailure();
        }
    }
    CConnectionPool::Pooled& pooled = *m_lease.pooled();
    HRESULT hr = S_OK;
    try {
        if (m_connection->GetState() != adStateOpen) {
            m_connection->PutCursorLocation(adUseClient);
            m_connection->PutMode(adModeRead); // the item only reads
            m_connection->PutRestricted(true); // the string comes from the client's definition
            m_connection->Open(m_connectionString.view(), u"", u"", adConnectUnspecified);
            pooled.openedAfterFailures = failures;
            // Emptied first, so that a provider without such a property does not leave the name
            // from an earlier opening.
            pooled.dbmsName.Empty();
            for (const Property& p : m_connection->GetProperties()) {
                if (p.GetName().find(u"DBMS Name") != std::u16string::npos) {
                    pooled.dbmsName = CString(p.text());
                    break;
                }
            }
        }
        // First connected, or again after a lost link: the queries are written for what it connects to
        // (and what they learnt of the tables is forgotten).
        if (!m_dbmsSet || m_dbmsAfterFailures != failures || m_sql.DbmsName() != pooled.dbmsName) {
            m_sql.SetDbmsName(pooled.dbmsName);
            m_dbmsSet = true;
            m_dbmsAfterFailures = failures;
        }
        m_worked = true;
    } catch (const ComError& e) {
        hr = e.Error();
    } catch (...) {
        hr = E_QDR_UNKNOWN_EXCEPTION;
    }
    if (FAILED(hr)) {
        CString text;
        text.Format(u"CVodidItem - cannot connect to \"%s\"\n",
                    CString(vodid::redactConnectionString(m_connectionString.view())));
        OutputDebugStringW(text);
    }
    return hr == E_FAIL ? kConnectFailed : hr;
}

HRESULT CVodidItemCore::connectForQuery() {
    DbScope db(*this);
    HRESULT hr = ConnectToDB();
    if (FAILED(hr)) traceDbError(hr);
    return hr;
}

// The earlier choice is dropped first, so a failure on the way leaves no index rather than a stale
// one. Where no hint is wanted the database is not touched.
HRESULT CVodidItemCore::getIndexNameForKey() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_sql.ClearIndexes();
    if (!m_sql.WantsIndexHint()) return S_OK;
    DbScope db(*this);
    HRESULT hr = ConnectToDB();
    if (FAILED(hr)) return hr;
    try {
        // The restrictions go by position: catalog, schema, index name, type, table name. With
        // only the last one filled, the rows cover the table's indexes, one row per index column.
        RecordsetPtr rs =
            m_connection->OpenSchema(adSchemaIndexes, {u"", u"", u"", u"", m_sql.m_tableName.str()});
        std::vector<CIndexColumn> rows;
        if (rs && rs->GetState() == adStateOpen) {
            for (; !rs->IsEOF(); rs->MoveNext()) {
                CComVariant name, position, column;
                rs->GetFields().GetItem(u"INDEX_NAME").GetValue(&name);
                rs->GetFields().GetItem(u"ORDINAL_POSITION").GetValue(&position);
                rs->GetFields().GetItem(u"COLUMN_NAME").GetValue(&column);
                position.ChangeType(VT_I4);
                name.ChangeType(VT_BSTR);
                column.ChangeType(VT_BSTR);
                // A value that did not convert, such as NULL, is stored as empty text or 0, and
                // its row still reaches ChooseIndexes.
                rows.push_back({name.vt == VT_BSTR ? CString(name.bstrVal) : CString(),
                                position.vt == VT_I4 ? position.lVal : 0,
                                column.vt == VT_BSTR ? CString(column.bstrVal) : CString()});
            }
            rs->Close();
        }
        m_sql.ChooseIndexes(rows);
    } catch (const ComError& e) {
        return e.Error();
    } catch (...) {
        return E_QDR_UNKNOWN_EXCEPTION;
    }
    return S_OK;
}

// Database errors leave as exceptions, so callers run this inside guardDbWork. It also needs a
// lease, whose connection keeps the prepared commands.
HRESULT CVodidItemCore::runQuery(const CString& query, RecordsetPtr& rs, const CQueryParameters& parameters) {
    // A text run a second time in a row of its kind (a poll, whose start point is bound to the text's
    // markers, a range asked again) is prepared and kept by the connection; a text run once (the start
    // key, a range whose bounds moved) is run directly and holds nothing afterwards.
    rs = Recordset::Create();
    auto bind = [&](Command& command) {
        Parameters& bound = command.GetParameters();
        // A prepared command still carries the values of its previous run.
        bound.Clear();
        for (const CQueryParameter& p : parameters)
            bound.Append(Command::CreateParameter(p.type, p.value));
    };
    auto seen = std::find(m_runOnce.begin(), m_runOnce.end(), query);
    CConnectionPool::Pooled& pooled = *m_lease.pooled();
    // Prepared statements belong to one connection. When the item is leased a different one, a
    // text prepared elsewhere counts as new there: it runs directly once and is prepared when it
    // comes again.
    if (seen == m_runOnce.end() && !pooled.hasPrepared(query.str())) {
        // The four slots are reused in turn: the fifth new text goes to slot 4 % 4 = 0 and pushes
        // out the first, which then runs directly again if it returns.
        m_runOnce[m_nextRunOnce++ % m_runOnce.size()] = query;
        if (parameters.empty()) {
            rs->Open(query.view(), m_connection, adOpenStatic, adLockReadOnly, adCmdText);
            return S_OK;
        }
        CommandPtr direct = Command::Create();
        direct->PutCommandText(query.view());
        bind(*direct);
        direct->PutActiveConnection(m_connection);
        rs->Open(direct, adOpenStatic, adLockReadOnly);
        return S_OK;
    }
    if (seen != m_runOnce.end()) seen->Empty();
    CommandPtr command = pooled.preparedCommand(query.str(), m_pool->statementsToKeep());
    bind(*command);
    const LONG before = command->prepareCount();
    try {
        rs->Open(command, adOpenStatic, adLockReadOnly);
    } catch (...) {
        // Preparing can have happened before the open failed, so the difference is counted on this
        // path too.
        m_prepares += command->prepareCount() - before;
        throw;
    }
    m_prepares += command->prepareCount() - before;
    return S_OK;
}

LONG CVodidItemCore::statementsPrepared() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_prepares;
}

// Only a thrown error is traced and can mean a lost link; a failure code that the work returns
// passes through unchanged, so a conversion error leaves the connection open.
HRESULT CVodidItemCore::guardDbWork(const std::function<HRESULT()>& work) {
    try {
        return work();
    } catch (const ComError& e) {
        HRESULT hr = e.Error();
        traceDbError(hr);
        if (hr == E_FAIL && m_lease) {
            // The link is lost for the data source: every item on it fails once, this one now.
            m_pool->linkFailed(*m_lease.pooled(), hr);
            closeConnection();
            // Read after linkFailed: the item reports this loss now, so its next ConnectToDB must
            // not report it a second time.
            m_linkFailuresSeen = m_pool->linkFailures();
            m_worked = false;
        }
        return hr;
    } catch (...) {
        return E_QDR_UNKNOWN_EXCEPTION;
    }
}

// At most one row is read. Without a row, or with unnamed columns, readRow is not called and the
// result is still S_OK, so callers set their outputs to a known state beforehand.
HRESULT CVodidItemCore::queryOneRow(const CString& query, bool named,
                                    const std::function<void(const Fields&)>& readRow) {
    DbScope db(*this);
    HRESULT hr = ConnectToDB();
    if (FAILED(hr)) return hr;
    return guardDbWork([&] {
        RecordsetPtr rs;
        runQuery(query, rs);
        if (rs->GetState() == adStateOpen) {
            if (!rs->IsBOF() && !rs->IsEOF() && named) readRow(rs->GetFields());
            rs->Close();
        }
        return S_OK;
    });
}

// The text is built before queryOneRow connects, so the caller connects first, as
// primeFromDatabase does. VT_EMPTY means no value was read; the maximum of an empty table comes
// back as VT_NULL.
HRESULT CVodidItemCore::getMax(VARIANT* vMax) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    VariantClear(vMax);
    CString query;
    HRESULT hr = m_sql.BuildMaxQuery(&query);
    if (FAILED(hr)) return hr;
    return queryOneRow(query, m_sql.m_maxValueAlias,
                       [&](const Fields& f) { f.GetItem(u"MAXVALUE").GetValue(vMax); });
}

// Connects, picks the index, then asks for the maximum, since the queries are written for the
// connected system. An empty table leaves both last keys as they were and returns S_OK.
HRESULT CVodidItemCore::primeFromDatabase() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    DbScope db(*this);
    HRESULT hr = ConnectToDB();
    if (FAILED(hr)) return hr;
    hr = getIndexNameForKey();
    if (FAILED(hr)) return hr;
    CComVariant max;
    hr = getMax(&max);
    if (FAILED(hr) || max.vt == VT_EMPTY || max.vt == VT_NULL) return hr;
    // Priming runs on the worker after Initialize has returned: a start key the client set meanwhile
    // with SetMin stays.
    if (m_converter.m_lastNumericKey != 0 || m_converter.m_lastTimeKey != 0) return S_OK;
    if (m_converter.m_keyIsTime) {
        // SQLite answers MAX over a time column with what the newest row holds: ISO text, read as that
        // time, or a julian day number, read as the driver reads the column's julian days (JDConv=1).
        CComVariant day;
        if (max.vt == VT_BSTR) {
            max.ChangeType(VT_DATE);
        } else if (m_sql.isSqlite() && SUCCEEDED(VariantChangeType(&day, &max, 0, VT_R8)) &&
                   CSqlBuilder::ClassifyTimeStorage(u"real", CString(), day.dblVal) ==
                       TimeStorage::JulianDay) {
            max.Clear();
            max.vt = VT_DATE;
            // Julian day 2451545.0 gives 36526.5, which is noon on 2000-01-01 as a DATE.
            max.date = day.dblVal - kJulianDayOfDate0;
        }
        FILETIME ft{};
        if (SUCCEEDED(keyVariantToFileTime(max, &ft, m_timeConversion, m_isGmtTime)))
            m_converter.m_lastTimeKey = fileTimeToUInt64(ft);
    } else if (SUCCEEDED(max.ChangeType(VT_I4))) {
        m_converter.m_lastNumericKey = max.lVal;
    }
    return S_OK;
}

void CVodidItemCore::prepareRange(const CString* lower, const CString* upper, BOOL bUseTimeField) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    CString column = m_sql.TimeStorageToDetect(lower, upper, bUseTimeField);
    CString query;
    if (column.IsEmpty() || FAILED(m_sql.BuildTimeStorageQuery(column, &query))) return;
    queryOneRow(query, true, [&](const Fields& f) {
        CComVariant type, text, number;
        f.GetItem(u"STORAGE").GetValue(&type);
        f.GetItem(u"TEXTFORM").GetValue(&text);
        f.GetItem(u"NUMBER").GetValue(&number);
        // Without a readable type and text the storage stays unknown, while a number that does not
        // convert counts as 0.
        if (FAILED(type.ChangeType(VT_BSTR)) || FAILED(text.ChangeType(VT_BSTR))) return;
        if (FAILED(number.ChangeType(VT_R8))) number = CComVariant(0.0);
        m_sql.SetTimeStorage(column, CSqlBuilder::ClassifyTimeStorage(CString(type.bstrVal),
                                                                      CString(text.bstrVal), number.dblVal));
    });
}

// Runs up to three queries on one leased connection: the range, then the point before it and the
// point after it. A bound of VT_EMPTY means that point is not wanted.
HRESULT CVodidItemCore::retrieveData(const CString& query, CSampleSet& set, const VARIANT& prevBound,
                                     const VARIANT& nextBound, BOOL bUseTimeField,
                                     const CQueryParameters& parameters) {
    set.Destroy();
    DbScope db(*this);
    HRESULT hr = ConnectToDB();
    if (FAILED(hr)) {
        traceDbError(hr);
        return hr;
    }
    // Declared after db, so that these are destroyed while the connection is still leased, also
    // when a query throws.
    RowsHolder range, prev, next;
    return guardDbWork([&] {
        runQuery(query, range.rs, parameters);
        if (prevBound.vt != VT_EMPTY) {
            CString lower, upper, text;
            CSqlBuilder::FmtDateTime(&lower, prevBound);
            if (SUCCEEDED(m_sql.buildSQLRangeString(&text, &lower, &upper, bUseTimeField, 1)))
                runQuery(text, prev.rs);
        }
        if (nextBound.vt != VT_EMPTY) {
            CString text;
            CComVariant empty;
            if (SUCCEEDED(m_sql.FmtDateTimePair(&text, empty, nextBound, bUseTimeField, 1)))
                runQuery(text, next.rs);
        }
        // The query built last has the same select list as the range query.
        if (next.hasRows() || range.hasRows() || prev.hasRows()) {
            ISampleRows* sources[3] = {};
            // The converter gets the sources in the order next, range, previous; one without rows
            // stays null.
            RowsHolder* holders[3] = {&next, &range, &prev};
            for (int i = 0; i < 3; ++i) {
                if (holders[i]->hasRows()) {
                    holders[i]->rows = std::make_unique<CRecordsetRows>(holders[i]->rs);
                    sources[i] = holders[i]->rows.get();
                }
            }
            // Read once from the atomic, so that one bucket width holds for the whole set even if
            // it is changed meanwhile.
            m_converter.m_xDeadband = m_xDeadband.load();
            hr = m_converter.buildSampleSet(sources, 3, set, m_sql.m_columns);
        }
        next.close();
        range.close();
        prev.close();
        // With no rows at all this is still the success code of ConnectToDB, so an empty range
        // succeeds with an empty set.
        return hr;
    });
}

HRESULT CVodidItemCore::fetchRange(const VARIANT& vMin, const VARIANT& vMax, CSampleSet& set,
                                   BOOL bUseTimeField, BOOL bGetPrev, BOOL bGetNext) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    DbScope db(*this);
    // The item's conversions share one converter, so the deadband state is cleared before and
    // after a range: nothing carries in from earlier samples or out into later ones.
    m_converter.ClearDeadband();
    m_sql.SettleSeparateTimeField(bUseTimeField);
    // The literals and the query are written for the connected system.
    HRESULT connected = connectForQuery();
    if (FAILED(connected)) return connected;
    CComVariant lowBound, highBound;
    if (bUseTimeField) {
        HRESULT hr = convertBoundToKeyType(vMin, &lowBound);
        if (SUCCEEDED(hr)) hr = convertBoundToKeyType(vMax, &highBound);
        if (FAILED(hr)) return hr;
    } else {
        lowBound = vMin;
        highBound = vMax;
        // Strings from the client are literals, never SQL.
        for (CComVariant* b : {&lowBound, &highBound}) {
            if (b->vt == VT_BSTR)
                *b = CComVariant(m_sql.StringLiteral(b->bstrVal ? b->bstrVal : u"").str().c_str());
        }
    }
    CString lower, upper, query;
    CSqlBuilder::FmtDateTime(&lower, lowBound);
    CSqlBuilder::FmtDateTime(&upper, highBound);
    // Must come before the range query is built, because the storage found here decides how its
    // time literals are written.
    prepareRange(&lower, &upper, bUseTimeField);
    HRESULT hr = m_sql.buildSQLRangeString(&query, &lower, &upper, bUseTimeField, 0);
    if (FAILED(hr)) return hr;
    CComVariant prevBound, nextBound;
    // On Oracle both bounds stay empty, so retrieveData runs the range query alone, whatever
    // bGetPrev and bGetNext say.
    if (!m_sql.isOracle()) {
        if (bGetPrev) prevBound = lowBound;
        if (bGetNext) nextBound = highBound;
    }
    hr = retrieveData(query, set, prevBound, nextBound, bUseTimeField);
    m_converter.ClearDeadband();
    return hr;
}

HRESULT CVodidItemCore::GetMinMax(VARIANT* vMin, VARIANT* vMax) {
    if (!vMin || !vMax) return E_POINTER;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    VariantClear(vMin);
    VariantClear(vMax);
    DbScope db(*this);
    CString query;
    HRESULT hr = connectForQuery();
    if (FAILED(hr)) return hr;
    hr = m_sql.BuildMinMaxQuery(&query);
    if (FAILED(hr)) return hr;
    return queryOneRow(query, m_sql.m_minValueAlias, [&](const Fields& f) {
        f.GetItem(u"MINVALUE").GetValue(vMin);
        f.GetItem(u"MAXVALUE").GetValue(vMax);
        // An empty table (NULL minimum) tells nothing about the key's kind.
        if (vMin->vt != VT_NULL) {
            // Text counts as a time, so a VT_BSTR minimum makes the key VT_DATE, while a VT_R8
            // minimum makes it VT_I4.
            m_converter.m_keyIsTime = vMin->vt == VT_DATE || vMin->vt == VT_BSTR;
            m_keyVt = m_converter.m_keyIsTime ? VT_DATE : VT_I4;
        }
    });
}
