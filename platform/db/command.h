// An ADO-style command: SQL text run on its active connection. With Prepared set the statement is
// prepared on first use and then only executed again, for as long as the text, the connection and its
// link stay the same; a changed text, another connection, or a connection closed and opened again
// (a lost link) prepares it anew on the next use; new values of its parameters do not. A recordset
// opens from it with Recordset::Open.
#pragma once

#include "platform/db/ado_types.h"
#include "platform/db/parameters.h"
#include "platform/db/recordset.h"

#include <memory>
#include <string>
#include <string_view>

namespace vodid::db {

class Command;
using CommandPtr = std::shared_ptr<Command>;
struct PreparedStatement;

class Command {
public:
    static CommandPtr Create() { return std::make_shared<Command>(); }

    Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    ~Command();

    void PutActiveConnection(const ConnectionPtr& connection);
    const ConnectionPtr& GetActiveConnection() const { return connection_; }
    void PutCommandText(std::u16string_view text);
    const std::u16string& GetCommandText() const { return text_; }
    // adCmdText, adCmdUnknown or adCmdUnspecified (the text is SQL) or adCmdTable (a table name).
    void PutCommandType(CommandTypeEnum type) { type_ = type; }
    CommandTypeEnum GetCommandType() const { return type_; }
    void PutPrepared(bool prepared);
    bool GetPrepared() const { return prepared_; }
    // The values bound to the text's "?" markers, in order, at every run; a prepared command keeps its
    // statement when only they change.
    Parameters& GetParameters() { return parameters_; }
    static ParameterPtr CreateParameter(DataTypeEnum type, const VARIANT& value) {
        return std::make_shared<Parameter>(type, value);
    }

    // Runs the command: an open recordset for a query, a closed one otherwise. Failures throw ComError
    // and fill the connection's Errors; without an open connection adErrInvalidConnection.
    RecordsetPtr Execute(LONG* recordsAffected = nullptr, LONG options = adCmdUnspecified);

    // How often the statement has been prepared (for inspection).
    LONG prepareCount() const { return prepareCount_; }

    // ---- layer-internal ------------------------------------------------------------------------
    void runInto(Recordset& rs, LONG* recordsAffected);

private:
    void dropStatement();
    std::u16string sqlText() const;

    ConnectionPtr connection_;
    std::u16string text_;
    CommandTypeEnum type_ = adCmdText;
    bool prepared_ = false;
    LONG prepareCount_ = 0;
    std::shared_ptr<PreparedStatement> statement_;
    Parameters parameters_;
};

} // namespace vodid::db
