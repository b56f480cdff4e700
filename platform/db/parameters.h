// ADO-style command parameters: input values bound to the "?" markers of a command's text, in order.
// A value travels as bound data and never becomes part of the text; a command prepared once runs again
// with new values.
#pragma once

#include "platform/com/com_variant.h"
#include "platform/db/ado_types.h"
#include "platform/db/dialect.h"
#include "platform/db/odbc_support.h"

#include <memory>
#include <string>
#include <vector>

namespace vodid::db {

class Parameter;
using ParameterPtr = std::shared_ptr<Parameter>;

class Parameter {
public:
    // The type says what the marker stands for: adInteger, adBigInt, adDouble, adDBTimeStamp (a VT_DATE,
    // or text in the form 'YYYY-MM-DD HH:MM:SS[.fff]') or a text type (adVarWChar, adWChar, adVarChar,
    // adChar, adBSTR). VT_NULL and VT_EMPTY are NULL. Only input parameters.
    Parameter(DataTypeEnum type, const VARIANT& value) : type_(type), value_(value) {}

    DataTypeEnum GetType() const { return type_; }
    ParameterDirectionEnum GetDirection() const { return adParamInput; }
    const CComVariant& GetValue() const { return value_; }
    void PutValue(const VARIANT& value) { value_ = value; }

private:
    DataTypeEnum type_;
    CComVariant value_;
};

class Parameters {
public:
    LONG GetCount() const { return static_cast<LONG>(items_.size()); }
    // Throws ComError(adErrItemNotFound) for an index out of range.
    Parameter& GetItem(LONG index) const;
    void Append(ParameterPtr parameter);
    void Clear() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<ParameterPtr> items_;
};

// ---- layer-internal ------------------------------------------------------------------------------
// The values of a statement's parameters converted and bound (SQLBindParameter); they stay valid while
// this lives, so it outlives the execution. Throws ComError(DB_E_CANTCONVERTVALUE) for a value its type
// cannot take and (adErrInvalidArgument) for an unsupported type. Text goes to SQLite as UTF-8 (its driver
// garbles UTF-16 outside the BMP), to other systems as UTF-16.
class BoundParameters {
public:
    BoundParameters(SQLHSTMT stmt, const Parameters& parameters, Dialect dialect);
    BoundParameters(const BoundParameters&) = delete;
    BoundParameters& operator=(const BoundParameters&) = delete;
    // Unbinds them (SQL_RESET_PARAMS), so that the statement holds no pointer into this.
    ~BoundParameters();

    // SQLBindParameter's result for the first parameter that failed, SQL_SUCCESS when none did.
    SQLRETURN result() const { return result_; }

private:
    struct Value {
        SQLLEN indicator = 0;
        SQLINTEGER i4 = 0;
        SQLBIGINT i8 = 0;
        double r8 = 0;
        SQL_TIMESTAMP_STRUCT timestamp{};
        std::string narrow;
        std::u16string wide;
    };
    SQLHSTMT stmt_;
    std::vector<Value> values_;
    SQLRETURN result_ = SQL_SUCCESS;
};

} // namespace vodid::db
