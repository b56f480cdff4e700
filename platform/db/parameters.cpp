/*
 * Keeps a command's list of parameters and turns their values into buffers bound to the markers of
 * an ODBC statement. BoundParameters walks the list in order, converts each value to the C type
 * its parameter type calls for, and gives the driver the address of the buffer and of its length
 * indicator. The driver reads both when the statement executes, not when they are bound. A value
 * that can't be converted throws, while a refused bind is kept in result(), which has to be looked
 * at before executing.
 */
#include "platform/db/parameters.h"

#include "platform/base/text_convert.h"
#include "platform/base/time_convert.h"
#include "platform/db/com_error.h"

namespace vodid::db {

Parameter& Parameters::GetItem(LONG index) const {
    // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index >= GetCount())
        throw ComError(adErrItemNotFound, u"Item cannot be found in the collection corresponding to the "
                                          u"requested name or ordinal.");
    return *items_[static_cast<size_t>(index)];
}

void Parameters::Append(ParameterPtr parameter) {
    // Refusing an empty pointer here lets GetItem and BoundParameters dereference the entries
    // without a test.
    if (!parameter) throw ComError(adErrInvalidArgument, u"Arguments are of the wrong type.");
    items_.push_back(std::move(parameter));
}

namespace {

[[noreturn]] void cannotConvert() {
    throw ComError(DB_E_CANTCONVERTVALUE, u"A parameter's value cannot be converted to its type.");
}

bool isText(DataTypeEnum type) {
    return type == adVarWChar || type == adWChar || type == adVarChar || type == adChar || type == adBSTR ||
           type == adLongVarWChar || type == adLongVarChar;
}

// Converts into a new variant and leaves the source as it was, so the same parameter can be
// converted again for another run. The result frees its own string.
CComVariant changed(const VARIANT& value, VARTYPE vt) {
    CComVariant out;
    if (FAILED(VariantChangeType(&out, &value, 0, vt))) cannotConvert();
    return out;
}

} // namespace

BoundParameters::BoundParameters(SQLHSTMT stmt, const Parameters& parameters, Dialect dialect) : stmt_(stmt) {
    // Bound pointers go into the values: they never move once taken.
    values_.resize(static_cast<size_t>(parameters.GetCount()));
    // Serves as index and as marker number: the increment comes after the subscript, so the first
    // parameter uses values_[0] and is bound as marker 1.
    SQLUSMALLINT number = 0;
    for (const ParameterPtr& p : parameters) {
        Value& v = values_[number++];
        const DataTypeEnum type = p->GetType();
        const VARIANT& value = p->GetValue();
        // A NULL skips the conversion but still passes through the branch of its type, so the
        // driver learns the SQL type of the marker.
        const bool null = value.vt == VT_NULL || value.vt == VT_EMPTY;
        SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR, digits = 0;
        SQLULEN size = 0;
        SQLPOINTER data = nullptr;
        SQLLEN capacity = 0;
        // Text for a text parameter, and for a time that arrives as text.
        auto bindText = [&](SQLSMALLINT narrowType, SQLSMALLINT wideType) {
            std::u16string text;
            if (!null) {
                CComVariant t = changed(value, VT_BSTR);
                if (t.bstrVal) text = t.bstrVal;
            }
            if (dialect == Dialect::SQLite) {
                v.narrow = toUtf8(text);
                cType = SQL_C_CHAR;
                sqlType = narrowType;
                data = v.narrow.data();
                // The length is given in bytes, so the end of the text doesn't depend on a
                // terminator.
                capacity = v.indicator = static_cast<SQLLEN>(v.narrow.size());
                // The declared column size is at least 1, since ODBC drivers may refuse a
                // character type of size zero; an empty text still has indicator 0.
                size = std::max<SQLULEN>(v.narrow.size(), 1);
            } else {
                v.wide = std::move(text);
                cType = SQL_C_WCHAR;
                sqlType = wideType;
                data = v.wide.data();
                // Length in bytes here, size in UTF-16 units below: "abc" gives 6 and 3.
                capacity = v.indicator = static_cast<SQLLEN>(v.wide.size() * sizeof(char16_t));
                size = std::max<SQLULEN>(v.wide.size(), 1);
            }
        };
        if (isText(type)) {
            bindText(SQL_VARCHAR, SQL_WVARCHAR);
        } else if (type == adInteger) {
            if (!null) v.i4 = changed(value, VT_I4).lVal;
            cType = SQL_C_SLONG;
            sqlType = SQL_INTEGER;
            data = &v.i4;
        } else if (type == adBigInt) {
            if (!null) v.i8 = changed(value, VT_I8).llVal;
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            data = &v.i8;
        } else if (type == adDouble) {
            if (!null) v.r8 = changed(value, VT_R8).dblVal;
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            data = &v.r8;
        } else if (type == adDBTimeStamp && value.vt == VT_BSTR) {
            // The text goes over as characters with a timestamp as its SQL type, leaving the
            // parsing to the driver. The size must be set after this call, which stores the text's
            // own length: 23 is the length of 'YYYY-MM-DD HH:MM:SS.fff', with 3 fraction digits.
            bindText(SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP);
            size = 23;
            digits = 3;
        } else if (type == adDBTimeStamp) {
            SYSTEMTIME st{};
            // For a NULL the structure stays zeroed; the indicator set further down keeps the
            // driver from reading it as a date.
            if (!null && !VariantTimeToSystemTime(changed(value, VT_DATE).date, &st)) cannotConvert();
            // ODBC counts the fraction in nanoseconds, so 250 ms becomes 250,000,000.
            v.timestamp = {static_cast<SQLSMALLINT>(st.wYear),
                           st.wMonth,
                           st.wDay,
                           st.wHour,
                           st.wMinute,
                           st.wSecond,
                           static_cast<SQLUINTEGER>(st.wMilliseconds) * 1'000'000u};
            cType = SQL_C_TYPE_TIMESTAMP;
            sqlType = SQL_TYPE_TIMESTAMP;
            size = 23;
            digits = 3;
            data = &v.timestamp;
        } else {
            throw ComError(adErrInvalidArgument, u"A parameter's type is not supported.");
        }
        // Must follow the branches, because bindText has stored a length of 0 for a NULL text,
        // which would mean an empty string.
        if (null) v.indicator = SQL_NULL_DATA;
        const SQLRETURN rc = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, cType, sqlType, size, digits,
                                              data, capacity, &v.indicator);
        if (!SQL_SUCCEEDED(rc)) {
            // Stops at the first refusal; the markers after it stay unbound.
            result_ = rc;
            return;
        }
    }
}

BoundParameters::~BoundParameters() {
    // Without parameters nothing was bound, so the statement is left alone.
    if (!values_.empty()) SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
}

} // namespace vodid::db
