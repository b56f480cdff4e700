/*
 * Keeps data-source definitions and a list of data sources in one SQLite file, and reports
 * failures as an HRESULT with an error text. The reading and writing methods work on the
 * connection that open leaves in db_ and return E_UNEXPECTED without one; create only prepares a
 * file and leaves nothing open. Each query is a Statement that lives inside one method. The column
 * order is shared by the SQL texts, textField and the numeric indexes in find and save, so a new
 * column must be added to all of them together.
 */
#include "host/data_source_editor/definition_database.h"

#include "platform/base/text_convert.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vodid::host {

namespace {

// The text columns come first, in this order, in every statement below.
constexpr int kTextColumnCount = 11;

// NOCASE on UniqueId makes ids that differ only in the case of ASCII letters one key, so find,
// save and remove take "{AB}" and "{ab}" as the same definition.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS Definitions ("
    " UniqueId TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,"
    " AliasName TEXT COLLATE NOCASE, ConnectionString TEXT, TableName TEXT, KeyField TEXT, TimeField TEXT,"
    " TagNameField TEXT, TagName TEXT, QualityField TEXT, ValueField TEXT, AdditionalFilter TEXT,"
    " IsSPT INTEGER NOT NULL DEFAULT 0, IsGMTTime INTEGER NOT NULL DEFAULT 0,"
    " TimeConversionType INTEGER NOT NULL DEFAULT 0, ScaleType INTEGER NOT NULL DEFAULT 0,"
    " ScaleX REAL NOT NULL DEFAULT 0, ScaleY REAL NOT NULL DEFAULT 0)";

// The data sources the definitions are made from: a name and the info text the item browser reads.
constexpr const char* kDataSourceSchema =
    "CREATE TABLE IF NOT EXISTS DataSources (Name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY,"
    " Info TEXT NOT NULL)";

// Result columns count from 0: the texts are 0 to 10 and the numbers 11 to 16, the positions find
// reads. open also prepares this statement to test a file, so a column added here makes it refuse
// databases that lack that column.
constexpr const char* kSelect =
    "SELECT UniqueId, AliasName, ConnectionString, TableName, KeyField, TimeField, TagNameField, TagName,"
    " QualityField, ValueField, AdditionalFilter, IsSPT, IsGMTTime, TimeConversionType, ScaleType, ScaleX,"
    " ScaleY FROM Definitions";

// Parameters count from 1, so each number is one above its column in kSelect: IsSPT is column 11
// there and ?12 here. REPLACE deletes the row with the same id and inserts a new one, so nothing
// of the old row is kept.
constexpr const char* kInsert =
    "INSERT OR REPLACE INTO Definitions (UniqueId, AliasName, ConnectionString, TableName, KeyField,"
    " TimeField, TagNameField, TagName, QualityField, ValueField, AdditionalFilter, IsSPT, IsGMTTime,"
    " TimeConversionType, ScaleType, ScaleX, ScaleY)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

// The text fields in the statements' order.
template <class D> auto textField(D& d, int i) {
    // decltype yields pointers to const when D is const, so one list serves both find, which
    // writes through the pointer, and save, which only reads. The index is not checked and must
    // stay within 0 to 10.
    decltype(&d.UniqueId) fields[kTextColumnCount] = {
        &d.UniqueId,     &d.AliasName, &d.ConnectionString, &d.TableName,  &d.KeyField,        &d.TimeField,
        &d.TagNameField, &d.TagName,   &d.QualityField,     &d.ValueField, &d.AdditionalFilter};
    return fields[i];
}

// One prepared statement, finalized when it goes.
class Statement {
public:
    // A failed prepare leaves s_ null and its code in rc_, so callers look at rc() before they
    // bind or step.
    Statement(sqlite3* db, const std::string& sql) {
        rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr);
    }
    // sqlite3_finalize accepts null, so a failed prepare needs no case of its own.
    ~Statement() { sqlite3_finalize(s_); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    int rc() const { return rc_; }
    sqlite3_stmt* get() const { return s_; }

    // The index counts from 1 and the length is in bytes: three char16_t units are passed as 6.
    // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because a caller passing a
    // plain string, as find does, binds a temporary that is gone before the step.
    void bind(int i, const DataSourceDefinition::Text& t) {
        if (!t)
            sqlite3_bind_null(s_, i);
        else // data() of an empty string is still a pointer: an empty text, not a null
            sqlite3_bind_text16(s_, i, t->data(), static_cast<int>(t->size() * sizeof(char16_t)),
                                SQLITE_TRANSIENT);
    }
    // The column counts from 0. The type is asked first because it is not defined after a
    // conversion, and the text is fetched before its size so that the size is that of the UTF-16
    // form: 6 bytes give 3 units. A NULL comes back as no value, distinct from an empty text.
    DataSourceDefinition::Text text(int column) const {
        if (sqlite3_column_type(s_, column) == SQLITE_NULL) return std::nullopt;
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(s_, column));
        const int bytes = sqlite3_column_bytes16(s_, column);
        return p ? std::u16string(p, static_cast<size_t>(bytes) / sizeof(char16_t)) : std::u16string();
    }

private:
    sqlite3_stmt* s_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// ENOENT means a missing folder here, since create asks the system to make the file itself.
HRESULT from_errno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EROFS:
        return E_ACCESSDENIED;
    default:
        return E_FAIL;
    }
}

