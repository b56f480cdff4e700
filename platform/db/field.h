// One column of a recordset; its value is the one of the recordset's current row.
#pragma once

#include "platform/com/variant.h"
#include "platform/db/ado_types.h"

#include <string>

namespace vodid::db {

class Recordset;
class ColumnStore;

struct ColumnInfo {
    std::u16string name;
    DataTypeEnum type = adEmpty;
    VARTYPE vt = VT_EMPTY; // the VARIANT type of the values (integers may widen, see GetValue)
    LONG definedSize = 0;  // characters for text, bytes otherwise
    BYTE precision = 0;
    BYTE numericScale = 0;
};

class Field {
public:
    Field(const Recordset* owner, size_t index, ColumnInfo info);

    const std::u16string& GetName() const { return info_.name; }
    DataTypeEnum GetType() const { return info_.type; }
    LONG GetDefinedSize() const { return info_.definedSize; }
    BYTE GetPrecision() const { return info_.precision; }
    BYTE GetNumericScale() const { return info_.numericScale; }

    // The current row's value as a new VARIANT: VT_NULL for NULL; integers as the column's type
    // (VT_UI1, VT_I2, VT_I4 or VT_I8), widened to VT_I4 or VT_I8 when a value does not fit (SQLite keeps
    // 64-bit values in any integer column); VT_R4, VT_R8, VT_DECIMAL, VT_DATE, VT_BOOL, VT_BSTR,
    // VT_ARRAY|VT_UI1. out must hold a valid VARIANT (a CComVariant, or one made by VariantInit): it is
    // cleared first. Throws ComError(adErrNoCurrentRecord) at BOF or EOF.
    void GetValue(VARIANT* out) const;
    // Whether the current value is NULL (no VARIANT made).
    bool IsNull() const;

    // ---- reading a whole column without moving the recordset (layer-internal and fast readers) ----
    // The value of row (0-based, below the record count) as GetValue makes it.
    void valueAt(size_t row, VARIANT* out) const;
    // The column's cells, typed.
    const ColumnStore& cells() const;

    const ColumnInfo& info() const { return info_; }
    const std::u16string& upperName() const { return upperName_; }

private:
    const Recordset* owner_;
    size_t index_;
    ColumnInfo info_;
    std::u16string upperName_;
};

} // namespace vodid::db
