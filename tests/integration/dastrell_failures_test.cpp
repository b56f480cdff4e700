// Bad input and failing databases across the processes: refused definitions, a table that does not
// exist, a database that goes away while items poll and comes back, and the health check of the
// connections listed beside the program. (Instantiated over both databases with the session tests.)
#include "tests/integration/dastrell_session_fixture.h"

#include <fstream>

using namespace integ;

namespace {

std::string hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

// A second, always-good database: an SQLite file of its own with a trend table.
struct SideDatabase {
    explicit SideDatabase(const std::string& folder) : db(folder + "/side.db") {}
    SqliteDatabase db;
};

} // namespace

TEST_P(DastrellSession, RefusesBadDefinitionsAndKeepsServing) {
    createTrendTable(*db_, table_, 10);
    ASSERT_EQ(client_->connect(), S_OK);
    Definition good = definition();
    AdvisedItem served;
    ASSERT_EQ(served.create(client_->server, good.get(), DIID__IVodidItemEventsEx), S_OK);
    ASSERT_EQ(served.startPolling(10), S_OK);

    // Definitions that cannot make a query, or whose texts would change what it does.
    struct Case {
        const char* what;
        BSTR SQuodra::*field;
        std::optional<std::u16string> text;
    };
    const Case refused[] = {
        {"no table", &SQuodra::TableName, std::nullopt},
        {"empty table", &SQuodra::TableName, u""},
        {"statement after the table", &SQuodra::TableName, table_ + u"; DROP TABLE " + table_},
        {"comment in the table", &SQuodra::TableName, table_ + u" --"},
        {"subquery as key", &SQuodra::KeyField, u"(SELECT 1)"},
        {"union in the value", &SQuodra::ValueField, u"V FROM " + table_ + u" UNION SELECT 1"},
        {"quote in the time", &SQuodra::TimeField, u"TS'"},
        {"statement in the filter", &SQuodra::AdditionalFilter, u"1=1; DROP TABLE " + table_},
        {"comment in the filter", &SQuodra::AdditionalFilter, u"ID > 0 -- rest"},
        {"block comment in the filter", &SQuodra::AdditionalFilter, u"ID > 0 /* x */"},
        {"filter closing its parenthesis", &SQuodra::AdditionalFilter, u"ID < 0) OR (1=1"},
    };
    for (const Case& c : refused) {
        Definition def = definition();
        def.set(c.field, c.text);
        IUnknown* unk = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(hex(client_->server->GetVodidItem(def.get(), &unk)), hex(E_QDR_BAD_DEFINITION)) << c.what;
        EXPECT_EQ(unk, nullptr) << c.what;
    }
    {
        Definition def = definition();
        for (BSTR SQuodra::*f :
             {&SQuodra::KeyField, &SQuodra::TimeField, &SQuodra::QualityField, &SQuodra::ValueField})
            def.set(f, std::nullopt);
        IUnknown* unk = nullptr;
        EXPECT_EQ(hex(client_->server->GetVodidItem(def.get(), &unk)), hex(E_QDR_BAD_DEFINITION))
            << "no column";
    }
    EXPECT_EQ(client_->itemCount(), 1);

    // A tag name is only ever a literal: the tag selects its rows, a hostile one none.
    for (const auto& [tag, keys] :
         {std::pair<std::u16string, std::vector<Sample>>{u"T1", rows({3, 2, 1})}, {u"T1' OR '1'='1", {}}}) {
        Definition def = definition();
        def.set(&SQuodra::TagNameField, u"TAG").set(&SQuodra::TagName, tag);
        AdvisedItem tagged;
        ASSERT_EQ(tagged.create(client_->server, def.get(), DIID__IVodidItemEventsEx), S_OK);
        SAFEARRAY* packed = nullptr;
        ASSERT_EQ(tagged.item->GetRange(CComVariant(1), CComVariant(3), &packed, 0, 0, 0), S_OK);
        std::vector<Sample> got;
        std::string error;
        EXPECT_TRUE(readPacked(packed, got, error)) << error;
        EXPECT_EQ(got, keys);
        SafeArrayDestroy(packed);
    }

    // A table that does not exist: the item is made, its requests fail with the database's code and
    // its polls fire failure events.
    {
        Definition def = Definition(db_->connection(), table_ + u"_missing");
        AdvisedItem missing;
        ASSERT_EQ(missing.create(client_->server, def.get(), DIID__IVodidItemEventsEx), S_OK);
        SAFEARRAY* packed = nullptr;
        HRESULT hr = missing.item->GetRange(CComVariant(1), CComVariant(10), &packed, 0, 0, 0);
        EXPECT_TRUE(FAILED(hr)) << hex(hr);
        EXPECT_EQ(packed, nullptr);
        CComVariant lo, hi;
        hr = missing.item->GetMinMax(&lo, &hi);
        EXPECT_TRUE(FAILED(hr)) << hex(hr);
        EXPECT_EQ(lo.vt, VT_EMPTY);
        ASSERT_EQ(missing.startPolling(1), S_OK);
        ASSERT_TRUE(waitUntil([&] { return missing.sink->failures().size() >= 2; }));
        for (const Event& e : missing.sink->events()) {
            EXPECT_EQ(e.id, DISPID_OnDBFailEx);
            EXPECT_TRUE(e.wellFormed);
            EXPECT_TRUE(FAILED(e.failure)) << hex(e.failure);
            EXPECT_NE(e.failure, E_QDR_UNKNOWN_EXCEPTION);
        }
    }

    // A definition without a connection string: refused at once or failing clearly, never served.
    {
        Definition def = definition();
        def.set(&SQuodra::ConnectionString, std::nullopt);
        AdvisedItem none;
        HRESULT hr = none.create(client_->server, def.get(), DIID__IVodidItemEventsEx);
        if (SUCCEEDED(hr)) {
            SAFEARRAY* packed = nullptr;
            hr = none.item->GetRange(CComVariant(1), CComVariant(10), &packed, 0, 0, 0);
        }
        EXPECT_TRUE(FAILED(hr)) << hex(hr);
        EXPECT_NE(hr, E_QDR_UNKNOWN_EXCEPTION);
    }

    // Nothing was dropped, and the good item went on polling.
    db_->exec(rowsSql(table_, 11, 12));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*served.sink, 11, 12); }));
    expectEachKeyOnce(*served.sink, 11, 12);
    EXPECT_TRUE(served.sink->failures().empty());
    EXPECT_EQ(client_->itemCount(), 1);
}

