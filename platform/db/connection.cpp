/*
 * Opens an ODBC connection, runs SQL on it and turns driver failures into a ComError with a filled
 * error list. Fresh and prepared statements take the same path: checkLink, then execute, then
 * loadResult, which passes rows to fetchResult or reports the affected count. The dialect is known
 * only after connecting; it decides how SQL text reaches the driver, how the session is made
 * read-only and whether the database file is watched. release undoes an open connection for Close,
 * for the destructor and for an Open that fails after connecting.
 */
#include "platform/db/connection.h"

#include "platform/base/connection_string.h"
#include "platform/base/text_convert.h"
#include "platform/db/com_error.h"
#include "platform/db/connection_string_check.h"
#include "platform/db/file_watch.h"
#include "platform/db/result_fetch.h"
#include "platform/db/sqlite_guard.h"

#include <optional>

#include <sys/stat.h>

namespace vodid::db {

namespace {

constexpr char16_t kSource[] = u"ODBC";

[[noreturn]] void closedError() {
    throw ComError(adErrObjectClosed, u"Operation is not allowed when the object is closed.");
}

std::u16string infoText(SQLHDBC dbc, SQLUSMALLINT item) {
    std::u16string value(512, u'\0');
    SQLSMALLINT bytes = 0;
    SQLRETURN rc = SQLGetInfoW(dbc, item, value.data(),
                               static_cast<SQLSMALLINT>(value.size() * sizeof(char16_t)), &bytes);
    if (!SQL_SUCCEEDED(rc)) return {};
    // The driver reports bytes, not characters, and the full length even when it had to cut the
    // value. 8 bytes give 4 characters; 2000 bytes would give 1000 and are held to the 511 that
    // fit before the terminator.
    value.resize(
        std::min(value.size() - 1, static_cast<size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(char16_t)));
    return value;
}

} // namespace

Connection::~Connection() {
    if (dbc_) release();
}

void Connection::Open(std::u16string_view connectionString, std::u16string_view userId,
                      std::u16string_view password, LONG options) {
    if (dbc_) throw ComError(adErrObjectOpen, u"Operation is not allowed when the object is open.");
    if (options != adConnectUnspecified && options != adAsyncConnect && options != 0)
        throw ComError(adErrInvalidArgument,
                       u"Arguments are of the wrong type, are out of acceptable range, or "
                       u"are in conflict with one another.");
    // Read-only means the read bit is set and the write bit is not; share flags in the mode play
    // no part, and adModeUnknown counts as writable.
    const bool readOnly = (mode_ & adModeReadWrite) == adModeRead;
    std::u16string full;
    DriverFamily family = DriverFamily::Unknown;
    if (restricted_) {
        CheckedConnectionString checked = checkConnectionString(connectionString);
        if (!checked.refusal.empty())
            raise(DB_E_BADINITSTRING, u"The connection string is refused: " + checked.refusal + u".");
        family = checked.family;
        // A read-only connection must not create a missing SQLite database file, whatever the
        // string asks.
        if (readOnly && family == DriverFamily::SQLite) {
            // The caller's own NoCreat goes first, so that the key appears once, with the value
            // set here.
            std::erase_if(checked.attributes,
                          [](const ConnectionAttribute& a) { return sameConnectionKey(a.key, u"NoCreat"); });
            checked.attributes.push_back({u"NoCreat", u"1"});
        }
        full = composeConnectionString(checked.attributes);
        for (ConnectionAttribute& a : checked.attributes)
            std::fill(a.value.begin(), a.value.end(), u'\0'); // it may hold a password
    } else {
        full = connectionString;
        family = driverFamily(parseConnectionString(full).attributes);
        // (The driver's StepAPI=1 would save its copy of a whole result set, ~200 bytes a row, but then
        // reports every expression column, MIN and MAX included, as text; so it is left to the caller.)
        if (readOnly && family == DriverFamily::SQLite && !hasConnectionAttribute(full, u"NoCreat"))
            appendConnectionAttribute(full, u"NoCreat", u"1");
    }
    if (!userId.empty()) appendConnectionAttribute(full, u"UID", userId);
    if (!password.empty()) appendConnectionAttribute(full, u"PWD", password);
    // Uses the family worked out from the string, since dialect_ stays Unknown until the driver
    // has been asked.
    if (family == DriverFamily::SQLite) denySqliteExtensionLoading();

    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, odbcEnvironment(), &dbc)))
        raise(E_FAIL, u"A connection handle could not be allocated.");
    // A login timeout counts only if set before connecting. The attribute is an integer passed in
    // the pointer argument; a negative setting becomes 0, which waits without limit.
    SQLSetConnectAttrW(
        dbc, SQL_ATTR_LOGIN_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max<LONG>(connectionTimeout_, 0))), 0);
    if (readOnly)
        SQLSetConnectAttrW(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    // Taken now because the string is wiped right after the connect, and the file name is needed
    // later for the watch.
    const std::u16string databaseFile = connectionAttribute(full, u"Database");
    SQLRETURN rc =
        SQLDriverConnectW(dbc, nullptr, sqlText(full), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(full.begin(), full.end(), u'\0'); // it may hold a password
    if (!SQL_SUCCEEDED(rc)) {
        // The records belong to the handle, so they are read before it is freed.
        std::vector<DiagRecord> records = readDiagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        raise(std::move(records), DiagContext::Connect);
    }
    // From here the connection counts as open, which the steps below need: the read-only statement
    // runs through runInto, and checkLink refuses a null handle. Any failure must therefore go
    // through release.
    dbc_ = dbc;
    try {
        readProperties();
        // The file is the one the string names, or for a data source the driver's current catalog.
        const std::u16string file =
            databaseFile.empty() ? properties_.GetItem(u"Current Catalog").text() : databaseFile;
        if (dialect_ == Dialect::SQLite && !file.empty() && file != u":memory:") {
            struct stat st {};
            std::string path = toUtf8(file);
            // Watched before its identity is taken, so that no change falls between the two.
            auto watch = std::make_shared<FileWatch>(path);
            const uint64_t seen = watch->events();
            // If the file cannot be examined, sqliteFile_ stays empty and checkLink does no file
            // check for this connection.
            if (::stat(path.c_str(), &st) == 0) {
                sqliteWatch_ = std::move(watch);
                sqliteWatchSeen_ = seen;
                sqliteFile_ = std::move(path);
                sqliteDevice_ = st.st_dev;
                sqliteInode_ = st.st_ino;
            }
        }
        // Comes after readProperties, which sets the dialect that picks the statement. If the
        // statement fails, Open fails too, rather than leaving a session that can write.
        if (readOnly) applyReadOnlySession();
    } catch (...) {
        release();
        throw;
    }
}

void Connection::readProperties() {
    std::vector<Property> items;
    items.emplace_back(u"Current Catalog", infoText(dbc_, SQL_DATABASE_NAME));
    items.emplace_back(u"Data Source Name", infoText(dbc_, SQL_DATA_SOURCE_NAME));
    items.emplace_back(u"DBMS Name", infoText(dbc_, SQL_DBMS_NAME));
    items.emplace_back(u"DBMS Version", infoText(dbc_, SQL_DBMS_VER));
    items.emplace_back(u"Driver Name", infoText(dbc_, SQL_DRIVER_NAME));
    items.emplace_back(u"Driver Version", infoText(dbc_, SQL_DRIVER_VER));
    items.emplace_back(u"Identifier Quote Char", infoText(dbc_, SQL_IDENTIFIER_QUOTE_CHAR));
    // Index 2 is "DBMS Name" in the list above; an item inserted before it would shift the dialect
    // detection to another value.
    dialect_ = dialectFromDbmsName(items[2].text());
    properties_.assign(std::move(items));
}

void Connection::applyReadOnlySession() {
    const char16_t* sql = nullptr;
    switch (dialect_) {
    case Dialect::SQLite:
        sql = u"PRAGMA query_only = 1";
        break;
    case Dialect::PostgreSQL:
        sql = u"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
        break;
    case Dialect::MySQL:
        sql = u"SET SESSION TRANSACTION READ ONLY";
        break;
    default:
        return; // the driver's access mode is all there is
    }
    Recordset ignored;
    runInto(ignored, sql, nullptr);
}

void Connection::release() {
    // Statements still held by commands lose their handles before the disconnect. The shared
    // object survives with a null handle, which tells Command::runInto to prepare again.
    for (const std::weak_ptr<PreparedStatement>& p : prepared_)
        if (std::shared_ptr<PreparedStatement> s = p.lock()) freeStatement(*s);
    prepared_.clear();
    // ODBC refuses to disconnect while a transaction is open, so a refusal is answered with a
    // rollback and a second try.
    if (!SQL_SUCCEEDED(SQLDisconnect(dbc_))) {
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        SQLDisconnect(dbc_);
    }
    // Fails only for a handle the driver manager still holds connected; it is then left behind.
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
    properties_.Clear();
    dialect_ = Dialect::Unknown;
    sqliteFile_.clear();
    sqliteWatch_.reset();
}

void Connection::Close() {
    if (!dbc_) closedError();
    release();
}

RecordsetPtr Connection::Execute(std::u16string_view commandText, LONG* recordsAffected, LONG options) {
    if (!dbc_) closedError();
    if (recordsAffected) *recordsAffected = -1;
    std::u16string text(commandText);
    if ((options & ~adExecuteNoRecords) == adCmdTable) text = u"SELECT * FROM " + text;
    RecordsetPtr rs = Recordset::Create();
    runInto(*rs, text, recordsAffected);
    return rs;
}

// The caller owns the returned handle. The timeout is copied at this point, so a prepared
// statement keeps the one in force when it was prepared.
SQLHSTMT Connection::newStatement() {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt)))
        raise(SQL_HANDLE_DBC, dbc_, DiagContext::Statement);
    if (commandTimeout_ > 0)
        SQLSetStmtAttrW(stmt, SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(commandTimeout_)), 0);
    return stmt;
}

