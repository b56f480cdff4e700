// The SQL text of a trend item's queries: polling and range queries with their previous and next
// points, the maximum key, the minimum and maximum key, literals for bound values, the index hint, and
// the checks that keep a definition's texts from changing what a query does.
//
// A definition's table and column names enter the text only when they are names, and its filter only
// when it is one condition, both by the grammar of sql_condition.h under the lexical rules of the
// connected database system; the filter always in parentheses, so that it cannot widen the key and tag
// conditions. A tag name is always a quoted literal. Anything else is E_QDR_BAD_DEFINITION. The texts
// that pass enter the query unchanged.
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/com_variant.h"
#include "platform/db/ado_types.h"
#include "platform/db/dialect.h"
#include "server/contract/dastrell_contract.h"
#include "server/sample_converter.h"
#include "server/sql_condition.h"

#include <array>
#include <vector>

// One row of the indexes schema rowset.
struct CIndexColumn {
    CString indexName;
    LONG ordinalPosition;
    CString columnName;
};

// A value bound to one "?" marker of a query; a query's values are in the order of its markers.
struct CQueryParameter {
    vodid::db::DataTypeEnum type;
    CComVariant value;
};
using CQueryParameters = std::vector<CQueryParameter>;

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

    // The database system, from the connection's "DBMS Name"; it decides the lexical rules of names,
    // filter and literals, the row-limit form and whether the previous and next points and the index
    // hint apply. The queries are built only once it is set (E_UNEXPECTED before).
    void SetDbmsName(const CString& name);
    const CString& DbmsName() const { return m_dbmsName; }
    bool isOracle() const;
    bool isSqlServer() const;
    bool isSqlite() const { return m_dialect == vodid::db::Dialect::SQLite; }

    // S_OK when every table, column and filter text is acceptable; E_QDR_BAD_DEFINITION otherwise
    // (also for an empty table name and a definition that selects no column). The filter is checked as
    // the queries use it: whole with its marker removed, and its part before the marker. Before the
    // database system is known, a definition is acceptable when it is so for one of them. The verdict
    // is kept until a text or the system changes.
    HRESULT CheckDefinition() const;

    // Settles the separate-time-field decision when it is still unknown: 1 when bUseTimeField is set and
    // KeyField and TimeField are both non-empty and differ, else 0. Kept for the item's lifetime.
    void SettleSeparateTimeField(BOOL bUseTimeField);
    int SeparateTimeField() const { return m_separateTimeField; }

    // The range or polling query. lower is required (E_POINTER when null; empty: no lower condition);
    // upper may be null (no upper bound) or empty (no upper condition, but the lower one becomes >=).
    // n > 0: the previous-point (lower given) or next-point (upper given) query of n rows.
    // With lowerParameters, a lower bound that is a timestamp or an integer literal enters the text as
    // parameter markers and its values go to *lowerParameters (emptied first), so that the text is the
    // same whatever the bound (the poll's start point); any other lower bound stays a literal.
    HRESULT buildSQLRangeString(CString* query, const CString* lower, const CString* upper,
                                BOOL bUseTimeField, LONG n, CQueryParameters* lowerParameters = nullptr);
    // A bound's SQL literal: a VT_DATE as a timestamp literal, a VT_BSTR as it is (callers quote client
    // strings first), anything else by the variant conversion to text (VT_EMPTY: empty).
    static void FmtDateTime(CString* literal, const VARIANT& value);
    HRESULT FmtDateTimePair(CString* query, const VARIANT& lower, const VARIANT& upper, BOOL bUseTimeField,
                            LONG n);
    // 'text' with every single quote doubled; on MySQL/MariaDB, where a backslash escapes in a string,
    // every backslash too.
    static CString SqlStringLiteral(const CString& text,
                                    vodid::db::Dialect dialect = vodid::db::Dialect::Unknown);
    // A string literal for the connected system.
    CString StringLiteral(const CString& text) const { return SqlStringLiteral(text, m_dialect); }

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
    HRESULT checkFor(vodid::db::Dialect dialect) const;
    HRESULT checkBeforeBuilding() const;
    // The column a range's bounds compare (settles the separate-time-field decision).
    const CString& boundColumn(BOOL bUseTimeField);
    // The SQL of a bound's literal, or of a text derived from it ('...'): written in place, or a marker
    // with its value appended to parameters when they are given.
    struct BoundPlacer {
        CQueryParameters* parameters;
        vodid::db::Dialect dialect;
        CString literal(const CString& literal) const;
        CString text(const CString& text) const;
    };
    CString timeCondition(const CString& column, const char16_t* op, const CString& literal,
                          const BoundPlacer& place) const;

    CString m_dbmsName;
    vodid::db::Dialect m_dialect = vodid::db::Dialect::Unknown;
    bool m_dbmsKnown = false;
    int m_separateTimeField = -1;

    // The texts and system of the last check, and its verdict (polls build the same query again).
    struct Checked {
        std::array<CString, 7> texts;
        vodid::db::Dialect dialect = vodid::db::Dialect::Unknown;
        bool dbmsKnown = false;
        bool valid = false;
        HRESULT verdict = E_FAIL;
    };
    mutable Checked m_checked;
    TimeStorage m_keyStorage = TimeStorage::Unknown;
    TimeStorage m_timeStorage = TimeStorage::Unknown;
};