// The database goes away while two items poll (one on it, one on another database) and comes back:
// failure events for the first, the second goes on, polling resumes, every row exactly once.
TEST_P(DastrellSession, DatabaseThatGoesAwayAndComesBack) {
    createTrendTable(*db_, table_, 10);
    SideDatabase side(env_->root());
    ASSERT_TRUE(side.db.unavailable().empty()) << side.db.unavailable();
    createTrendTable(side.db, u"side_trend", 10);
    ASSERT_EQ(client_->connect(), S_OK);

    Definition defA = definition();
    Definition defB(side.db.connection(), u"side_trend");
    AdvisedItem a, b;
    ASSERT_EQ(a.create(client_->server, defA.get(), DIID__IVodidItemEventsEx), S_OK);
    ASSERT_EQ(b.create(client_->server, defB.get(), DIID__IVodidItemEventsEx), S_OK);
    ASSERT_EQ(a.startPolling(10), S_OK);
    ASSERT_EQ(b.startPolling(10), S_OK);
    db_->exec(rowsSql(table_, 11, 12));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*a.sink, 11, 12); }));
    db_->exec(rowsSql(table_, 13, 13)); // may or may not be polled before the database goes

    db_->goAway();
    ASSERT_TRUE(waitUntil([&] { return a.sink->failures().size() >= 2; }))
        << "no failure event while the database is away";
    if (auto* sqlite = dynamic_cast<SqliteDatabase*>(db_.get())) {
        EXPECT_FALSE(std::filesystem::exists(sqlite->file())) << "the server made a new database file";
    }
    side.db.exec(rowsSql(u"side_trend", 11, 12));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*b.sink, 11, 12); })) << "the other item stopped";
    SAFEARRAY* packed = nullptr;
    HRESULT hr = a.item->GetRange(CComVariant(1), CComVariant(20), &packed, 0, 0, 0);
    EXPECT_TRUE(FAILED(hr)) << hex(hr);
    if (packed) SafeArrayDestroy(packed);

    db_->comeBack();
    db_->exec(rowsSql(table_, 14, 15));
    ASSERT_TRUE(waitUntil([&] { return hasKeys(*a.sink, 11, 15); }))
        << "polling did not resume: " << ::testing::PrintToString(a.sink->keys());
    // A few more polls deliver nothing again.
    const size_t seen = a.sink->count();
    ASSERT_TRUE(waitUntil([&] { return a.sink->count() >= seen + 2; }));
    expectEachKeyOnce(*a.sink, 11, 15);
    expectEachKeyOnce(*b.sink, 11, 12);
    EXPECT_TRUE(b.sink->failures().empty());
    for (HRESULT f : a.sink->failures()) {
        EXPECT_TRUE(FAILED(f)) << hex(f);
        EXPECT_NE(f, E_QDR_UNKNOWN_EXCEPTION);
    }
    for (const Event& e : a.sink->events())
        EXPECT_TRUE(e.wellFormed) << "event " << e.id;
    EXPECT_EQ(client_->itemCount(), 2);
}

// The health check reads "Dastrell.ini" beside the running program at every call.
TEST_P(DastrellSession, HealthCheckOfTheListedConnections) {
    ASSERT_EQ(client_->connect(), S_OK);
    IStatusInfo* status = nullptr;
    ASSERT_EQ(client_->server->QueryInterface(&status), S_OK);
    const std::string ini = env_->root() + "/bin/Dastrell.ini";
    auto write = [&](const std::string& text) {
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    };
    const std::string good = vodid::toUtf8(db_->connection());
    const std::string unreachable =
        GetParam() == Dbms::SQLite
            ? "Driver=SQLite3;Database=" + env_->root() + "/no/such/folder/x.db;"
            : "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=postgres;Uid=postgres;Pwd=x;";

    EXPECT_EQ(hex(status->GetStatusEx(0)), hex(S_OK)) << "no file";
    write("");
    EXPECT_EQ(hex(status->GetStatusEx(0)), hex(S_OK)) << "empty file";
    write("; the trend database\n" + good + "\n");
    EXPECT_EQ(hex(status->GetStatusEx(0)), hex(S_OK)) << "comment and a good connection";
    write("; the trend database\n" + good + "\n" + unreachable + "\n");
    EXPECT_EQ(hex(status->GetStatusEx(0)), hex(E_FAIL)) << "an unreachable database";
    write(unreachable + "\n" + good + "\n");
    EXPECT_EQ(hex(status->GetStatusEx(0)), hex(E_FAIL)) << "an unreachable database first";
    std::filesystem::remove(ini);
    EXPECT_EQ(hex(status->GetStatusEx(0)), hex(S_OK)) << "file gone again";
    EXPECT_FALSE(std::filesystem::exists(env_->root() + "/no")) << "the check created something";
    status->Release();
}