void Connection::checkLink() {
    if (!dbc_) closedError();
    if (sqliteFile_.empty()) return;
    // SQLite keeps reading a deleted or replaced file through its open descriptor; for the caller
    // the database has gone away all the same. The path is looked at only after an event on the file.
    const uint64_t events = sqliteWatch_->events();
    if (events == sqliteWatchSeen_) return;
    struct stat st {};
    // A new file under the same path has another inode or device, so a replacement is noticed as
    // well as a removal.
    if (::stat(sqliteFile_.c_str(), &st) != 0 || st.st_dev != sqliteDevice_ || st.st_ino != sqliteInode_)
        raise(E_FAIL, u"The database file has been removed or replaced: " + fromUtf8(sqliteFile_), u"08S01");
    // Reached only when the file is still the same one. After a failure the old count stays, so
    // later calls look again and keep failing until the connection is reopened.
    sqliteWatchSeen_ = events;
}

std::shared_ptr<PreparedStatement> Connection::prepare(const std::u16string& source) {
    checkLink();
    auto statement = std::make_shared<PreparedStatement>();
    StatementHandle stmt(newStatement());
    SQLRETURN rc;
    if (dialect_ == Dialect::SQLite) {
        std::string utf8 = toUtf8(source); // as runInto: the driver's narrow calls take UTF-8
        rc = SQLPrepare(stmt.get(), reinterpret_cast<SQLCHAR*>(utf8.data()),
                        static_cast<SQLINTEGER>(utf8.size()));
    } else {
        rc = SQLPrepareW(stmt.get(), sqlText(source), static_cast<SQLINTEGER>(source.size()));
    }
    if (!SQL_SUCCEEDED(rc)) raise(SQL_HANDLE_STMT, stmt.get(), DiagContext::Statement);
    // Until this point the local handle owns the statement, so a failed prepare frees it; from
    // here the shared object carries it.
    statement->stmt = stmt.release();
    // Entries of dropped commands are cleared at each prepare, which keeps the list from growing
    // with statements long gone.
    std::erase_if(prepared_, [](const std::weak_ptr<PreparedStatement>& p) { return p.expired(); });
    prepared_.push_back(statement);
    return statement;
}

