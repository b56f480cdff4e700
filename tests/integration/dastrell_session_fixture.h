// The fixture of the tests that run a client session against the server, once per database.
#pragma once

#include "tests/integration/dastrell_fixture.h"

namespace integ {

// Gives each test its own server environment, database and client, plus a table name; the table
// itself is not created here. SetUp can stop early, so TearDown checks for null members. The
// client goes before the servers stop.
class DastrellSession : public ::testing::TestWithParam<Dbms> {
protected:
    void SetUp() override {
        env_ = std::make_unique<ServerEnvironment>();
        db_ = openDatabase(GetParam(), env_->root());
        if (std::string why = db_->unavailable(); !why.empty()) {
            // Only a PostgreSQL that is present yet unavailable fails the test; an absent one, or
            // another unavailable database, skips it.
            auto* pg = dynamic_cast<PostgresDatabase*>(db_.get());
            if (!pg || pg->absent()) GTEST_SKIP() << "skipped: " << why;
            FAIL() << why;
        }
        static int serial = 0;
        // Process id plus counter keeps names apart between concurrent processes and successive
        // tests: trend_4711_1, then trend_4711_2.
        table_ = vodid::fromUtf8("trend_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        ASSERT_EQ(env_->run("-RegServer"), 0);
        client_ = std::make_unique<Client>();
    }
    void TearDown() override {
        client_.reset();
        if (env_) env_->stopServers();
        if (db_ && db_->unavailable().empty()) {
            try {
                db_->exec(u"DROP TABLE IF EXISTS " + table_);
            } catch (const vodid::db::ComError&) {
            }
            db_->closeWriter();
        }
        db_.reset();
        env_.reset();
    }

    Definition definition() const { return Definition(db_->connection(), table_); }

    std::unique_ptr<ServerEnvironment> env_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<Client> client_;
    std::u16string table_;
};

inline std::string dbmsParamName(const ::testing::TestParamInfo<Dbms>& info) {
    return dbmsName(info.param);
}

} // namespace integ
