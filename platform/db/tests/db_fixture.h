// Test fixture: a fresh database on each backend (a SQLite file in a temporary folder, or a new
// database in the process's throwaway PostgreSQL cluster) and an open connection to it.
#pragma once

#include "platform/base/tests/temp_folder.h"
#include "platform/base/text_convert.h"
#include "platform/db/connection.h"
#include "platform/db/tests/pg_cluster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vodid::db::testing {

enum class Backend { SQLite, PostgreSQL };

// GoogleTest appends this to the test's name, so it must be unique for each backend and hold only
// letters, digits and underscores.
inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

inline std::u16string u16(const std::string& s) {
    return fromUtf8(s);
}
inline std::string u8(std::u16string_view s) {
    return toUtf8(s);
}

using vodid::test::TempFolder;

// The path goes in without braces, so it must not contain a semicolon.
inline std::u16string sqliteConnectionString(const std::string& file) {
    return u16("Driver=SQLite3;Database=" + file + ";");
}

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body
// or SetUp; in a helper it would leave just the helper. The do-while makes it a single statement.
#define VODID_REQUIRE_SQLITE()                                                                               \
    do {                                                                                                     \
        if (!::vodid::db::testing::odbcDriverInstalled("SQLite3"))                                           \
            GTEST_SKIP() << "skipped: the SQLite3 ODBC driver is not installed";                             \
    } while (0)

// The HRESULT a statement throws (S_OK when it throws nothing).
template <class F> HRESULT thrownCode(F&& f) {
    // Only ComError is turned into a code. Other exceptions pass through and fail the test.
    try {
        f();
    } catch (const ComError& e) {
        return e.Error();
    }
    return S_OK;
}

class DbTest : public ::testing::TestWithParam<Backend> {
protected:
    // A skip in here also keeps the test body from running, so conn is not used while still unset.
    void SetUp() override {
        if (GetParam() == Backend::SQLite) {
            VODID_REQUIRE_SQLITE();
            dbFile = folder.path() + "/test.db";
            connectionString = sqliteConnectionString(dbFile);
        } else {
            PgCluster& pg = PgCluster::shared();
            VODID_REQUIRE_PG(pg);
            // Counts on through the whole process, giving t1, t2 and so on, so tests do not share
            // a database. The DROP clears one left by an earlier run.
            static int counter = 0;
            const std::string name = "t" + std::to_string(++counter);
            ConnectionPtr admin = Connection::Create();
            admin->Open(pg.connectionString());
            admin->Execute(u16("DROP DATABASE IF EXISTS " + name));
            admin->Execute(u16("CREATE DATABASE " + name));
            connectionString = pg.connectionString(name);
        }
        conn = Connection::Create();
        // The cursor location is chosen before the connection opens.
        conn->PutCursorLocation(adUseClient);
        conn->Open(connectionString);
    }

    bool isSqlite() const { return GetParam() == Backend::SQLite; }
    void exec(const std::string& sql) { conn->Execute(u16(sql)); }
    RecordsetPtr query(const std::string& sql) {
        RecordsetPtr rs = Recordset::Create();
        rs->Open(u16(sql), conn, adOpenStatic, adLockReadOnly, adCmdText);
        return rs;
    }

    // Members are destroyed in reverse order, so conn is released before the folder holding its
    // SQLite file goes. dbFile stays empty on PostgreSQL.
    TempFolder folder{"vodid-db"};
    std::string dbFile;
    std::u16string connectionString;
    ConnectionPtr conn;
};

} // namespace vodid::db::testing