void Connection::freeStatement(PreparedStatement& statement) {
    if (statement.stmt) SQLFreeHandle(SQL_HANDLE_STMT, statement.stmt);
    // The null marks the statement as freed, for a second call here and for the checks before a
    // run.
    statement.stmt = nullptr;
}

void Connection::runPrepared(Recordset& rs, PreparedStatement& statement, LONG* recordsAffected,
                             const Parameters* parameters) {
    checkLink();
    if (!statement.stmt) raise(E_FAIL, u"The prepared statement was freed with its connection.");
    // The cursor is closed and the columns unbound after every run, so that the next run starts afresh
    // and holds no lock between runs.
    struct CloseCursor {
        SQLHSTMT stmt;
        ~CloseCursor() {
            SQLFreeStmt(stmt, SQL_CLOSE);
            SQLFreeStmt(stmt, SQL_UNBIND);
        }
    } closer{statement.stmt};
    std::optional<BoundParameters> bound;
    // A null source makes execute run the statement already prepared. If this or the loading
    // throws, the closer still resets the statement for its next run.
    const SQLRETURN rc = execute(statement.stmt, nullptr, parameters, bound);
    loadResult(rs, statement.stmt, rc, recordsAffected);
}

void Connection::runInto(Recordset& rs, const std::u16string& source, LONG* recordsAffected,
                         const Parameters* parameters) {
    checkLink();
    StatementHandle stmt(newStatement());
    // Declared after the statement handle and so destroyed before it; the bound values outlive the
    // reading of the rows.
    std::optional<BoundParameters> bound;
    const SQLRETURN rc = execute(stmt.get(), &source, parameters, bound);
    loadResult(rs, stmt.get(), rc, recordsAffected);
}

