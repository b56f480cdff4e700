// The plant's table: created when missing, with one row per tag per period appended to it.
//
// Columns: ID (the key: one sequence over all rows, ascending with time), TS (UTC, as text
// "yyyy-MM-dd HH:mm:ss.fff", which SQLite keeps as it is and PostgreSQL reads into its timestamp), TAG,
// VAL and QUALITY; an index on TAG and TS. The table name reaches SQL only after isPlainName accepts
// it; tag names only as quoted literals.
#pragma once

#include "platform/db/connection.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plant {

using SystemClock = std::chrono::system_clock;

// A letter or "_", then letters, digits and "_", at most 63 in all: a name every database takes
// unquoted.
bool isPlainName(std::string_view name);
// Tag names: 1 to 64 characters, none of them a control character.
bool isTagName(std::string_view name);
// The text as an SQL string literal ('...' with each quote doubled).
std::string sqlLiteral(std::string_view text);
// "yyyy-MM-dd HH:mm:ss.fff" of the time in UTC.
std::string utcTimestampText(SystemClock::time_point time);

struct PlantRow {
    SystemClock::time_point time;
    std::string tag;
    double value = 0;
    int32_t quality = 192;
};

class PlantWriter {
public:
    // sqliteFile: the database file when the connection is SQLite's (a file that is gone is then not
    // created again by a reconnect), else empty.
    PlantWriter(std::u16string connection, std::string table, std::string sqliteFile);

    // Connects, creates the table and index when missing and reads where the sequence goes on.
    // Throws vodid::db::ComError.
    void open();
    void close();
    bool isOpen() const { return connection_ != nullptr; }
    // Whether a reconnect may be tried now (a SQLite file removed underneath is left alone until it is back).
    bool canReopen() const;

    // Appends the rows in one statement, giving them the next keys. Throws vodid::db::ComError and
    // leaves the keys unused.
    void append(const std::vector<PlantRow>& rows);
    // Several statements in one transaction.
    void appendInTransaction(const std::vector<PlantRow>& rows, size_t rowsPerStatement = 500);

    int64_t nextKey() const { return nextKey_; }
    // The time of the table's newest row when it was opened (the epoch for an empty table): new rows
    // come after it, so that times rise with the keys across restarts too.
    SystemClock::time_point newestTime() const { return newestTime_; }

private:
    std::u16string insertText(const PlantRow* rows, size_t count, int64_t firstKey) const;

    std::u16string connectionString_;
    std::string table_;
    std::string sqliteFile_;
    vodid::db::ConnectionPtr connection_;
    int64_t nextKey_ = 1;
    SystemClock::time_point newestTime_{};
};

} // namespace plant