std::u16string errno_text(const char* what, int e) {
    return vodid::fromUtf8(std::string(what) + ": " + std::strerror(e));
}

} // namespace

DefinitionDatabase::~DefinitionDatabase() {
    close();
}

// The v2 close permits statements that are still alive: open calls this while its own Statement is
// in scope, and SQLite frees the connection once the last one is finalized. The null makes a
// second close harmless and lets the other methods see that nothing is open.
void DefinitionDatabase::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// An existing folder "/data" and any path ending in a slash get kFileName appended; every other
// path is taken as the file itself. A folder that does not exist is recognised only by its
// trailing slash.
std::string DefinitionDatabase::resolve(const std::u16string& path) {
    std::string file = vodid::toUtf8(path);
    struct stat st {};
    const bool folder =
        (!file.empty() && file.back() == '/') || (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    if (folder) {
        if (file.back() != '/') file += '/';
        file += vodid::toUtf8(kFileName);
    }
    return file;
}

// Call this before any further SQLite call or close() on the connection, because the message is
// that of its latest call. Without a connection the text comes from the code alone.
HRESULT DefinitionDatabase::failure(int rc, const char* what, std::u16string& error) const {
    // SQLite's message names the statement's fault, never a bound value.
    error = vodid::fromUtf8(std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
    // open turns on extended codes, which keep the primary code in the low byte: 264
    // (SQLITE_READONLY_RECOVERY) & 0xFF is 8, SQLITE_READONLY.
    switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return kNotADefinitionDatabase;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return E_ACCESSDENIED;
    case SQLITE_CANTOPEN:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case SQLITE_NOMEM:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

// Makes only the Definitions table; the DataSources table is added by the first open. The file is
// closed again on return, so a caller has to open it before use.
HRESULT DefinitionDatabase::create(const std::u16string& path, std::u16string& error) {
    if (path.empty()) {
        error = u"No configuration database path";
        return E_INVALIDARG;
    }
    const std::string file = resolve(path);
    // O_EXCL: never through a link, never over a file that appeared meanwhile.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Kept at once, as later calls may overwrite errno.
        const int e = errno;
        if (e == EEXIST) { // there already: good when it is a configuration database
            // A local object does the check and closes the file when it goes. An empty file
            // passes, because open gives it its tables.
            DefinitionDatabase existing;
            return existing.open(path, error);
        }
        error = errno_text("Cannot create the configuration database", e);
        return from_errno(e);
    }
    ::fchmod(fd, 0600); // exactly owner-only, whatever the umask; SQLite's journal files take this mode
    ::close(fd);
    DefinitionDatabase made;
    // Without SQLITE_OPEN_CREATE a file that has vanished since is an error, not remade with other
    // permissions.
    const int rc = sqlite3_open_v2(file.c_str(), &made.db_, SQLITE_OPEN_READWRITE, nullptr);
    HRESULT hr = S_OK;
    if (rc != SQLITE_OK)
        hr = made.failure(rc, "Cannot open the new configuration database", error);
    else if (const int r = sqlite3_exec(made.db_, kSchema, nullptr, nullptr, nullptr); r != SQLITE_OK)
        hr = made.failure(r, "Cannot make the configuration database", error);
    // Even a failed open can leave a handle to free, and SQLite should let go of the file before
    // its name is removed.
    made.close();
    // Only a file made by this call gets here, so one that existed before is not deleted. Removing
    // it lets a later try start afresh instead of meeting a half-made database.
    if (FAILED(hr)) ::unlink(file.c_str());
    return hr;
}

// The former connection is closed first, and each failing path leaves db_ null, so a failed open
// never falls back to the earlier database.
HRESULT DefinitionDatabase::open(const std::u16string& path, std::u16string& error) {
    close();
    if (path.empty()) {
        error = u"No configuration database path";
        return E_INVALIDARG;
    }
    const std::string file = resolve(path);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = u"No configuration database at that path";
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // The message is read from the handle before close() frees it.
        const HRESULT hr = failure(rc, "Cannot open the configuration database", error);
        close();
        return hr;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000); // another editor may be writing
    // The table is read with the columns this component writes; a database without it is refused,
    // unless it holds no table at all (an empty file), which gets one.
    {
        // Preparing is enough to check the table and its column names; no row is read. If it fails
        // for another reason, such as a file that is not SQLite's, the count below meets the same
        // trouble and reports it.
        Statement probe(db_, std::string(kSelect) + " LIMIT 0");
        if (probe.rc() == SQLITE_OK) return ensureDataSources(error);
    }
    Statement tables(db_, "SELECT count(*) FROM sqlite_master");
    if (tables.rc() != SQLITE_OK || sqlite3_step(tables.get()) != SQLITE_ROW) {
        // The result of the step was not kept, so its code is asked from the connection; a failed
        // prepare has its own in rc().
        const HRESULT hr = failure(tables.rc() != SQLITE_OK ? tables.rc() : sqlite3_errcode(db_),
                                   "Cannot read the configuration database", error);
        close();
        return hr;
    }
    // sqlite_master lists indexes, views and triggers too, so a file holding just a view is also
    // refused. The schema runs only when the count is 0.
    if (sqlite3_column_int(tables.get(), 0) == 0 &&
        (rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr)) == SQLITE_OK)
        return ensureDataSources(error);
    error = u"The file is not a configuration database of data-source definitions";
    close();
    return kNotADefinitionDatabase;
}

