// Layer-internal ODBC plumbing: the process's environment handle, UTF-16 text at the wide ODBC calls,
// diagnostic records and the mapping of SQL states to the result codes a caller sees. Connection strings
// are read and written by platform/base/connection_string.h.
#pragma once

#include "platform/db/odbc_headers.h"

#include <string>
#include <string_view>
#include <vector>

namespace vodid::db {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the wide ODBC calls must take UTF-16");

// The process-wide ODBC 3 environment (created on first use, never freed).
SQLHENV odbcEnvironment();

inline SQLWCHAR* sqlText(const std::u16string& s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s.c_str()));
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b);
bool containsNoCase(std::u16string_view text, std::u16string_view part);

struct DiagRecord {
    std::u16string sqlState; // five characters
    LONG nativeError = 0;
    std::u16string message;
};

std::vector<DiagRecord> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

enum class DiagContext { Connect, Statement };

// The code an OLE DB consumer would see for these records. A failed connection attempt is E_FAIL
// (DB_SEC_E_AUTH_FAILED for a refused login); on an open connection, a lost link is E_FAIL so that
// callers reconnect, a missing table DB_E_NOTABLE, a bad statement DB_E_ERRORSINCOMMAND. sqlite says
// the records come from the SQLite driver, which reports most errors as HY000 with the SQLite result
// code as native error.
HRESULT hresultFromDiagnostics(const std::vector<DiagRecord>& records, DiagContext context, bool sqlite);

// A statement handle freed on scope exit.
class StatementHandle {
public:
    StatementHandle() = default;
    explicit StatementHandle(SQLHSTMT h) : h_(h) {}
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    ~StatementHandle() {
        if (h_) SQLFreeHandle(SQL_HANDLE_STMT, h_);
    }
    SQLHSTMT get() const { return h_; }
    SQLHSTMT release() {
        SQLHSTMT h = h_;
        h_ = nullptr;
        return h;
    }

private:
    SQLHSTMT h_ = nullptr;
};

} // namespace vodid::db
