/*
 * Implements the cursor over rows held in memory. Open checks its arguments and passes the
 * recordset to the connection or command, whose run fills it between beginLoad and endLoad; until
 * endLoad the recordset counts as closed. After that, moving only changes position_, which runs
 * from -1 (before the first row) to rowCount_ (after the last).
 */
#include "platform/db/recordset.h"

#include "platform/db/com_error.h"
#include "platform/db/command.h"
#include "platform/db/connection.h"

namespace vodid::db {

namespace {
[[noreturn]] void noCurrentRecord() {
    throw ComError(adErrNoCurrentRecord,
                   u"Either BOF or EOF is True, or the current record has been deleted. "
                   u"Requested operation requires a current record.");
}
} // namespace

void Recordset::checkOpen() const {
    if (!open_) throw ComError(adErrObjectClosed, u"Operation is not allowed when the object is closed.");
}

void Recordset::Open(std::u16string_view source, const ConnectionPtr& connection, CursorTypeEnum,
                     LockTypeEnum, LONG options) {
    if (open_) throw ComError(adErrObjectOpen, u"Operation is not allowed when the object is open.");
    if (!connection || connection->GetState() != adStateOpen)
        throw ComError(adErrInvalidConnection,
                       u"The connection cannot be used to perform this operation. It is "
                       u"either closed or invalid in this context.");
    std::u16string text;
    // adExecuteNoRecords is masked out, so it may accompany a command type without changing the
    // choice.
    switch (options & ~adExecuteNoRecords) {
    case adCmdText:
    case adCmdUnknown:
    case adCmdUnspecified:
        text = source;
        break;
    case adCmdTable:
        text = u"SELECT * FROM " + std::u16string(source);
        break;
    default:
        throw ComError(adErrInvalidArgument, u"Arguments are of the wrong type, are out of acceptable range, "
                                             u"or are in conflict with one another.");
    }
    connection->runInto(*this, text, nullptr);
}

void Recordset::Open(const CommandPtr& command, CursorTypeEnum, LockTypeEnum) {
    if (open_) throw ComError(adErrObjectOpen, u"Operation is not allowed when the object is open.");
    if (!command)
        throw ComError(adErrInvalidArgument, u"Arguments are of the wrong type, are out of "
                                             u"acceptable range, or are in conflict with one another.");
    command->runInto(*this, nullptr);
}

// A second Close throws, as checkOpen comes first.
void Recordset::Close() {
    checkOpen();
    open_ = false;
    fields_.clear();
    columns_.clear();
    rowCount_ = 0;
    position_ = -1;
}

bool Recordset::IsBOF() const {
    checkOpen();
    // The row count is tested first because endLoad puts the position at 0 even when there are no
    // rows.
    return rowCount_ == 0 || position_ < 0;
}

bool Recordset::IsEOF() const {
    checkOpen();
    return rowCount_ == 0 || position_ >= static_cast<ptrdiff_t>(rowCount_);
}

LONG Recordset::GetRecordCount() const {
    checkOpen();
    return static_cast<LONG>(std::min<size_t>(rowCount_, INT32_MAX));
}

void Recordset::MoveFirst() {
    checkOpen();
    if (rowCount_ == 0) noCurrentRecord();
    position_ = 0;
}

void Recordset::MoveLast() {
    checkOpen();
    if (rowCount_ == 0) noCurrentRecord();
    position_ = static_cast<ptrdiff_t>(rowCount_) - 1;
}

// Stepping off the last row is allowed: with 3 rows, position 2 moves to 3, which is EOF, and the
// next call throws. From BOF it goes to row 0.
void Recordset::MoveNext() {
    if (IsEOF()) noCurrentRecord();
    ++position_;
}

// The mirror of MoveNext: row 0 moves to -1, and from EOF it returns to the last row.
void Recordset::MovePrevious() {
    if (IsBOF()) noCurrentRecord();
    --position_;
}

const Fields& Recordset::GetFields() const {
    checkOpen();
    return fields_;
}

// Drops the old contents and marks the recordset closed first, so that a load broken off halfway
// leaves it closed. Field i and column store i belong together, and kinds needs an entry for each
// column.
void Recordset::beginLoad(std::vector<ColumnInfo> columns, std::vector<CellKind> kinds) {
    open_ = false;
    columns_.clear();
    std::vector<Field> fields;
    for (size_t i = 0; i < columns.size(); ++i) {
        columns_.emplace_back(kinds[i]);
        fields.emplace_back(this, i, std::move(columns[i]));
    }
    fields_.assign(std::move(fields));
    rowCount_ = 0;
    position_ = -1;
}

// Makes the rows visible; call it after the last cell has been appended, with the number of rows
// each column received.
void Recordset::endLoad(size_t rowCount) {
    rowCount_ = rowCount;
    position_ = 0;
    open_ = true;
}

void Recordset::checkCurrentRow() const {
    checkOpen();
    // An empty recordset fails here too, since 0 >= 0.
    if (position_ < 0 || position_ >= static_cast<ptrdiff_t>(rowCount_)) noCurrentRecord();
}

size_t Recordset::memoryUsed() const {
    size_t n = sizeof(*this);
    for (const ColumnStore& c : columns_)
        n += c.memoryUsed();
    return n;
}

} // namespace vodid::db