// An unknown id gives S_FALSE, which SUCCEEDED accepts, so callers must compare with S_OK. out is
// written only when a row was found.
HRESULT DefinitionDatabase::find(const std::u16string& id, DataSourceDefinition& out, std::u16string& error) {
    if (!db_) {
        error = u"No configuration database is open";
        return E_UNEXPECTED;
    }
    Statement s(db_, std::string(kSelect) + " WHERE UniqueId = ?1");
    if (s.rc() != SQLITE_OK) return failure(s.rc(), "Cannot read a definition", error);
    s.bind(1, id);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) return S_FALSE;
    if (rc != SQLITE_ROW) return failure(rc, "Cannot read a definition", error);
    DataSourceDefinition d;
    for (int i = 0; i < kTextColumnCount; ++i)
        *textField(d, i) = s.text(i);
    d.IsSPT = sqlite3_column_int(s.get(), 11);
    d.IsGMTTime = sqlite3_column_int(s.get(), 12);
    d.TimeConversionType = static_cast<SHORT>(sqlite3_column_int(s.get(), 13));
    d.ScaleType = static_cast<SHORT>(sqlite3_column_int(s.get(), 14));
    d.ScaleX = sqlite3_column_double(s.get(), 15);
    d.ScaleY = sqlite3_column_double(s.get(), 16);
    out = std::move(d);
    return S_OK;
}

// With "Pump" and "PUMP" stored, asking for "PUMP" gives the binary comparison 0 and 1, and DESC
// puts the 1 first. Asking for "pump" gives 0 for both, so the lower rowid decides. id is emptied
// first and stays so on failure.
HRESULT DefinitionDatabase::idForName(const std::u16string& name, DataSourceDefinition::Text& id,
                                      std::u16string& error) {
    id.reset();
    if (!db_) {
        error = u"No configuration database is open";
        return E_UNEXPECTED;
    }
    // Names compare without regard to case; the one spelt exactly so wins, then the oldest.
    Statement s(db_, "SELECT UniqueId FROM Definitions WHERE AliasName = ?1"
                     " ORDER BY (AliasName = ?1 COLLATE BINARY) DESC, rowid LIMIT 1");
    if (s.rc() != SQLITE_OK) return failure(s.rc(), "Cannot look a name up", error);
    s.bind(1, name);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) {
        error = u"No data-source definition has that name";
        return kDefinitionNotFound;
    }
    if (rc != SQLITE_ROW) return failure(rc, "Cannot look a name up", error);
    id = s.text(0);
    return S_OK;
}

