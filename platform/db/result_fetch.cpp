/*
 * Reads the result of an executed statement into a recordset. fetchResult describes the columns,
 * chooses for each how it is fetched, stored and shown, and prepares the recordset with beginLoad.
 * If all columns have a fixed width, fetchBlocks binds them and reads many rows per call;
 * otherwise the rows are read singly, cell by cell, with SQLGetData. Both ways must store the same
 * value for the same cell, and both finish with endLoad. Dates and times go through oleDateFrom,
 * and decimals arrive as text for decimalFromText.
 */
#include "platform/db/result_fetch.h"

#include "platform/db/connection.h"
#include "platform/db/recordset.h"

#include "platform/base/text_convert.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <cstring>

namespace vodid::db {

namespace {

// Names the C form in which a value leaves the driver, which may differ from the form it is stored
// in: a Boolean column is fetched as Integer.
enum class Fetch : uint8_t { Integer, Double, Float, Timestamp, Date, Time, DecimalText, Text, Binary };

// type and vt are what a reader of the field is told, kind decides the storage in the column
// store, and fetch selects the case in the two fetch loops. The four must agree, or a cell is
// appended in a form its column doesn't hold.
struct ColumnPlan {
    DataTypeEnum type;
    VARTYPE vt;
    CellKind kind;
    Fetch fetch;
};

// The ADO type and VARIANT type of an ODBC column. Signed TINYINT becomes VT_I2 and unsigned
// SMALLINT/INTEGER the next wider signed type, since automation clients handle VT_I1/VT_UI2/VT_UI4
// poorly.
ColumnPlan planFor(SQLSMALLINT sqlType, bool isUnsigned) {
    using K = CellKind;
    // The driver is asked for a 64-bit integer whatever the width of the integer column, so these
    // cases differ only in the types reported. An unsigned SMALLINT of 65535, for example, would
    // not fit VT_I2 and is reported as VT_I4.
    switch (sqlType) {
    case SQL_BIT:
        return {adBoolean, VT_BOOL, K::Boolean, Fetch::Integer};
    case SQL_TINYINT:
        return isUnsigned ? ColumnPlan{adUnsignedTinyInt, VT_UI1, K::Integer, Fetch::Integer}
                          : ColumnPlan{adTinyInt, VT_I2, K::Integer, Fetch::Integer};
    case SQL_SMALLINT:
        return isUnsigned ? ColumnPlan{adUnsignedSmallInt, VT_I4, K::Integer, Fetch::Integer}
                          : ColumnPlan{adSmallInt, VT_I2, K::Integer, Fetch::Integer};
    case SQL_INTEGER:
        return isUnsigned ? ColumnPlan{adUnsignedInt, VT_I8, K::Integer, Fetch::Integer}
                          : ColumnPlan{adInteger, VT_I4, K::Integer, Fetch::Integer};
    case SQL_BIGINT:
        return {isUnsigned ? adUnsignedBigInt : adBigInt, VT_I8, K::Integer, Fetch::Integer};
    case SQL_REAL:
        return {adSingle, VT_R4, K::Single, Fetch::Float};
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return {adDouble, VT_R8, K::Real, Fetch::Double};
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // Fetched as characters, because a double would lose digits that a decimal can hold.
        return {adNumeric, VT_DECIMAL, K::Decimal, Fetch::DecimalText};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return {adDBTimeStamp, VT_DATE, K::Date, Fetch::Timestamp};
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return {adDBDate, VT_DATE, K::Date, Fetch::Date};
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case -154: // SQL Server's time(n)
        return {adDBTime, VT_DATE, K::Date, Fetch::Time};
    case SQL_CHAR:
        return {adChar, VT_BSTR, K::Text, Fetch::Text};
    case SQL_VARCHAR:
        return {adVarChar, VT_BSTR, K::Text, Fetch::Text};
    case SQL_LONGVARCHAR:
        return {adLongVarChar, VT_BSTR, K::Text, Fetch::Text};
    case SQL_WCHAR:
        return {adWChar, VT_BSTR, K::Text, Fetch::Text};
    case SQL_WVARCHAR:
        return {adVarWChar, VT_BSTR, K::Text, Fetch::Text};
    case SQL_WLONGVARCHAR:
        return {adLongVarWChar, VT_BSTR, K::Text, Fetch::Text};
    case SQL_GUID:
        return {adGUID, VT_BSTR, K::Text, Fetch::Text};
    case SQL_BINARY:
        return {adBinary, VT_ARRAY | VT_UI1, K::Binary, Fetch::Binary};
    case SQL_VARBINARY:
        return {adVarBinary, VT_ARRAY | VT_UI1, K::Binary, Fetch::Binary};
    case SQL_LONGVARBINARY:
        return {adLongVarBinary, VT_ARRAY | VT_UI1, K::Binary, Fetch::Binary};
    default: // intervals, driver-specific types: their text
        return {adVarWChar, VT_BSTR, K::Text, Fetch::Text};
    }
}

// Counts the days from 1970-01-01 in the Gregorian calendar, extended backwards. The year is taken
// to begin in March, which puts the leap day at its end, and years are grouped in eras of 400 with
// 146097 days each. For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe
// 135080; 4 * 146097 + 135080 - 719468 gives 0.
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Rounds down for negative years too, so that yoe stays within 0 to 399: year -1 gives era -1
    // and yoe 399, where plain division would give era 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11. The formula gives the days before a month,
    // without a table: 0 for March, 31 for April, 306 for January.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Columns whose values the driver writes into a bound buffer of fixed width.
bool fixedSize(Fetch f) {
    // Decimal text, text and binary vary in length and fall to the default; one such column sends
    // the whole result through the row-by-row loop.
    switch (f) {
    case Fetch::Integer:
    case Fetch::Double:
    case Fetch::Float:
    case Fetch::Timestamp:
    case Fetch::Date:
    case Fetch::Time:
        return true;
    default:
        return false;
    }
}

// Buffers of one column for a block of rows. With column-wise binding the driver puts consecutive
// values one C type apart, so width must be the size of that type: a date structure has 6 bytes,
// and row 3 starts at byte 18.
struct BoundColumn {
    SQLSMALLINT cType = 0;
    size_t width = 0;
    std::vector<uint64_t> data; // 8-byte aligned room for rows * width bytes
    std::vector<SQLLEN> indicators;
    const uint8_t* at(size_t row) const {
        return reinterpret_cast<const uint8_t*>(data.data()) + row * width;
    }
};

// Time is the default case. The function is meant for kinds that fixedSize accepts; another one
// would be bound as a time.
BoundColumn boundFor(Fetch f) {
    switch (f) {
    case Fetch::Integer:
        return {SQL_C_SBIGINT, sizeof(int64_t), {}, {}};
    case Fetch::Double:
        return {SQL_C_DOUBLE, sizeof(double), {}, {}};
    case Fetch::Float:
        return {SQL_C_FLOAT, sizeof(float), {}, {}};
    case Fetch::Timestamp:
        return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT), {}, {}};
    case Fetch::Date:
        return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT), {}, {}};
    default:
        return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT), {}, {}};
    }
}

