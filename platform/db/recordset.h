// A static, read-only recordset with a client-side cursor: Open runs the query and keeps every row in
// memory (compactly, see column_store.h); moving and reading fields then never touch the database.
#pragma once

#include "platform/db/ado_types.h"
#include "platform/db/column_store.h"
#include "platform/db/fields.h"

#include <memory>
#include <string_view>
#include <vector>

namespace vodid::db {

class Connection;
using ConnectionPtr = std::shared_ptr<Connection>;
class Command;
using CommandPtr = std::shared_ptr<Command>;
class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

class Recordset {
public:
    static RecordsetPtr Create() { return std::make_shared<Recordset>(); }

    Recordset() = default;
    // Fields point back at their recordset.
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Runs source on the open connection. Every cursor type gives a static cursor and every lock type
    // a read-only recordset (what a client-side cursor delivers). Options: adCmdText, adCmdUnknown or
    // adCmdUnspecified (source is SQL text) or adCmdTable (source is a table name). A statement without
    // a result set (an INSERT, say) leaves the recordset closed; a query without rows opens it empty.
    // Failures throw ComError and fill the connection's Errors; a closed or missing connection is
    // adErrInvalidConnection.
    void Open(std::u16string_view source, const ConnectionPtr& connection,
              CursorTypeEnum cursorType = adOpenStatic, LockTypeEnum lockType = adLockReadOnly,
              LONG options = adCmdText);
    // Runs a command on its active connection (prepared there once when it asks for it).
    void Open(const CommandPtr& command, CursorTypeEnum cursorType = adOpenStatic,
              LockTypeEnum lockType = adLockReadOnly);
    // Throws ComError(adErrObjectClosed) when closed.
    void Close();
    LONG GetState() const { return open_ ? adStateOpen : adStateClosed; }

    CursorTypeEnum GetCursorType() const { return adOpenStatic; }
    LockTypeEnum GetLockType() const { return adLockReadOnly; }

    // Both are true for an empty recordset.
    bool IsBOF() const;
    bool IsEOF() const;
    // The number of rows (the real count: the cursor is static).
    LONG GetRecordCount() const;
    // 0-based position of the current row, -1 at BOF, the record count at EOF.
    LONG position() const { return static_cast<LONG>(position_); }

    // MoveNext at EOF, MovePrevious at BOF and MoveFirst/MoveLast on an empty recordset throw
    // ComError(adErrNoCurrentRecord).
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

    const Fields& GetFields() const;

    // ---- layer-internal: filling and reading the rows -------------------------------------------
    void beginLoad(std::vector<ColumnInfo> columns, std::vector<CellKind> kinds);
    ColumnStore& column(size_t index) { return columns_[index]; }
    const ColumnStore& column(size_t index) const { return columns_[index]; }
    size_t columnCount() const { return columns_.size(); }
    void endLoad(size_t rowCount);
    void checkCurrentRow() const;
    size_t currentRow() const { return static_cast<size_t>(position_); }
    size_t memoryUsed() const;

private:
    void checkOpen() const;

    bool open_ = false;
    std::vector<ColumnStore> columns_;
    Fields fields_;
    size_t rowCount_ = 0;
    ptrdiff_t position_ = -1;
};

} // namespace vodid::db
