// An ADO-style connection over an ODBC connection string ("Driver=SQLite3;Database=/path/file.db;").
//
// Failures throw ComError with the OLE DB code a caller would see and fill GetErrors() with every
// diagnostic record of the failure. A lost link (including a SQLite database file that was deleted or
// replaced) is E_FAIL; the connection then still reports adStateOpen, and the caller closes and
// reopens it. One connection is used by one thread at a time.
#pragma once

#include "platform/db/ado_types.h"
#include "platform/db/com_error.h"
#include "platform/db/dialect.h"
#include "platform/db/errors.h"
#include "platform/db/odbc_support.h"
#include "platform/db/parameters.h"
#include "platform/db/properties.h"
#include "platform/db/recordset.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vodid::db {

class FileWatch;

// Layer-internal: a statement prepared on a connection (Command). The connection frees its handle when
// it closes, so that a command prepares again on the connection opened anew.
struct PreparedStatement {
    SQLHSTMT stmt = nullptr;
};

class Connection {
public:
    static ConnectionPtr Create() { return std::make_shared<Connection>(); }

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Recordsets are always client-side static ones; the setting is kept for callers that read it.
    void PutCursorLocation(CursorLocationEnum location) { cursorLocation_ = location; }
    CursorLocationEnum GetCursorLocation() const { return cursorLocation_; }
    // adModeRead opens a read-only connection: the driver's access mode is set and, on SQLite,
    // PostgreSQL and MySQL, the session itself is made read-only; on SQLite the database file is then
    // never created. Set before Open; the default allows writing.
    void PutMode(ConnectModeEnum mode) { mode_ = mode; }
    ConnectModeEnum GetMode() const { return mode_; }
    // Seconds; 0 waits without limit. Defaults 15 and 30.
    void PutConnectionTimeout(LONG seconds) { connectionTimeout_ = seconds; }
    LONG GetConnectionTimeout() const { return connectionTimeout_; }
    void PutCommandTimeout(LONG seconds) { commandTimeout_ = seconds; }
    LONG GetCommandTimeout() const { return commandTimeout_; }

    // For connection strings from outside the program (a data-source definition): Open then opens
    // only what checkConnectionString accepts (no driver named by its library, no key that loads
    // code, runs statements or writes files at connect) and refuses the rest with DB_E_BADINITSTRING.
    // Set before Open; off by default.
    void PutRestricted(bool restricted) { restricted_ = restricted; }
    bool GetRestricted() const { return restricted_; }

    // A non-empty user or password is added to the connection string as UID and PWD. SQLite
    // connections never load extensions through SQL (sqlite_guard.h). options:
    // adConnectUnspecified (or adAsyncConnect, which connects synchronously all the same).
    void Open(std::u16string_view connectionString, std::u16string_view userId = {},
              std::u16string_view password = {}, LONG options = adConnectUnspecified);
    // Throws ComError(adErrObjectClosed) when closed. Never fails on a lost link.
    void Close();
    LONG GetState() const { return dbc_ ? adStateOpen : adStateClosed; }

    Errors& GetErrors() { return errors_; }
    // "Current Catalog", "Data Source Name", "DBMS Name", "DBMS Version", "Driver Name",
    // "Driver Version", "Identifier Quote Char" while open; empty when closed.
    const Properties& GetProperties() const { return properties_; }
    // From "DBMS Name"; Dialect::Unknown when closed.
    Dialect GetDialect() const { return dialect_; }

    // Runs a statement: an open recordset for a query, a closed one otherwise (recordsAffected gets
    // the row count of an insert, update or delete, -1 when unknown).
    RecordsetPtr Execute(std::u16string_view commandText, LONG* recordsAffected = nullptr,
                         LONG options = adCmdText);

    // adSchemaTables: restrictions TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE; columns
    // TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE, DESCRIPTION.
    // adSchemaIndexes: restrictions TABLE_CATALOG, TABLE_SCHEMA, INDEX_NAME, TYPE, TABLE_NAME; one row
    // per index column, in index order: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG,
    // INDEX_SCHEMA, INDEX_NAME, PRIMARY_KEY, UNIQUE, CLUSTERED, TYPE, ORDINAL_POSITION (from 1),
    // COLUMN_NAME, COLLATION, CARDINALITY, PAGES, FILTER_CONDITION.
    // An empty restriction restricts nothing. Other schemas: adErrFeatureNotAvailable.
    RecordsetPtr OpenSchema(SchemaEnum schema, const std::vector<std::u16string>& restrictions = {});

    // ---- layer-internal ------------------------------------------------------------------------
    // Runs source on a new statement, with parameters bound to its markers when given, and loads its
    // rows into rs (left closed when there are none).
    void runInto(Recordset& rs, const std::u16string& source, LONG* recordsAffected,
                 const Parameters* parameters = nullptr);
    // Throws ComError and fills the error list from the handle's diagnostic records.
    [[noreturn]] void raise(SQLSMALLINT handleType, SQLHANDLE handle, DiagContext context);
    [[noreturn]] void raise(std::vector<DiagRecord> records, DiagContext context);
    [[noreturn]] void raise(HRESULT hr, std::u16string description, std::u16string sqlState = {});
    // E_FAIL when the connection is closed underneath (a SQLite file that went away).
    void checkLink();
    SQLHSTMT newStatement();
    // A statement prepared from source, freed by freeStatement or when the connection closes.
    std::shared_ptr<PreparedStatement> prepare(const std::u16string& source);
    void freeStatement(PreparedStatement& statement);
    // Executes a prepared statement and loads its rows into rs as runInto does.
    void runPrepared(Recordset& rs, PreparedStatement& statement, LONG* recordsAffected,
                     const Parameters* parameters = nullptr);

private:
    void loadResult(Recordset& rs, SQLHSTMT stmt, SQLRETURN rc, LONG* recordsAffected);
    // Executes stmt (prepared, or source directly) with the parameters bound into `bound`, which the
    // caller keeps until the rows are read.
    SQLRETURN execute(SQLHSTMT stmt, const std::u16string* source, const Parameters* parameters,
                      std::optional<BoundParameters>& bound);
    void applyReadOnlySession();
    void readProperties();
    void release();
    void openSchemaTables(Recordset& rs, const std::vector<std::u16string>& r);
    void openSchemaIndexes(Recordset& rs, const std::vector<std::u16string>& r);

    SQLHDBC dbc_ = nullptr;
    CursorLocationEnum cursorLocation_ = adUseServer;
    ConnectModeEnum mode_ = adModeUnknown;
    bool restricted_ = false;
    LONG connectionTimeout_ = 15;
    LONG commandTimeout_ = 30;
    Errors errors_;
    Properties properties_;
    Dialect dialect_ = Dialect::Unknown;
    // SQLite: the database file and its identity when opened.
    std::string sqliteFile_;
    dev_t sqliteDevice_ = 0;
    ino_t sqliteInode_ = 0;
    // Events on that file: the file is looked at again (a stat) only after one.
    std::shared_ptr<FileWatch> sqliteWatch_;
    uint64_t sqliteWatchSeen_ = 0;
    std::vector<std::weak_ptr<PreparedStatement>> prepared_;
};

} // namespace vodid::db
