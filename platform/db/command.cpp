/*
 * Runs a command's text on its connection, either directly or through a prepared statement kept
 * between runs. A different text or connection drops that statement, and runInto prepares another
 * when it finds none or one whose handle is gone. The connection does the ODBC work and keeps only
 * a weak reference, so the command decides how long the statement lives.
 */
#include "platform/db/command.h"

#include "platform/db/com_error.h"
#include "platform/db/connection.h"

namespace vodid::db {

Command::~Command() {
    dropStatement();
}

void Command::dropStatement() {
    // After the connection has closed, the handle is already null and freeing it again does
    // nothing.
    if (statement_ && connection_) connection_->freeStatement(*statement_);
    statement_.reset();
}

void Command::PutActiveConnection(const ConnectionPtr& connection) {
    if (connection == connection_) return;
    dropStatement();
    connection_ = connection;
}

void Command::PutCommandText(std::u16string_view text) {
    if (text == text_) return;
    dropStatement();
    text_ = text;
}

void Command::PutPrepared(bool prepared) {
    if (!prepared) dropStatement();
    prepared_ = prepared;
}

std::u16string Command::sqlText() const {
    switch (type_) {
    case adCmdText:
    case adCmdUnknown:
    case adCmdUnspecified:
        return text_;
    case adCmdTable:
        return u"SELECT * FROM " + text_;
    default:
        throw ComError(adErrInvalidArgument, u"Arguments are of the wrong type, are out of acceptable range, "
                                             u"or are in conflict with one another.");
    }
}

void Command::runInto(Recordset& rs, LONG* recordsAffected) {
    if (!connection_ || connection_->GetState() != adStateOpen)
        throw ComError(adErrInvalidConnection,
                       u"The connection cannot be used to perform this operation. It is "
                       u"either closed or invalid in this context.");
    if (!prepared_) {
        connection_->runInto(rs, sqlText(), recordsAffected, &parameters_);
        return;
    }
    // A statement freed with its connection (closed and opened again) is prepared anew.
    if (!statement_ || !statement_->stmt) {
        statement_ = connection_->prepare(sqlText());
        ++prepareCount_;
    }
    connection_->runPrepared(rs, *statement_, recordsAffected, &parameters_);
}

RecordsetPtr Command::Execute(LONG* recordsAffected, LONG options) {
    if (recordsAffected) *recordsAffected = -1;
    // adCmdUnspecified is -1, with every bit set, so it is ruled out before the flag is masked
    // off. adCmdTable with adExecuteNoRecords (2 + 128) leaves 2; the type then stays set for
    // later runs.
    if (options != adCmdUnspecified && (options & ~adExecuteNoRecords) != 0)
        PutCommandType(static_cast<CommandTypeEnum>(options & ~adExecuteNoRecords));
    RecordsetPtr rs = Recordset::Create();
    runInto(*rs, recordsAffected);
    return rs;
}

} // namespace vodid::db