// Writes the whole row: a text field without a value is stored as NULL, not left as it was.
HRESULT DefinitionDatabase::save(const DataSourceDefinition& def, std::u16string& error) {
    if (!db_) {
        error = u"No configuration database is open";
        return E_UNEXPECTED;
    }
    if (!def.UniqueId || def.UniqueId->empty()) {
        error = u"A definition needs a unique id";
        return E_INVALIDARG;
    }
    Statement s(db_, kInsert);
    if (s.rc() != SQLITE_OK) return failure(s.rc(), "Cannot write a definition", error);
    for (int i = 0; i < kTextColumnCount; ++i)
        s.bind(i + 1, *textField(def, i));
    sqlite3_bind_int(s.get(), 12, def.IsSPT);
    sqlite3_bind_int(s.get(), 13, def.IsGMTTime);
    sqlite3_bind_int(s.get(), 14, def.TimeConversionType);
    sqlite3_bind_int(s.get(), 15, def.ScaleType);
    sqlite3_bind_double(s.get(), 16, def.ScaleX);
    sqlite3_bind_double(s.get(), 17, def.ScaleY);
    const int rc = sqlite3_step(s.get());
    return rc == SQLITE_DONE ? S_OK : failure(rc, "Cannot write a definition", error);
}

HRESULT DefinitionDatabase::remove(const std::u16string& id, std::u16string& error) {
    if (!db_) {
        error = u"No configuration database is open";
        return E_UNEXPECTED;
    }
    Statement s(db_, "DELETE FROM Definitions WHERE UniqueId = ?1");
    if (s.rc() != SQLITE_OK) return failure(s.rc(), "Cannot remove a definition", error);
    s.bind(1, id);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) return failure(rc, "Cannot remove a definition", error);
    // A DELETE that matches nothing also ends in SQLITE_DONE; only the change count tells the two
    // apart.
    if (sqlite3_changes(db_) == 0) {
        error = u"No data-source definition has that id";
        return kDefinitionNotFound;
    }
    return S_OK;
}

// Last step of open. An existing list is left alone, and a failure closes the connection so that
// open fails as a whole.
HRESULT DefinitionDatabase::ensureDataSources(std::u16string& error) {
    if (const int rc = sqlite3_exec(db_, kDataSourceSchema, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        const HRESULT hr = failure(rc, "Cannot make the data-source list", error);
        close();
        return hr;
    }
    return S_OK;
}

// Rows come in the order the names were first saved. If a step fails midway, out holds the rows
// read until then.
HRESULT DefinitionDatabase::dataSources(std::vector<DataSource>& out, std::u16string& error) {
    out.clear();
    if (!db_) {
        error = u"No configuration database is open";
        return E_UNEXPECTED;
    }
    Statement s(db_, "SELECT Name, Info FROM DataSources ORDER BY rowid");
    if (s.rc() != SQLITE_OK) return failure(s.rc(), "Cannot read the data sources", error);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        out.push_back({s.text(0).value_or(u""), s.text(1).value_or(u"")});
    return rc == SQLITE_DONE ? S_OK : failure(rc, "Cannot read the data sources", error);
}

// The conflict clause updates the row in place, where a REPLACE would give it a new rowid and a
// new place. Only Info is set: saving "plant" over "Plant" changes the info and keeps the spelling
// "Plant".
HRESULT DefinitionDatabase::saveDataSource(const DataSource& source, std::u16string& error) {
    if (!db_) {
        error = u"No configuration database is open";
        return E_UNEXPECTED;
    }
    if (source.name.empty() || source.name.find(u':') != std::u16string::npos) {
        error = u"A data-source name is not empty and holds no \":\"";
        return E_INVALIDARG;
    }
    // A data source keeps its place in the list when its info changes.
    Statement s(db_, "INSERT INTO DataSources (Name, Info) VALUES (?1, ?2)"
                     " ON CONFLICT(Name) DO UPDATE SET Info = excluded.Info");
    if (s.rc() != SQLITE_OK) return failure(s.rc(), "Cannot save the data source", error);
    s.bind(1, source.name);
    s.bind(2, source.info);
    const int rc = sqlite3_step(s.get());
    return rc == SQLITE_DONE ? S_OK : failure(rc, "Cannot save the data source", error);
}

} // namespace vodid::host