// Failures to bind are raised here, but the result of the run itself is returned unchecked,
// because loadResult must tell SQL_NO_DATA from an error.
SQLRETURN Connection::execute(SQLHSTMT stmt, const std::u16string* source, const Parameters* parameters,
                              std::optional<BoundParameters>& bound) {
    if (parameters && parameters->GetCount() > 0) {
        bound.emplace(stmt, *parameters, dialect_);
        if (!SQL_SUCCEEDED(bound->result())) raise(SQL_HANDLE_STMT, stmt, DiagContext::Statement);
    }
    if (!source) return SQLExecute(stmt);
    if (dialect_ == Dialect::SQLite) {
        // The SQLite driver garbles characters outside the BMP in wide SQL text; its narrow calls
        // take UTF-8 as it is.
        std::string utf8 = toUtf8(*source);
        return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(utf8.data()),
                             static_cast<SQLINTEGER>(utf8.size()));
    }
    return SQLExecDirectW(stmt, sqlText(*source), static_cast<SQLINTEGER>(source->size()));
}

void Connection::loadResult(Recordset& rs, SQLHSTMT stmt, SQLRETURN rc, LONG* recordsAffected) {
    // SQL_NO_DATA is how ODBC reports an update or delete that matched no row. It is no failure:
    // the column count is skipped and 0 rows are reported below.
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc)) raise(SQL_HANDLE_STMT, stmt, DiagContext::Statement);
    SQLSMALLINT columns = 0;
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)))
        raise(SQL_HANDLE_STMT, stmt, DiagContext::Statement);
    // A result with columns is a query; its rows are loaded and recordsAffected keeps what the
    // caller put there, -1 from either Execute.
    if (columns > 0) {
        fetchResult(rs, stmt, *this);
    } else if (recordsAffected) {
        SQLLEN n = -1;
        if (rc != SQL_NO_DATA)
            SQLRowCount(stmt, &n);
        else
            n = 0;
        *recordsAffected = static_cast<LONG>(n);
    }
}

void Connection::raise(SQLSMALLINT handleType, SQLHANDLE handle, DiagContext context) {
    raise(readDiagnostics(handleType, handle), context);
}

void Connection::raise(std::vector<DiagRecord> records, DiagContext context) {
    const HRESULT hr = hresultFromDiagnostics(records, context, dialect_ == Dialect::SQLite);
    std::u16string description;
    // States of class 01 are warnings. With records 01000 and 42S02, the text comes from the
    // second. It is copied before the loop below moves the messages out of the records.
    for (const DiagRecord& r : records)
        if (r.sqlState.substr(0, 2) != u"01") {
            description = r.message;
            break;
        }
    // With warnings alone the first one supplies the text; with no records at all a general text
    // does, and the error list still gets one entry.
    if (description.empty()) description = records.empty() ? u"Unspecified error" : records.front().message;
    std::vector<Error> list;
    for (DiagRecord& r : records)
        list.emplace_back(hr, std::move(r.message), std::move(r.sqlState), r.nativeError, kSource);
    if (list.empty()) list.emplace_back(hr, description, u"", 0, kSource);
    errors_.assign(std::move(list));
    throw ComError(hr, std::move(description));
}

void Connection::raise(HRESULT hr, std::u16string description, std::u16string sqlState) {
    std::vector<Error> list;
    list.emplace_back(hr, description, std::move(sqlState), 0, kSource);
    // The list is replaced before the throw, so a handler finds the entries of this failure and
    // none of an earlier one.
    errors_.assign(std::move(list));
    throw ComError(hr, std::move(description));
}

} // namespace vodid::db
