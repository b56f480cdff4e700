// The one place that tells database systems apart by their "DBMS Name" and adapts SQL to them.
#pragma once

#include "platform/base/win_types.h"

#include <string>
#include <string_view>

namespace vodid::db {

enum class Dialect { Unknown, SqlServer, Oracle, SQLite, PostgreSQL, MySQL };

// "Microsoft SQL Server" and "Oracle" exactly (ignoring case); names containing "SQLite",
// "PostgreSQL", "MySQL" or "MariaDB"; anything else is Unknown.
Dialect dialectFromDbmsName(std::u16string_view dbmsName);

// Whether a row limit is a trailing "LIMIT n" (SQLite, PostgreSQL, MySQL/MariaDB) rather than
// "TOP n" after SELECT (SQL Server, and every other system).
bool usesLimitClause(Dialect dialect);

// selectText limited to its first n rows: "SELECT x ..." becomes "SELECT TOP n x ..." (after
// DISTINCT or ALL when present) or "SELECT x ... LIMIT n". n <= 0, or a TOP dialect and a text that does not
// start with SELECT, leaves the text as it is.
std::u16string withRowLimit(std::u16string_view selectText, LONG n, Dialect dialect);

} // namespace vodid::db
