/*
 * Holds the shared ODBC environment, the comparisons that ignore case, and the way from a failed
 * ODBC call to an HRESULT. readDiagnostics copies the records of a handle, and
 * hresultFromDiagnostics chooses one code from them, mostly by SQL state. The records must be read
 * before the handle is used for another ODBC call, which would discard them.
 */
#include "platform/db/odbc_support.h"

#include "platform/base/cstring.h"
#include "platform/db/ado_types.h"
#include "platform/db/com_error.h"

namespace vodid::db {

SQLHENV odbcEnvironment() {
    // Runs once, at the first call. A failure is kept as well, so later calls throw without trying
    // again.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            return SQLHENV(SQL_NULL_HENV);
        // The version has to be set before a connection handle can be allocated from the
        // environment.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    if (env == SQL_NULL_HENV) throw ComError(E_FAIL, u"The ODBC driver manager could not be initialised.");
    return env;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && toUpperChar(a[i]) != toUpperChar(b[i])) return false;
    return true;
}

bool containsNoCase(std::u16string_view text, std::u16string_view part) {
    if (part.size() > text.size()) return false;
    // An empty part is found in every text, as the first pass compares two empty views.
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}

std::vector<DiagRecord> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<DiagRecord> out;
    if (!handle) return out;
    // Records are numbered from 1, and the loop ends at the first number for which no record can
    // be read.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::u16string message(512, u'\0');
        SQLRETURN rc =
            SQLGetDiagRecW(handleType, handle, i, state, &native, reinterpret_cast<SQLWCHAR*>(message.data()),
                           static_cast<SQLSMALLINT>(message.size()), &length);
        // length excludes the terminating null, so a text of 512 characters or more was cut. For
        // 600 the buffer grows to 601 and the same record is read again, which is possible because
        // reading does not remove it.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<size_t>(length) + 1, u'\0');
            rc = SQLGetDiagRecW(handleType, handle, i, state, &native,
                                reinterpret_cast<SQLWCHAR*>(message.data()),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        // The reported length is held between 0 and the buffer size, so that resize can only
        // shorten the text.
        message.resize(
            std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size()));
        // Drivers end some texts with line breaks; the list shows one line per record.
        while (!message.empty() &&
               (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
            message.pop_back();
        DiagRecord r;
        r.sqlState.assign(reinterpret_cast<const char16_t*>(state), 5);
        r.nativeError = native;
        r.message = std::move(message);
        out.push_back(std::move(r));
    }
    return out;
}

HRESULT hresultFromDiagnostics(const std::vector<DiagRecord>& records, DiagContext context, bool sqlite) {
    // The first record that is not a warning decides.
    const DiagRecord* d = nullptr;
    for (const DiagRecord& r : records)
        if (r.sqlState.substr(0, 2) != u"01") {
            d = &r;
            break;
        }
    // An empty list, or one with nothing but warnings, gives the general failure.
    if (!d) return E_FAIL;
    const std::u16string& st = d->sqlState;
    const std::u16string_view cls = std::u16string_view(st).substr(0, 2);
    // A refused login. The PostgreSQL driver reports it as 08001 with the server's text.
    if (cls == u"28" ||
        (context == DiagContext::Connect && containsNoCase(d->message, u"authentication failed")))
        return DB_SEC_E_AUTH_FAILED;
    // Any other failure to connect ends here, so HYT00 during a connect does not become
    // DB_E_ABORTLIMITREACHED below.
    if (context == DiagContext::Connect) return E_FAIL;
    // The link is gone (communication failure, server shut down, connection timeout).
    if (cls == u"08" || st.starts_with(u"57P") || st == u"HYT01") return E_FAIL;
    // Single states are tested before their classes: 42S02 and 22003 would otherwise end as
    // DB_E_ERRORSINCOMMAND with the rest of 42 and 22.
    if (st == u"42S02" || st == u"42P01") return DB_E_NOTABLE;
    if (st == u"HYT00") return DB_E_ABORTLIMITREACHED;
    if (cls == u"23") return DB_E_INTEGRITYVIOLATION;
    if (st == u"22003") return DB_E_DATAOVERFLOW;
    if (st == u"22018" || st == u"22005") return DB_E_CANTCONVERTVALUE;
    if (sqlite && st == u"HY000") {
        // SQLite's extended result codes carry the primary code in the low byte: 261 gives 5, a
        // busy database, and 2067 gives 19, which takes the default.
        switch (d->nativeError & 0xFF) {
        case 1: // SQLITE_ERROR: SQL error or missing table
            return containsNoCase(d->message, u"no such table") ? DB_E_NOTABLE : DB_E_ERRORSINCOMMAND;
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
        case 10: // SQLITE_IOERR
        case 11: // SQLITE_CORRUPT
        case 14: // SQLITE_CANTOPEN
        case 26: // SQLITE_NOTADB
            return E_FAIL;
        default:
            return DB_E_ERRORSINCOMMAND;
        }
    }
    // Syntax and access rules, data exceptions, dynamic SQL, unsupported features, transaction rules.
    if (cls == u"42" || cls == u"37" || cls == u"22" || cls == u"07" || cls == u"0A" || cls == u"25" ||
        cls == u"3F" || cls == u"3D")
        return DB_E_ERRORSINCOMMAND;
    return E_FAIL;
}

} // namespace vodid::db
