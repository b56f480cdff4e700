// The SQL text of a trend item's queries: polling and range queries with their previous and next
// points, the maximum key, the minimum and maximum key, literals for bound values, the index hint, and
// the checks that keep a definition's texts from changing what a query does.
//
// A definition's table and column names enter the text only when they are identifiers (optionally
// qualified, optionally quoted); its filter only when it is one condition (no statement separator, no
// comment other than the "/*UserFilter*/" marker, balanced parentheses, closed quotes), and always in
// parentheses so that it cannot widen the key and tag conditions; a tag name is always a quoted literal.
// Anything else is E_QDR_BAD_DEFINITION.
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/variant.h"
#include "platform/db/dialect.h"
#include "server/contract/dastrell_contract.h"
#include "server/sample_converter.h"

#include <vector>

// One row of the indexes schema rowset.
struct CIndexColumn {
    CString indexName;
    LONG ordinalPosition;
    CString columnName;
};

// How a SQLite table keeps the times of a column (SQLite has no time type): ISO text with a space or a
// "T" between date and time (with or without fractions), julian day numbers, or Unix time. Unknown
// while the column has no row to look at; Other for any other form.
enum class TimeStorage { Unknown, TextSpace, TextT, JulianDay, UnixTime, Other };

class CSqlBuilder {
public:
    // The definition's texts (copies).
    CString m_tableName;
    CString m_keyField;
    CString m_timeField;
    CString m_tagNameField;
    CString m_tagName;
    CString m_qualityField;
    CString m_valueField;
    CString m_additionalFilter;
    LONG m_isSPT = 0;

    // Copies the fields of a definition that the queries use.
    void SetDefinition(const SQuodra& def);

    // The database system, from the connection's "DBMS Name"; it decides the row-limit form and
    // whether the previous and next points and the index hint apply.
    void SetDbmsName(const CString& name);
    const CString& DbmsName() const { return m_dbmsName; }
    bool isOracle() const;
    bool isSqlServer() const;
    bool isSqlite() const { return m_dialect == vodid::db::Dialect::SQLite; }

    // S_OK when every table, column and filter text is acceptable; E_QDR_BAD_DEFINITION otherwise
    // (also for an empty table name and a definition that selects no column).
    HRESULT CheckDefinition() const;

    // Settles the separate-time-field decision when it is still unknown: 1 when bUseTimeField is set and
    // KeyField and TimeField are both non-empty and differ, else 0. Kept for the item's lifetime.
    void SettleSeparateTimeField(BOOL bUseTimeField);
    int SeparateTimeField() const { return m_separateTimeField; }

    // The range or polling query. lower is required (E_POINTER when null; empty: no lower condition);
    // upper may be null (no upper bound) or empty (no upper condition, but the lower one becomes >=).
    // n > 0: the previous-point (lower given) or next-point (upper given) query of n rows.
    HRESULT buildSQLRangeString(CString* query, const CString* lower, const CString* upper,
                                BOOL bUseTimeField, LONG n);
    // A bound's SQL literal: a VT_DATE as a timestamp literal, a VT_BSTR as it is (callers quote client
    // strings first), anything else by the variant conversion to text (VT_EMPTY: empty).
    static void FmtDateTime(CString* literal, const VARIANT& value);
    HRESULT FmtDateTimePair(CString* query, const VARIANT& lower, const VARIANT& upper, BOOL bUseTimeField,
                            LONG n);

    // On SQLite a range with a timestamp literal for a bound is written for the way its column keeps its
    // times, so that the column stays bare and its index serves. TimeStorageToDetect names the column
    // such a range compares while its storage is still unknown (empty otherwise, and on other systems);
    // BuildTimeStorageQuery looks at one of its rows (STORAGE: the type, TEXTFORM and NUMBER: the value)
    // and ClassifyTimeStorage reads that row. The storage is forgotten with the definition and on
    // reconnecting.
    CString TimeStorageToDetect(const CString* lower, const CString* upper, BOOL bUseTimeField);
    HRESULT BuildTimeStorageQuery(const CString& column, CString* query) const;
    static TimeStorage ClassifyTimeStorage(const CString& type, const CString& text, double number);
    void SetTimeStorage(const CString& column, TimeStorage storage);
    TimeStorage GetTimeStorage(const CString& column) const;
    // 'text' with every single quote doubled.
    static CString SqlStringLiteral(const CString& text);

    // The maximum-key query (the filter's part before the marker) and the minimum/maximum-key query
    // (the filter only when it holds the marker). E_QDR_BAD_DEFINITION as CheckDefinition.
    HRESULT BuildMaxQuery(CString* query);
    HRESULT BuildMinMaxQuery(CString* query);

    // Picks the index hints from the indexes rowset of the table (SQL Server without a filter only): an
    // index matches when its leading columns are TagNameField (when set) and then KeyField (resp.
    // TimeField); the last matching index wins.
    void ChooseIndexes(const std::vector<CIndexColumn>& rows);
    // Whether an index lookup applies at all (SQL Server and an empty filter).
    bool WantsIndexHint() const { return isSqlServer() && m_additionalFilter.IsEmpty(); }
    void ClearIndexes() {
        m_keyIndexName.Empty();
        m_timeIndexName.Empty();
    }
    CString m_keyIndexName;
    CString m_timeIndexName;

    // Which columns the query built last selects.
    CSelectedColumns m_columns;
    bool m_minValueAlias = false;
    bool m_maxValueAlias = false;

private:
    CString tagCondition() const;
    void appendCondition(CString& condition, const CString& text) const;
    CString indexHint(const CString& name) const;
    // The column a range's bounds compare (settles the separate-time-field decision).
    const CString& boundColumn(BOOL bUseTimeField);
    CString timeCondition(const CString& column, const char16_t* op, const CString& literal) const;

    CString m_dbmsName;
    vodid::db::Dialect m_dialect = vodid::db::Dialect::Unknown;
    int m_separateTimeField = -1;
    TimeStorage m_keyStorage = TimeStorage::Unknown;
    TimeStorage m_timeStorage = TimeStorage::Unknown;
};

namespace dastrell {

// Whether text is an identifier (letters, digits and "_"), optionally qualified (a.b.c), each part
// optionally quoted in
// double quotes, brackets (SQL Server and unknown systems) or back quotes (MySQL and unknown systems).
bool isSqlIdentifier(const CString& text, vodid::db::Dialect dialect);
// Whether text is one condition: no ";", no comment but at most one "/*UserFilter*/" marker, no "#" or
// "$" outside quotes, no backslash in a string literal, closed quotes, balanced parentheses.
bool isSingleCondition(const CString& text);
// The connection string with the values of PWD and Password replaced by "***", for traces.
CString redactConnectionString(const CString& connectionString);

} // namespace dastrell
