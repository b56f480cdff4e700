/*
 * Turns rows into SQL text and runs it over a single connection that opens on demand: both append
 * methods call open when there is none. open creates what is missing and reads the highest key and
 * newest time, so numbering goes on across restarts and reconnects. The next key moves only after
 * a statement or a whole transaction has succeeded, so a failed batch uses up no keys. Nothing
 * here locks, so one writer must not be used from two threads at once.
 */
#include "host/plant_simulator/plant_writer.h"

#include "platform/base/text_convert.h"
#include "platform/com/com_variant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace plant {

bool isPlainName(std::string_view name) {
    if (name.empty() || name.size() > 63) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

bool isTagName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
    // would be refused.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string sqlLiteral(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // A'B becomes 'A''B'.
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string utcTimestampText(SystemClock::time_point time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const time_t seconds = static_cast<time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
    return text;
}

PlantWriter::PlantWriter(std::u16string connection, std::string table, std::string sqliteFile)
    : connectionString_(std::move(connection)), table_(std::move(table)), sqliteFile_(std::move(sqliteFile)) {
}

void PlantWriter::open() {
    // The new connection stays local until the last line, so a throw anywhere in between leaves
    // the writer closed.
    close();
    auto connection = vodid::db::Connection::Create();
    connection->Open(connectionString_);
    const std::u16string table = vodid::fromUtf8(table_);
    connection->Execute(u"CREATE TABLE IF NOT EXISTS " + table +
                        u" (ID INTEGER PRIMARY KEY, TS TIMESTAMP NOT NULL, TAG VARCHAR(64) NOT NULL,"
                        u" VAL DOUBLE PRECISION, QUALITY INTEGER)");
    connection->Execute(u"CREATE INDEX IF NOT EXISTS " + table + u"_TAG_TS ON " + table + u" (TAG, TS)");
    auto rs = connection->Execute(u"SELECT MAX(ID) AS LAST_ID, MAX(TS) AS LAST_TS FROM " + table);
    CComVariant last, newest;
    if (!rs->IsEOF()) {
        rs->GetFields().GetItem(u"LAST_ID").GetValue(&last);
        rs->GetFields().GetItem(u"LAST_TS").GetValue(&newest);
    }
    // An empty table gives NULL and keeps the key at 1; a highest ID of 41 makes it 42. max keeps
    // the sequence from falling back on a reconnect.
    if (last.vt != VT_NULL && last.vt != VT_EMPTY && SUCCEEDED(last.ChangeType(VT_R8)))
        nextKey_ = std::max(nextKey_, static_cast<int64_t>(last.dblVal) + 1);
    // The times are UTC, so the automation date converts without a zone: days since 1899-12-30.
    if (newest.vt != VT_NULL && newest.vt != VT_EMPTY && SUCCEEDED(newest.ChangeType(VT_DATE))) {
        // 25569 is 1970-01-01 in these days, so 25570.5 gives 129,600,000 ms. Rounding restores
        // the whole millisecond that a fraction of a day cannot hold exactly.
        const double ms = std::round((newest.date - 25569.0) * 86'400'000.0);
        newestTime_ = std::max(newestTime_, SystemClock::time_point(std::chrono::milliseconds(int64_t(ms))));
    }
    connection_ = std::move(connection);
}

void PlantWriter::close() {
    if (!connection_) return;
    // A failing Close is ignored, because the connection is released either way.
    try {
        connection_->Close();
    } catch (const vodid::db::ComError&) {
    }
    connection_.reset();
}

bool PlantWriter::canReopen() const {
    std::error_code ec;
    // The error_code form does not throw; a file that cannot be examined counts as absent.
    return sqliteFile_.empty() || std::filesystem::exists(sqliteFile_, ec);
}

// count must be at least 1, or VALUES has nothing after it; both callers return early on empty
// rows.
std::u16string PlantWriter::insertText(const PlantRow* rows, size_t count, int64_t firstKey) const {
    std::string sql = "INSERT INTO " + table_ + " (ID, TS, TAG, VAL, QUALITY) VALUES ";
    for (size_t i = 0; i < count; ++i) {
        char value[40];
        // 17 significant digits bring back the same double when read.
        std::snprintf(value, sizeof value, "%.17g", rows[i].value);
        sql += (i ? ", (" : "(") + std::to_string(firstKey + int64_t(i)) + ", '" +
               utcTimestampText(rows[i].time) + "', " + sqlLiteral(rows[i].tag) + ", " + value + ", " +
               std::to_string(rows[i].quality) + ")";
    }
    return vodid::fromUtf8(sql);
}

void PlantWriter::append(const std::vector<PlantRow>& rows) {
    if (rows.empty()) return;
    if (!connection_) open();
    connection_->Execute(insertText(rows.data(), rows.size(), nextKey_));
    nextKey_ += int64_t(rows.size());
}

void PlantWriter::appendInTransaction(const std::vector<PlantRow>& rows, size_t rowsPerStatement) {
    if (rows.empty()) return;
    if (!connection_) open();
    connection_->Execute(u"BEGIN");
    // A local key, copied to nextKey_ only after COMMIT.
    int64_t key = nextKey_;
    try {
        // 1,200 rows at 500 make statements of 500, 500 and 200. rowsPerStatement must be above 0
        // for the loop to advance.
        for (size_t at = 0; at < rows.size(); at += rowsPerStatement) {
            const size_t n = std::min(rowsPerStatement, rows.size() - at);
            connection_->Execute(insertText(rows.data() + at, n, key));
            key += int64_t(n);
        }
        connection_->Execute(u"COMMIT");
    } catch (const vodid::db::ComError&) {
        // A failure of the rollback is swallowed, so the caller gets the error that caused it.
        try {
            connection_->Execute(u"ROLLBACK");
        } catch (const vodid::db::ComError&) {
        }
        throw;
    }
    nextKey_ = key;
}

} // namespace plant