// Copies the bytes out instead of casting the pointer, since the storage consists of uint64_t and
// reading it as another type would break the aliasing rules.
template <class T> T cellAs(const BoundColumn& b, size_t row) {
    T v;
    std::memcpy(&v, b.at(row), sizeof v);
    return v;
}

// A result of fixed-size columns only: every column bound, rows fetched in blocks (a row array of
// growing size, columns bound column-wise) and appended to the recordset's columns. The first block is
// small, so that a poll that finds a row or none costs little; once a block comes back full the rest
// comes in large ones.
void fetchBlocks(Recordset& rs, SQLHSTMT stmt, Connection& connection, const std::vector<Fetch>& fetches) {
    constexpr SQLULEN kFirstBlock = 16, kBlock = 1024;
    auto fail = [&] { connection.raise(SQL_HANDLE_STMT, stmt, DiagContext::Statement); };
    std::vector<BoundColumn> bound;
    for (Fetch f : fetches)
        bound.push_back(boundFor(f));
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status;
    // The statement may run again (a prepared command): it keeps none of these buffers.
    struct Unbind {
        // Declared after the bound buffers, the row count and the status array, and so destroyed
        // before them: the driver lets go of the pointers while they are still good, also when an
        // exception leaves the function. The array size goes back to 1 so that a later run can
        // fetch single rows again.
        SQLHSTMT stmt;
        ~Unbind() {
            SQLFreeStmt(stmt, SQL_UNBIND);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
            SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        }
    } unbind{stmt};
    SQLULEN block = 0;
    std::vector<uint64_t> slots;
    std::unique_ptr<bool[]> nulls;
    // Sets the block size and gives the driver buffers to match. It replaces the earlier ones, so
    // it may run only when the rows of the last block have been appended.
    auto bindBlock = [&](SQLULEN rows) {
        if (!SQL_SUCCEEDED(
                SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0)))
            fail();
        // A driver may take fewer rows than asked (01S02): the size it took.
        SQLULEN taken = 0;
        if (!SQL_SUCCEEDED(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr)) || taken == 0)
            taken = 1;
        // All buffers are sized by what the driver reports, not by what was asked.
        block = taken;
        status.assign(block, SQL_ROW_NOROW);
        slots.assign(block, 0);
        nulls = std::make_unique<bool[]>(block);
        // The assignment above may have moved the array, so its address is given again.
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0))) fail();
        for (size_t i = 0; i < bound.size(); ++i) {
            BoundColumn& b = bound[i];
            // Rounds the bytes up to whole 8-byte words: one 6-byte date needs (6 + 7) / 8 = 1
            // word, 16 of them need 12.
            b.data.assign((block * b.width + 7) / 8, 0);
            b.indicators.assign(block, 0);
            // ODBC numbers columns from 1, the vectors from 0.
            if (!SQL_SUCCEEDED(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), b.cType, b.data.data(),
                                          static_cast<SQLLEN>(b.width), b.indicators.data())))
                fail();
        }
    };
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)))
        fail();
    bindBlock(kFirstBlock);
    size_t rows = 0;
    for (;;) {
        // Cleared before each fetch, so a count from the previous block can't be taken for this
        // one.
        fetched = 0;
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) fail();
        // Keeps the loops inside the buffers even if the driver reports more rows than the block
        // holds.
        const size_t n = std::min<size_t>(fetched, block);
        // A fetch can succeed as a whole while single rows failed, which shows only in the row
        // status.
        for (size_t r = 0; r < n; ++r)
            if (status[r] == SQL_ROW_ERROR) fail();
        // Each column's cells of the block become slots (an integer or a double's bits) appended at once.
        for (size_t c = 0; c < bound.size(); ++c) {
            const BoundColumn& b = bound[c];
            ColumnStore& col = rs.column(c);
            // Remembered for the block, so that a column without NULLs is appended with no null
            // array.
            bool anyNull = false;
            for (size_t r = 0; r < n; ++r) {
                nulls[r] = b.indicators[r] == SQL_NULL_DATA;
                anyNull |= nulls[r];
            }
            const bool boolean = col.kind() == CellKind::Boolean;
            for (size_t r = 0; r < n; ++r) {
                if (nulls[r]) {
                    // A NULL's buffer content has no meaning; 0 gives the slot a defined value.
                    slots[r] = 0;
                    continue;
                }
                switch (fetches[c]) {
                case Fetch::Integer: {
                    const int64_t v = cellAs<int64_t>(b, r);
                    // Any nonzero value of a Boolean column becomes 1.
                    slots[r] = boolean ? (v != 0 ? 1 : 0) : static_cast<uint64_t>(v);
                    break;
                }
                case Fetch::Double:
                    slots[r] = std::bit_cast<uint64_t>(cellAs<double>(b, r));
                    break;
                case Fetch::Float:
                    // Widened to double first, as appendReal gets it in the row-by-row loop, so
                    // both ways store the same bits.
                    slots[r] = std::bit_cast<uint64_t>(static_cast<double>(cellAs<float>(b, r)));
                    break;
                case Fetch::Timestamp: {
                    const auto v = cellAs<SQL_TIMESTAMP_STRUCT>(b, r);
                    slots[r] = std::bit_cast<uint64_t>(
                        oleDateFrom(v.year, v.month, v.day, v.hour, v.minute, v.second, v.fraction));
                    break;
                }
                case Fetch::Date: {
                    const auto v = cellAs<SQL_DATE_STRUCT>(b, r);
                    slots[r] = std::bit_cast<uint64_t>(oleDateFrom(v.year, v.month, v.day, 0, 0, 0, 0));
                    break;
                }
                // Time is the only kind left here. It is placed on 1899-12-30, day 0 of OLE dates,
                // so only the fraction remains: 06:00 gives 0.25.
                default: {
                    const auto v = cellAs<SQL_TIME_STRUCT>(b, r);
                    slots[r] =
                        std::bit_cast<uint64_t>(oleDateFrom(1899, 12, 30, v.hour, v.minute, v.second, 0));
                    break;
                }
                }
            }
            col.appendSlots(slots.data(), anyNull ? nulls.get() : nullptr, n);
        }
        rows += n;
        // Runs after all columns of the block are stored, because rebinding discards the buffers.
        // A result of 40 rows comes as 16 and then 24; one of exactly 16 rows rebinds once and
        // then meets SQL_NO_DATA.
        if (n == block && block < kBlock) bindBlock(kBlock);
    }
    rs.endLoad(rows);
}

} // namespace

