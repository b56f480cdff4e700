// The tables and indexes schema rowsets, built from the ODBC catalog functions.
#include "platform/db/com_error.h"
#include "platform/db/connection.h"
#include "platform/db/result_fetch.h"

#include "platform/base/text_convert.h"

#include <algorithm>
#include <optional>

namespace vodid::db {

namespace {

// Reads a cell as text whatever kind it was stored as, so callers need not know which type the
// driver chose for a catalog column. A null cell and a column index past the end both come back as
// nullopt, so a result set with fewer columns than expected reads as nulls.
std::optional<std::u16string> textAt(const Recordset& rs, size_t col, size_t row) {
    if (col >= rs.columnCount()) return std::nullopt;
    const ColumnStore& c = rs.column(col);
    if (c.isNull(row)) return std::nullopt;
    switch (c.kind()) {
    case CellKind::Text:
        return std::u16string(c.text(row));
    case CellKind::Integer:
    case CellKind::Boolean:
        return fromUtf8(std::to_string(c.integer(row)));
    default:
        // Kinds not listed above are read as a double, and std::to_string prints six decimals: 1.5
        // becomes "1.500000".
        return fromUtf8(std::to_string(c.real(row)));
    }
}

// The integer counterpart of textAt, with the same nullopt for null cells and absent columns. Text
// is parsed as decimal, and reals lose their fraction, so 2.9 gives 2.
std::optional<int64_t> intAt(const Recordset& rs, size_t col, size_t row) {
    if (col >= rs.columnCount()) return std::nullopt;
    const ColumnStore& c = rs.column(col);
    if (c.isNull(row)) return std::nullopt;
    switch (c.kind()) {
    case CellKind::Integer:
    case CellKind::Boolean:
        return c.integer(row);
    case CellKind::Text: {
        std::string t = toUtf8(c.text(row));
        char* end = nullptr;
        long long v = std::strtoll(t.c_str(), &end, 10);
        // No digits were consumed, so the text is treated as null, not as 0. A numeric prefix is
        // enough to pass: "12abc" gives 12.
        if (end == t.c_str()) return std::nullopt;
        return v;
    }
    default:
        return static_cast<int64_t>(c.real(row));
    }
}

// Appends exactly one cell in either case. Columns are filled independently of each other, so
// skipping a null would shift the later values of this column against its neighbours.
void putText(ColumnStore& c, const std::optional<std::u16string>& v) {
    if (v)
        c.appendText(*v);
    else
        c.appendNull();
}

void putInt(ColumnStore& c, const std::optional<int64_t>& v) {
    if (v)
        c.appendInteger(*v);
    else
        c.appendNull();
}

ColumnInfo textColumn(const char16_t* name) {
    return {name, adVarWChar, VT_BSTR, 128, 0, 0};
}

// Catalog arguments: an empty restriction is a null pointer (no restriction).
SQLWCHAR* arg(const std::u16string& s) {
    // The pointer refers to the caller's string, which therefore has to outlive the catalog call.
    return s.empty() ? nullptr : sqlText(s);
}
// Must be paired with arg() on the same string: length 0 goes with the null pointer, SQL_NTS with
// terminated text.
SQLSMALLINT argLength(const std::u16string& s) {
    return s.empty() ? 0 : SQL_NTS;
}

// Lets callers pass fewer restrictions than the rowset defines; a missing one reads as empty,
// which means no restriction. The result refers into r or to the static string, so it stays valid
// as long as r does.
const std::u16string& restriction(const std::vector<std::u16string>& r, size_t i) {
    static const std::u16string kNone;
    return i < r.size() ? r[i] : kNone;
}

// Escapes the search-pattern characters of a catalog function's pattern argument.
std::u16string escapePattern(const std::u16string& s, const std::u16string& escape) {
    // Without an escape sequence nothing can be quoted, so the text goes through as it is and any
    // _ or % in it acts as a wildcard.
    if (escape.empty()) return s;
    std::u16string out;
    for (char16_t c : s) {
        // With a backslash as the escape, MY_T becomes MY\_T, and a backslash in the name is
        // itself doubled so that it is not taken for an escape.
        if (c == u'_' || c == u'%' || std::u16string_view(escape) == std::u16string_view(&c, 1))
            out += escape;
        out += c;
    }
    return out;
}

// ODBC index types to the rowset's TYPE: B-tree (clustered), hash, other.
int64_t indexType(int64_t odbcType) {
    switch (odbcType) {
    case SQL_INDEX_CLUSTERED:
        return 1;
    case SQL_INDEX_HASHED:
        return 2;
    // Also takes SQL_INDEX_OTHER, which openSchemaIndexes substitutes when the driver reports no
    // type.
    default:
        return 4;
    }
}

} // namespace

// Restrictions are positional and depend on the schema. Tables take catalog, schema, table name,
// table type; indexes take catalog, schema, index name, index type, table name. The recordset is
// handed out once its loader has returned, so an exception on the way leaves the caller without a
// partial one.
RecordsetPtr Connection::OpenSchema(SchemaEnum schema, const std::vector<std::u16string>& restrictions) {
    if (!dbc_) throw ComError(adErrObjectClosed, u"Operation is not allowed when the object is closed.");
    RecordsetPtr rs = Recordset::Create();
    switch (schema) {
    case adSchemaTables:
        openSchemaTables(*rs, restrictions);
        break;
    case adSchemaIndexes:
        openSchemaIndexes(*rs, restrictions);
        break;
    default:
        throw ComError(adErrFeatureNotAvailable,
                       u"Object or provider is not capable of performing requested operation.");
    }
    return rs;
}

void Connection::openSchemaTables(Recordset& rs, const std::vector<std::u16string>& r) {
    checkLink();
    const std::u16string escape = [&] {
        std::u16string e(8, u'\0');
        SQLSMALLINT bytes = 0;
        if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_, SQL_SEARCH_PATTERN_ESCAPE, e.data(), 16, &bytes)))
            return std::u16string();
        // The driver reports bytes, while the string counts two-byte units: 2 bytes give length 1.
        // The reported length can exceed the buffer when the value was truncated, so it is capped
        // at 7 units, the 8 allocated less the terminator. A negative count is raised to 0 before
        // the cast would turn it into a huge size.
        e.resize(std::min<size_t>(7, static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / 2));
        return e;
    }();
    const std::u16string catalog = restriction(r, 0);
    const std::u16string schema = escapePattern(restriction(r, 1), escape);
    const std::u16string name = escapePattern(restriction(r, 2), escape);
    // Not escaped, because SQLTables reads this argument as a list of type names and not as a
    // search pattern.
    const std::u16string type = restriction(r, 3);
    Recordset raw;
    {
        StatementHandle stmt(newStatement());
        SQLRETURN rc = SQLTablesW(stmt.get(), arg(catalog), argLength(catalog), arg(schema),
                                  argLength(schema), arg(name), argLength(name), arg(type), argLength(type));
        if (!SQL_SUCCEEDED(rc)) raise(SQL_HANDLE_STMT, stmt.get(), DiagContext::Statement);
        fetchResult(raw, stmt.get(), *this);
    }
    // The five columns stand in the order SQLTables returns them, which is why the loop below can
    // copy by the same index on both sides.
    rs.beginLoad({textColumn(u"TABLE_CATALOG"), textColumn(u"TABLE_SCHEMA"), textColumn(u"TABLE_NAME"),
                  textColumn(u"TABLE_TYPE"), textColumn(u"DESCRIPTION")},
                 std::vector<CellKind>(5, CellKind::Text));
    const size_t rows = static_cast<size_t>(raw.GetRecordCount());
    for (size_t row = 0; row < rows; ++row)
        for (size_t col = 0; col < 5; ++col)
            putText(rs.column(col), textAt(raw, col, row));
    rs.endLoad(rows);
}

