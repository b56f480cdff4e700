// The rows a request reads, as the row conversion sees them: a forward cursor with fields by alias.
// The database's recordsets stand behind it (recordset_rows.h); tests use rows in memory.
#pragma once

#include "platform/base/win_types.h"
#include "platform/com/variant.h"

namespace vodid::db {
class Field;
}

class ISampleRows {
public:
    virtual ~ISampleRows() = default;
    // The number of rows, or -1 when the source cannot tell without walking.
    virtual LONG RecordCount() = 0;
    virtual bool IsBOF() = 0;
    virtual bool IsEOF() = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    // The named column (an alias such as "KEYFIELD") of the current row into a VariantInit'ed VARIANT.
    virtual HRESULT GetField(LPCWSTR name, VARIANT* value) = 0;

    // Rows held in typed columns (a database recordset) are read a column at a time: HasColumns says
    // so, and ColumnOf gives the named column of all RecordCount rows (null when absent).
    virtual bool HasColumns() { return false; }
    virtual const vodid::db::Field* ColumnOf(LPCWSTR) { return nullptr; }
};