// Gives the days since 1899-12-30 with the time of day as a fraction. 1900-01-01 12:00 is 2.5,
// while 1899-12-29 06:00 is -1.25: day -1, with the quarter day subtracted.
DATE oleDateFrom(int year, int month, int day, int hour, int minute, int second, uint32_t fraction) {
    // Worked out at the first call; the value is -25569, the distance of the OLE epoch from
    // 1970-01-01.
    static const int64_t kOleEpoch = daysFromCivil(1899, 12, 30);
    int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch;
    // The fraction is in nanoseconds, as in the ODBC timestamp structure.
    double f = (hour * 3600.0 + minute * 60.0 + second + fraction / 1e9) / 86400.0;
    // Before the epoch the whole part counts days back and the time of day is added away from zero.
    return days >= 0 ? static_cast<double>(days) + f : static_cast<double>(days) - f;
}

// Parses an optional sign, digits with at most one point and an optional exponent, with blanks and
// tabs allowed around them. The value is kept as digits times 10 to the power of -scale: "-12.50"
// gives digits "1250" and scale 2, so trailing zeros survive. Returns false for other text and for
// a number whose whole part is too large, and leaves out unchanged then.
bool decimalFromText(std::string_view s, DECIMAL& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::string digits;
    int scale = 0;
    bool point = false, any = false;
    size_t i = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            any = true;
            // Leading zeros are left out so that the length of digits measures the size of the
            // number, but behind the point they still count in scale: "0.05" gives "5" with scale
            // 2.
            if (!(digits.empty() && c == '0')) digits += c;
            if (point) ++scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // digits is empty for "0" as well as for ".", so a flag tells a zero from a text without a
    // digit.
    if (!any) return false;
    if (i < s.size()) {
        if (s[i] != 'e' && s[i] != 'E') return false;
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) expNegative = s[i++] == '-';
        // An "e" needs at least one digit after it.
        if (i >= s.size()) return false;
        int exp = 0;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            // The cap keeps a long exponent from overflowing the int and lies far beyond what a
            // decimal can hold.
            exp = std::min(exp * 10 + (s[i] - '0'), 10000);
        }
        // A positive exponent moves the point right and so lowers the scale: "1.5e3" has digits
        // "15" and scale 1 - 3 = -2.
        scale += expNegative ? exp : -exp;
    }
    // A zero loses its sign but keeps its scale up to 28: "0.00" has scale 2.
    if (digits.empty()) {
        out = DECIMAL{};
        out.scale = static_cast<BYTE>(std::clamp(scale, 0, 28));
        return true;
    }
    if (scale < 0) {
        // The largest mantissa has 29 digits, so a longer number can't fit. Testing before the
        // zeros are appended avoids building a long string for a large exponent.
        if (digits.size() + static_cast<size_t>(-scale) > 29) return false;
        // Writes the missing places out, so "15" with scale -2 becomes "1500" with scale 0.
        digits.append(static_cast<size_t>(-scale), '0');
        scale = 0;
    }
    // Round digits off the fraction until the mantissa fits 96 bits and the scale 28.
    auto dropLast = [&] {
        char last = digits.back();
        digits.pop_back();
        --scale;
        // Rounds up and carries through trailing nines: "1299" becomes "130", and "999" becomes
        // "100" because the carry runs off the front and a 1 is put before the zeros.
        if (last >= '5') {
            size_t k = digits.size();
            while (k > 0 && digits[k - 1] == '9')
                digits[--k] = '0';
            if (k == 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[k - 1];
        }
        // Dropping a lone digit below 5 leaves nothing; a "0" keeps the string usable for the next
        // round.
        if (digits.empty()) digits.push_back('0');
    };
    // 2^96 - 1 is 79228162514264337593543950335. Not all numbers of 29 digits lie below it, so the
    // length test in the loop is followed by a comparison of the value.
    const unsigned __int128 kMax96 = (static_cast<unsigned __int128>(1) << 96) - 1;
    unsigned __int128 m = 0;
    for (;;) {
        while (scale > 28)
            dropLast();
        // At most 29 digits are summed, which 128 bits hold without overflow.
        if (digits.size() <= 29) {
            m = 0;
            for (char c : digits)
                m = m * 10 + static_cast<unsigned>(c - '0');
            if (m <= kMax96) break;
        }
        // No fraction digit is left to give up, and shortening the whole part would change the
        // magnitude.
        if (scale == 0) return false;
        dropLast();
    }
    out = DECIMAL{};
    out.scale = static_cast<BYTE>(scale);
    // A negative number that was rounded down to zero gets no sign.
    out.sign = (negative && m != 0) ? DECIMAL_NEG : 0;
    out.Hi32 = static_cast<ULONG>(m >> 64);
    out.Lo64 = static_cast<ULONGLONG>(m);
    return true;
}