void Connection::openSchemaIndexes(Recordset& rs, const std::vector<std::u16string>& r) {
    checkLink();
    const std::u16string& catalog = restriction(r, 0);
    const std::u16string& schema = restriction(r, 1);
    const std::u16string& indexName = restriction(r, 2);
    const std::u16string& typeText = restriction(r, 3);
    const std::u16string& tableName = restriction(r, 4);
    const bool byType = !typeText.empty();
    // Compared with the result of indexType, not with the raw ODBC code: "1" selects clustered
    // indexes. Text without a leading number yields 0, which matches no index.
    const int64_t typeWanted = byType ? std::strtoll(toUtf8(typeText).c_str(), nullptr, 10) : 0;

    struct Table {
        std::u16string catalog, schema, name;
    };
    std::vector<Table> tables;
    // SQLStatistics works on one named table, so without a table restriction the tables are listed
    // first and queried one by one.
    if (!tableName.empty()) {
        tables.push_back({catalog, schema, tableName});
    } else {
        // Schema is passed unescaped because openSchemaTables escapes it itself. The type "TABLE"
        // keeps views and other kinds out of the list.
        RecordsetPtr all = OpenSchema(adSchemaTables, {catalog, schema, u"", u"TABLE"});
        for (size_t row = 0; row < static_cast<size_t>(all->GetRecordCount()); ++row)
            tables.push_back({textAt(*all, 0, row).value_or(u""), textAt(*all, 1, row).value_or(u""),
                              textAt(*all, 2, row).value_or(u"")});
    }

    // Column definitions and cell kinds are parallel lists of 16 entries, and the numeric column
    // indexes in the fill loop below depend on this order.
    rs.beginLoad({textColumn(u"TABLE_CATALOG"),
                  textColumn(u"TABLE_SCHEMA"),
                  textColumn(u"TABLE_NAME"),
                  textColumn(u"INDEX_CATALOG"),
                  textColumn(u"INDEX_SCHEMA"),
                  textColumn(u"INDEX_NAME"),
                  {u"PRIMARY_KEY", adBoolean, VT_BOOL, 2, 0, 0},
                  {u"UNIQUE", adBoolean, VT_BOOL, 2, 0, 0},
                  {u"CLUSTERED", adBoolean, VT_BOOL, 2, 0, 0},
                  {u"TYPE", adSmallInt, VT_I2, 2, 0, 0},
                  {u"ORDINAL_POSITION", adInteger, VT_I4, 4, 0, 0},
                  textColumn(u"COLUMN_NAME"),
                  {u"COLLATION", adSmallInt, VT_I2, 2, 0, 0},
                  {u"CARDINALITY", adBigInt, VT_I8, 8, 0, 0},
                  {u"PAGES", adInteger, VT_I4, 4, 0, 0},
                  textColumn(u"FILTER_CONDITION")},
                 {CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
                  CellKind::Text, CellKind::Boolean, CellKind::Boolean, CellKind::Boolean, CellKind::Integer,
                  CellKind::Integer, CellKind::Text, CellKind::Integer, CellKind::Integer, CellKind::Integer,
                  CellKind::Text});
    size_t rows = 0;
    for (const Table& t : tables) {
        // The primary key's name and columns, to flag its index; a driver without the call has none.
        std::u16string pkName;
        std::vector<std::u16string> pkColumns;
        {
            // The key lookup is optional, so the error collection is copied first and put back if
            // the lookup throws; a failure here then leaves no trace for the caller.
            Errors saved = errors_;
            try {
                StatementHandle stmt(newStatement());
                if (SQL_SUCCEEDED(SQLPrimaryKeysW(stmt.get(), arg(t.catalog), argLength(t.catalog),
                                                  arg(t.schema), argLength(t.schema), sqlText(t.name),
                                                  SQL_NTS))) {
                    Recordset keys;
                    fetchResult(keys, stmt.get(), *this);
                    std::vector<std::pair<int64_t, std::u16string>> seq;
                    for (size_t row = 0; row < static_cast<size_t>(keys.GetRecordCount()); ++row) {
                        seq.emplace_back(intAt(keys, 4, row).value_or(0), textAt(keys, 3, row).value_or(u""));
                        if (pkName.empty()) pkName = textAt(keys, 5, row).value_or(u"");
                    }
                    // Orders the key columns by their sequence number: (2, B), (1, A) becomes A,
                    // B. The comparison with an index's columns further down depends on the order.
                    std::sort(seq.begin(), seq.end());
                    for (auto& s : seq)
                        pkColumns.push_back(std::move(s.second));
                }
            } catch (const ComError&) {
                errors_ = saved;
                // The exception may come after some values were read, and a partial key could flag
                // the wrong index.
                pkName.clear();
                pkColumns.clear();
            }
        }

        Recordset raw;
        {
            StatementHandle stmt(newStatement());
            // SQL_INDEX_ALL includes non-unique indexes. With SQL_QUICK the driver supplies
            // cardinality and pages only if they are readily available, so both may be null.
            SQLRETURN rc =
                SQLStatisticsW(stmt.get(), arg(t.catalog), argLength(t.catalog), arg(t.schema),
                               argLength(t.schema), sqlText(t.name), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
            if (!SQL_SUCCEEDED(rc)) raise(SQL_HANDLE_STMT, stmt.get(), DiagContext::Statement);
            fetchResult(raw, stmt.get(), *this);
        }
        const size_t n = static_cast<size_t>(raw.GetRecordCount());
        // Rows of one index are consecutive; collect each index's columns to recognise the key.
        size_t row = 0;
        while (row < n) {
            const std::optional<std::u16string> name = textAt(raw, 5, row);
            size_t end = row + 1;
            // Comparing optionals makes two null names equal, so adjacent unnamed rows form one
            // group and are skipped together.
            while (end < n && textAt(raw, 5, end) == name)
                ++end;
            const int64_t odbcType = intAt(raw, 6, row).value_or(SQL_INDEX_OTHER);
            // Table statistics rows describe the table and not an index. The filters look at the
            // group's first row and drop or keep the index as a whole.
            if (!name || odbcType == SQL_TABLE_STAT || (!indexName.empty() && *name != indexName) ||
                (byType && typeWanted != indexType(odbcType))) {
                row = end;
                continue;
            }
            // The source column is NON_UNIQUE, hence the inversion: 0 means unique. Null counts as
            // non-unique.
            const bool unique = intAt(raw, 3, row).value_or(1) == 0;
            std::vector<std::u16string> columns;
            for (size_t k = row; k < end; ++k)
                columns.push_back(textAt(raw, 8, k).value_or(u""));
            // A matching name is enough. Otherwise a unique index over the same columns in the
            // same order qualifies: for a key on A, B an index on A, B is flagged, one on B, A is
            // not.
            const bool primary = (!pkName.empty() && pkName == *name) ||
                                 (unique && !pkColumns.empty() && columns == pkColumns);
            // One output row per index column; the index-wide values are repeated on each.
            for (size_t k = row; k < end; ++k) {
                putText(rs.column(0), textAt(raw, 0, k));
                putText(rs.column(1), textAt(raw, 1, k));
                putText(rs.column(2), textAt(raw, 2, k));
                // SQLStatistics has no separate index catalog, so the table's is used.
                putText(rs.column(3), textAt(raw, 0, k));
                std::optional<std::u16string> qualifier = textAt(raw, 4, k);
                // Without an index qualifier the index is reported under the table's schema.
                putText(rs.column(4), qualifier ? qualifier : textAt(raw, 1, k));
                putText(rs.column(5), name);
                rs.column(6).appendBoolean(primary);
                rs.column(7).appendBoolean(unique);
                rs.column(8).appendBoolean(odbcType == SQL_INDEX_CLUSTERED);
                rs.column(9).appendInteger(indexType(odbcType));
                putInt(rs.column(10), intAt(raw, 7, k));
                putText(rs.column(11), textAt(raw, 8, k));
                std::optional<std::u16string> order = textAt(raw, 9, k);
                // "D" gives 2 (descending), other text 1 (ascending); null stays null.
                putInt(rs.column(12), !order ? std::nullopt : std::optional<int64_t>(*order == u"D" ? 2 : 1));
                putInt(rs.column(13), intAt(raw, 10, k));
                putInt(rs.column(14), intAt(raw, 11, k));
                putText(rs.column(15), textAt(raw, 12, k));
                ++rows;
            }
            row = end;
        }
    }
    // The count covers the rows of every table, and each of the 16 columns has received one cell
    // per counted row.
    rs.endLoad(rows);
}

} // namespace vodid::db
