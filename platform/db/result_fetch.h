// Layer-internal: reading an executed statement's result set into a recordset.
#pragma once

#include "platform/com/variant.h"
#include "platform/db/odbc_support.h"

namespace vodid::db {

class Connection;
class Recordset;

// Describes the columns, maps their SQL types to ADO types and VARIANT types, and fetches every row.
void fetchResult(Recordset& rs, SQLHSTMT stmt, Connection& connection);

// "-12.345" (optionally with an exponent) as a DECIMAL; digits beyond its 96 bits of mantissa are
// rounded off the fraction. False for text that is no number or too large.
bool decimalFromText(std::string_view text, DECIMAL& out);

// OLE DATE of a calendar date and time of day (fraction: nanoseconds).
DATE oleDateFrom(int year, int month, int day, int hour, int minute, int second, uint32_t fraction);

} // namespace vodid::db