// Expects a statement that has been executed and not yet fetched from. The recordset becomes open
// only at the endLoad that ends either way of fetching, so a failure on the way leaves it closed.
void fetchResult(Recordset& rs, SQLHSTMT stmt, Connection& connection) {
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count)))
        connection.raise(SQL_HANDLE_STMT, stmt, DiagContext::Statement);

    // Three lists with one entry per column in the same order; index c - 1 belongs to ODBC column
    // c.
    std::vector<ColumnInfo> infos;
    std::vector<CellKind> kinds;
    std::vector<Fetch> fetches;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
        std::u16string name(256, u'\0');
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN rc = SQLDescribeColW(stmt, c, reinterpret_cast<SQLWCHAR*>(name.data()),
                                       static_cast<SQLSMALLINT>(name.size()), &nameLength, &sqlType, &size,
                                       &digits, &nullable);
        // The reported length leaves out the terminator, so 256 or more means that the name was
        // cut. The second call has room for the whole name and its terminator.
        if (SQL_SUCCEEDED(rc) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.assign(static_cast<size_t>(nameLength) + 1, u'\0');
            rc = SQLDescribeColW(stmt, c, reinterpret_cast<SQLWCHAR*>(name.data()),
                                 static_cast<SQLSMALLINT>(name.size()), &nameLength, &sqlType, &size, &digits,
                                 &nullable);
        }
        if (!SQL_SUCCEEDED(rc)) connection.raise(SQL_HANDLE_STMT, stmt, DiagContext::Statement);
        // Cuts off the padding and the terminator; a negative length counts as 0.
        name.resize(std::min(name.size(), static_cast<size_t>(std::max<SQLSMALLINT>(nameLength, 0))));
        // Starts as signed, which stands if the driver sets nothing, as the outcome of the call
        // isn't tested.
        SQLLEN isUnsigned = SQL_FALSE;
        SQLColAttributeW(stmt, c, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        ColumnPlan plan = planFor(sqlType, isUnsigned == SQL_TRUE);
        ColumnInfo info;
        info.name = std::move(name);
        info.type = plan.type;
        info.vt = plan.vt;
        // Column sizes can exceed a LONG, for long text types for instance, and are capped.
        info.definedSize = static_cast<LONG>(std::min<SQLULEN>(size, INT32_MAX));
        if (plan.kind == CellKind::Decimal) {
            info.precision = static_cast<BYTE>(std::min<SQLULEN>(size, 255));
            info.numericScale = static_cast<BYTE>(std::clamp<SQLSMALLINT>(digits, 0, 255));
        }
        infos.push_back(std::move(info));
        kinds.push_back(plan.kind);
        fetches.push_back(plan.fetch);
    }
    // Has to come before either fetch loop, as both append to the columns it creates.
    rs.beginLoad(std::move(infos), std::move(kinds));
    // The count is tested because all_of is true for an empty list.
    if (count > 0 && std::all_of(fetches.begin(), fetches.end(), fixedSize)) {
        fetchBlocks(rs, stmt, connection, fetches);
        return;
    }

    // These buffers live outside the loops and are reused for all rows and columns, which saves
    // allocations.
    std::vector<char16_t> chunk(2048);
    std::vector<uint8_t> bytes(8192);
    std::u16string text;
    std::vector<uint8_t> blob;
    auto fail = [&] { connection.raise(SQL_HANDLE_STMT, stmt, DiagContext::Statement); };
    size_t rows = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) fail();
        // Columns are read in rising order, as many drivers allow SQLGetData in no other.
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
            ColumnStore& col = rs.column(c - 1u);
            SQLLEN ind = 0;
            switch (fetches[c - 1u]) {
            case Fetch::Integer: {
                int64_t v = 0;
                if (!SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_SBIGINT, &v, sizeof v, &ind))) fail();
                // NULL shows only in the indicator; v keeps its initial 0 and must not be stored.
                if (ind == SQL_NULL_DATA)
                    col.appendNull();
                else if (col.kind() == CellKind::Boolean)
                    col.appendBoolean(v != 0);
                else
                    col.appendInteger(v);
                break;
            }
            case Fetch::Double: {
                double v = 0;
                if (!SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_DOUBLE, &v, sizeof v, &ind))) fail();
                if (ind == SQL_NULL_DATA)
                    col.appendNull();
                else
                    col.appendReal(v);
                break;
            }
            case Fetch::Float: {
                float v = 0;
                if (!SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_FLOAT, &v, sizeof v, &ind))) fail();
                if (ind == SQL_NULL_DATA)
                    col.appendNull();
                else
                    col.appendReal(v);
                break;
            }
            case Fetch::Timestamp: {
                SQL_TIMESTAMP_STRUCT v{};
                if (!SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &ind))) fail();
                if (ind == SQL_NULL_DATA)
                    col.appendNull();
                else
                    col.appendReal(
                        oleDateFrom(v.year, v.month, v.day, v.hour, v.minute, v.second, v.fraction));
                break;
            }
            case Fetch::Date: {
                SQL_DATE_STRUCT v{};
                if (!SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_TYPE_DATE, &v, sizeof v, &ind))) fail();
                if (ind == SQL_NULL_DATA)
                    col.appendNull();
                else
                    col.appendReal(oleDateFrom(v.year, v.month, v.day, 0, 0, 0, 0));
                break;
            }
            case Fetch::Time: {
                SQL_TIME_STRUCT v{};
                if (!SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_TYPE_TIME, &v, sizeof v, &ind))) fail();
                if (ind == SQL_NULL_DATA)
                    col.appendNull();
                else
                    col.appendReal(oleDateFrom(1899, 12, 30, v.hour, v.minute, v.second, 0));
                break;
            }
            case Fetch::DecimalText: {
                // Holds 159 characters and the terminator, far more than the digits a decimal can
                // keep.
                char v[160] = {};
                if (!SQL_SUCCEEDED(SQLGetData(stmt, c, SQL_C_CHAR, v, sizeof v, &ind))) fail();
                if (ind == SQL_NULL_DATA) {
                    col.appendNull();
                    break;
                }
                // A text cut short is a number too large unless only fraction digits were cut.
                const bool cut = ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof v);
                DECIMAL d;
                // The order matters: a text cut before its point has lost whole digits and would
                // parse as a smaller number, so it must not reach the parser. One cut behind the
                // point is parsed, and the digits past the scale are rounded away.
                if ((cut && !std::strchr(v, '.')) || !decimalFromText(v, d))
                    connection.raise(DB_E_DATAOVERFLOW,
                                     u"A numeric value does not fit a decimal: " + fromUtf8(std::string(v)),
                                     u"22003");
                col.appendDecimal(d);
                break;
            }
            // Collects a value of any length in pieces. 5000 characters come as 2047, 2047 and
            // 906: the indicator gives the bytes still to come before each call, first 10000, then
            // 5906, then 1812. An empty text has indicator 0 and is stored as text, not as NULL.
            case Fetch::Text: {
                text.clear();
                bool null = false;
                for (;;) {
                    rc = SQLGetData(stmt, c, SQL_C_WCHAR, chunk.data(),
                                    static_cast<SQLLEN>(chunk.size() * sizeof(char16_t)), &ind);
                    // No data left means that the pieces collected so far are the whole value.
                    if (rc == SQL_NO_DATA) break;
                    if (!SQL_SUCCEEDED(rc)) fail();
                    if (ind == SQL_NULL_DATA) {
                        null = true;
                        break;
                    }
                    const size_t room = chunk.size() - 1; // one place for the terminator
                    // The status alone isn't enough, since a driver may attach some other warning
                    // to a complete value; the length must also be unknown or larger than the
                    // room.
                    if (rc == SQL_SUCCESS_WITH_INFO &&
                        (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / sizeof(char16_t) > room)) {
                        text.append(chunk.data(), room);
                        continue;
                    }
                    text.append(chunk.data(), static_cast<size_t>(ind) / sizeof(char16_t));
                    break;
                }
                if (null)
                    col.appendNull();
                else
                    col.appendText(text);
                break;
            }
            // Works like the text case, but binary data has no terminator, so a cut piece fills
            // the whole buffer: 20000 bytes come as 8192, 8192 and 3616.
            case Fetch::Binary: {
                blob.clear();
                bool null = false;
                for (;;) {
                    rc = SQLGetData(stmt, c, SQL_C_BINARY, bytes.data(), static_cast<SQLLEN>(bytes.size()),
                                    &ind);
                    if (rc == SQL_NO_DATA) break;
                    if (!SQL_SUCCEEDED(rc)) fail();
                    if (ind == SQL_NULL_DATA) {
                        null = true;
                        break;
                    }
                    if (rc == SQL_SUCCESS_WITH_INFO &&
                        (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > bytes.size())) {
                        blob.insert(blob.end(), bytes.begin(), bytes.end());
                        continue;
                    }
                    // The last piece: here the indicator is the number of bytes just delivered.
                    blob.insert(blob.end(), bytes.begin(), bytes.begin() + ind);
                    break;
                }
                if (null)
                    col.appendNull();
                else
                    col.appendBinary(blob);
                break;
            }
            }
        }
        // Counted after all cells of the row are stored, so the total matches the length of each
        // column.
        ++rows;
    }
    rs.endLoad(rows);
}

} // namespace vodid::db
