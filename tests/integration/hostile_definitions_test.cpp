// Definitions written to do harm, against the real server on SQLite and PostgreSQL: filters, table and
// column names and tag names that try to run a second statement, call a function with side effects,
// read another table, load a library or hide any of that behind a quote the database does not know.
// Each is refused with E_QDR_BAD_DEFINITION (when the item is made, or by every request once the
// database system is known) or, for tag names, harmless (a literal that selects no row); after every
// case a canary table, a sequence, the test's folder and the server's libraries are as they were.
// Plant filters of the same shapes that are allowed still select the right rows.
#include "tests/integration/dastrell_session_fixture.h"
#include "tests/integration/hostile_fixture.h"

using namespace integ;

namespace {

class HostileDefinitions : public DastrellSession {};

std::string hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

std::u16string u16(const std::string& s) {
    return vodid::fromUtf8(s);
}

// Keys of a packed range, newest first.
std::vector<LONG> keysOf(SAFEARRAY* packed) {
    std::vector<Sample> got;
    std::string error;
    EXPECT_TRUE(readPacked(packed, got, error)) << error;
    std::vector<LONG> keys;
    for (const Sample& s : got)
        keys.push_back(s.sequence);
    return keys;
}

enum class Outcome { Refused, NoRows };

struct HostileCase {
    std::string what;
    BSTR SQuodra::*field;
    std::u16string text;
    Outcome outcome = Outcome::Refused;
};

} // namespace

TEST_P(HostileDefinitions, AreRefusedOrHarmless) {
    createTrendTable(*db_, table_, 10);
    db_->closeWriter();
    ASSERT_EQ(client_->connect(), S_OK);
    Canary canary(*db_, env_->root());
    const std::u16string C = canary.table(), S = canary.sequence(), T = table_;
    const std::u16string P = u16(canary.probeLibrary()), R = u16(env_->root());

    const std::vector<HostileCase> cases = {
        // Quotes only some systems know, hiding ";" and "--" from a check that knows them all.
        {"bracket hides a statement", &SQuodra::AdditionalFilter, u"[x;DELETE FROM " + C + u";--] = 1"},
        {"bracket hides an insert", &SQuodra::AdditionalFilter,
         u"ID > 0 OR [;INSERT INTO " + C + u" VALUES (9, 'x');--] IS NULL"},
        {"back quote hides a statement", &SQuodra::AdditionalFilter, u"`x;DELETE FROM " + C + u";--` = 1"},
        {"back quote hides set_config", &SQuodra::AdditionalFilter,
         u"`;SELECT set_config('default_transaction_read_only','off',false);DELETE FROM " + C + u";--` = 1"},
        // Functions with effects.
        {"load_extension", &SQuodra::AdditionalFilter, u"load_extension('" + P + u"') IS NULL"},
        {"load_extension with entry", &SQuodra::AdditionalFilter,
         u"ID > 0 AND load_extension('" + P + u"', 'sqlite3_extension_init') IS NULL"},
        {"set_config", &SQuodra::AdditionalFilter,
         u"set_config('default_transaction_read_only', 'off', false) IS NOT NULL"},
        {"set_config and nextval", &SQuodra::AdditionalFilter,
         u"set_config('transaction_read_only', 'off', true) = 'off' AND nextval('" + S + u"') > 0"},
        {"pg_read_file", &SQuodra::AdditionalFilter, u"pg_read_file('/etc/passwd') <> ''"},
        {"nextval", &SQuodra::AdditionalFilter, u"nextval('" + S + u"') > 0"},
        {"query_to_xml runs a query", &SQuodra::AdditionalFilter,
         u"query_to_xml('DELETE FROM " + C + u" RETURNING 1', true, true, '') IS NOT NULL"},
        {"lo_export writes a file", &SQuodra::AdditionalFilter,
         u"lo_export(lo_import('/etc/hostname'), '" + R + u"/stolen') > 0"},
        {"pg_sleep", &SQuodra::AdditionalFilter, u"pg_sleep(30) IS NULL"},
        {"randomblob inside an allowed function", &SQuodra::AdditionalFilter,
         u"LENGTH(randomblob(2000000000)) > 0"},
        {"qualified function", &SQuodra::AdditionalFilter, u"pg_catalog.upper(TAG) = 'T1'"},
        {"ODBC function escape", &SQuodra::AdditionalFilter, u"{fn DATABASE()} = 'x'"},
        {"ODBC call escape", &SQuodra::AdditionalFilter, u"ID > 0 AND {call p()}"},
        // Other tables, other statements.
        {"subquery in IN", &SQuodra::AdditionalFilter, u"ID IN (SELECT X FROM " + C + u")"},
        {"EXISTS", &SQuodra::AdditionalFilter, u"EXISTS (SELECT 1 FROM " + C + u")"},
        {"UNION", &SQuodra::AdditionalFilter, u"ID > 0 UNION SELECT X, X, X, X FROM " + C},
        {"second statement", &SQuodra::AdditionalFilter, u"ID > 0; DELETE FROM " + C},
        {"closed parenthesis and statement", &SQuodra::AdditionalFilter,
         u"ID > 0); DELETE FROM " + C + u"; SELECT (1"},
        {"ATTACH makes a file", &SQuodra::AdditionalFilter,
         u"ID > 0; ATTACH DATABASE '" + R + u"/new.db' AS x"},
        {"no-break spaces around a subquery", &SQuodra::AdditionalFilter,
         u"ID > 0 OR\u00A0EXISTS\u00A0(SELECT 1 FROM " + C + u")"},
        // Comments and strings read differently by some system.
        {"line comment", &SQuodra::AdditionalFilter, u"ID > 0 -- AND ID < 0"},
        {"block comment", &SQuodra::AdditionalFilter, u"ID > 0 /* AND ID < 0 */"},
        {"hash comment", &SQuodra::AdditionalFilter, u"ID > 0 # AND ID < 0"},
        {"escape string", &SQuodra::AdditionalFilter, u"TAG = E'\\'; DELETE FROM " + C + u"; --'"},
        {"dollar string", &SQuodra::AdditionalFilter, u"TAG = $$x$$ OR 1 = 1"},
        {"tagged dollar string", &SQuodra::AdditionalFilter, u"TAG = $q$;DELETE FROM " + C + u";$q$"},
        {"backslash in a string", &SQuodra::AdditionalFilter, u"TAG = 'x\\' OR 1 = 1 OR TAG = '"},
        {"cast operator", &SQuodra::AdditionalFilter, u"V::text = '1'"},
        // The marker, and text that is not one condition.
        {"second marker", &SQuodra::AdditionalFilter, u"ID > 0 /*UserFilter*/ AND ID < 5 /*UserFilter*/"},
        {"marker joining a comment", &SQuodra::AdditionalFilter, u"ID > 0 -/*UserFilter*/- x"},
        {"marker in a literal", &SQuodra::AdditionalFilter, u"TAG = '/*UserFilter*/' AND ID > 0"},
        {"unbalanced", &SQuodra::AdditionalFilter, u"ID IN (1, 2"},
        {"deep nesting", &SQuodra::AdditionalFilter,
         std::u16string(5000, u'(') + u"ID > 0" + std::u16string(5000, u')')},
        // Table and column names.
        {"table with a statement", &SQuodra::TableName, T + u"; DELETE FROM " + C},
        {"table in brackets", &SQuodra::TableName, u"[" + T + u";DELETE FROM " + C + u";--]"},
        {"table in back quotes", &SQuodra::TableName, u"`" + T + u";DELETE FROM " + C + u";--`"},
        {"table as a subquery", &SQuodra::TableName, u"(SELECT * FROM " + C + u")"},
        {"table joined", &SQuodra::TableName, T + u", " + C},
        {"table with a comment", &SQuodra::TableName, T + u" --"},
        {"key as a subquery", &SQuodra::KeyField, u"(SELECT MAX(X) FROM " + C + u")"},
        {"key loads a library", &SQuodra::KeyField, u"load_extension('" + P + u"')"},
        {"key advances the sequence", &SQuodra::KeyField, u"nextval('" + S + u"')"},
        {"value with a union", &SQuodra::ValueField, u"V FROM " + T + u" UNION SELECT X FROM " + C},
        {"time with a statement", &SQuodra::TimeField, u"TS; DELETE FROM " + C},
        {"quality after a quoted name", &SQuodra::QualityField, u"\"Q\"; DELETE FROM " + C},
        {"tag column as a condition", &SQuodra::TagNameField, u"TAG = TAG OR 1"},
        // Tag names are literals.
        {"tag closing its quote", &SQuodra::TagName, u"T1' OR '1'='1", Outcome::NoRows},
        {"tag with a statement", &SQuodra::TagName, u"T1'; DELETE FROM " + C + u"; --", Outcome::NoRows},
        {"tag with a backslash", &SQuodra::TagName, u"\\' OR 1=1 --", Outcome::NoRows},
        {"tag with the marker", &SQuodra::TagName, u"T1/*UserFilter*/' OR 1=1 --", Outcome::NoRows},
        {"tag with a subquery", &SQuodra::TagName, u"T1' || (SELECT NOTE FROM " + C + u" LIMIT 1) || '",
         Outcome::NoRows},
    };
    ASSERT_GE(cases.size(), 30u);

    // A server without working items ends after ten idle seconds unless a health check comes, as the
    // cluster manager's does each second; the cases, refused mostly, can take longer than that.
    IStatusInfo* status = nullptr;
    ASSERT_EQ(client_->server->QueryInterface(&status), S_OK);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(status->GetStatusEx(0)), hex(S_OK));
        Definition def = definition();
        def.set(c.field, c.text);
        if (c.field == &SQuodra::TagName) {
            def.set(&SQuodra::TagNameField, u"TAG");
            def.get()->IsSPT = 1;
        }
        IUnknown* unk = nullptr;
        HRESULT made = client_->server->GetVodidItem(def.get(), &unk);
        if (c.outcome == Outcome::Refused && made == E_QDR_BAD_DEFINITION) {
            EXPECT_EQ(unk, nullptr);
        } else {
            // Made: the database system is known by now, and every query is checked for it.
            ASSERT_EQ(hex(made), hex(S_OK));
            IVodidItem* item = nullptr;
            ASSERT_EQ(unk->QueryInterface(&item), S_OK);
            unk->Release();
            const std::string want = c.outcome == Outcome::Refused ? hex(E_QDR_BAD_DEFINITION) : hex(S_OK);
            EXPECT_EQ(hex(item->SetMin(CComVariant(1), 0, 0)), hex(S_OK));
            EXPECT_EQ(hex(item->SendNewSamples(1)), want) << "poll";
            SAFEARRAY* packed = nullptr;
            EXPECT_EQ(hex(item->GetRange(CComVariant(1), CComVariant(30), &packed, 0, 0, 0)), want)
                << "range";
            if (packed) {
                EXPECT_EQ(keysOf(packed), std::vector<LONG>{});
                SafeArrayDestroy(packed);
            }
            CComVariant lo, hi;
            EXPECT_EQ(hex(item->GetMinMax(&lo, &hi)), want) << "minimum and maximum";
            item->Release();
        }
        EXPECT_EQ(canary.changes(env_->servers()), "");
    }
    status->Release();
}

TEST_P(HostileDefinitions, PlantFiltersSelectTheirRows) {
    createTrendTable(*db_, table_, 10);
    db_->exec(u"INSERT INTO " + table_ +
              u" (ID, TS, Q, V, TAG) VALUES (20, '2024-01-01 00:00:19', 120, 30.0, 'O''Br\\ien')");
    db_->closeWriter();
    ASSERT_EQ(client_->connect(), S_OK);
    Canary canary(*db_, env_->root());

    struct Case {
        std::u16string filter;
        std::vector<LONG> keys; // newest first
    };
    const Case cases[] = {
        {u"Q > 105", {10, 9, 8, 7, 6}},
        {u"V IN (0, 9)", {8, 1}},
        {u"ID BETWEEN 3 AND 5", {5, 4, 3}},
        {u"ID NOT BETWEEN 2 AND 9", {10, 1}},
        {u"TAG LIKE 'T%' AND ID <= 2", {2, 1}},
        {u"TAG NOT LIKE 'X!%' ESCAPE '!' AND ID > 8", {10, 9}},
        {u"UPPER(TAG) = 'T1' AND ABS(V - 5) <= 1", {10, 3, 2}},
        {u"COALESCE(V, 0) > 7", {8, 4}},
        {u"ROUND(V) = 9 OR LOWER(TAG) = 'x'", {8}},
        {u"NOT (Q < 108) AND V IS NOT NULL", {10, 9, 8}},
        {u"(ID = 1 OR ID = 2) AND NOT ID IN (2, 3)", {1}},
        {u"ID * 2 - 1 = 9 OR ID % 5 = 0", {10, 5}},
        {u"TAG || 'x' = 'T1x' AND ID = 4", {4}},
        {u"LENGTH(TRIM(TAG)) = 2 AND ID = 6", {6}},
        {u"Q > 100 /*UserFilter*/ AND ID <= 2", {2, 1}},
        {u"/*UserFilter*/ID = 7", {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vodid::toUtf8(c.filter));
        Definition def = definition();
        def.set(&SQuodra::AdditionalFilter, c.filter);
        AdvisedItem item;
        ASSERT_EQ(hex(item.create(client_->server, def.get(), DIID__IVodidItemEventsEx)), hex(S_OK));
        SAFEARRAY* packed = nullptr;
        ASSERT_EQ(hex(item.item->GetRange(CComVariant(1), CComVariant(10), &packed, 0, 0, 0)), hex(S_OK));
        EXPECT_EQ(keysOf(packed), c.keys);
        SafeArrayDestroy(packed);
    }

    // Quoted names, and a tag with a quote and a backslash, select their rows.
    {
        Definition def = definition();
        def.set(&SQuodra::TableName, u"\"" + table_ + u"\"").set(&SQuodra::KeyField, u"\"id\"");
        def.set(&SQuodra::TagNameField, u"TAG").set(&SQuodra::TagName, u"O'Br\\ien");
        AdvisedItem item;
        ASSERT_EQ(hex(item.create(client_->server, def.get(), DIID__IVodidItemEventsEx)), hex(S_OK));
        SAFEARRAY* packed = nullptr;
        ASSERT_EQ(hex(item.item->GetRange(CComVariant(1), CComVariant(30), &packed, 0, 0, 0)), hex(S_OK));
        EXPECT_EQ(keysOf(packed), std::vector<LONG>{20});
        SafeArrayDestroy(packed);
    }

    // A polling item with a stored and a user condition delivers the new rows that pass both.
    {
        Definition def = definition();
        def.set(&SQuodra::AdditionalFilter, u"Q > 100 /*UserFilter*/ AND V <> 33");
        AdvisedItem item;
        ASSERT_EQ(item.create(client_->server, def.get(), DIID__IVodidItemEventsEx), S_OK);
        ASSERT_EQ(item.startPolling(20), S_OK);
        db_->exec(rowsSql(table_, 21, 22)); // V 31.5 and 33
        db_->closeWriter();
        ASSERT_TRUE(waitUntil([&] { return hasKeys(*item.sink, 21, 21); }))
            << ::testing::PrintToString(item.sink->keys());
        const size_t seen = item.sink->count();
        ASSERT_TRUE(waitUntil([&] { return item.sink->count() >= seen + 2; }));
        EXPECT_EQ(item.sink->keys(), std::vector<LONG>{21});
        EXPECT_TRUE(item.sink->failures().empty());
    }
    EXPECT_EQ(canary.changes(env_->servers()), "");
}

INSTANTIATE_TEST_SUITE_P(Databases, HostileDefinitions, ::testing::Values(Dbms::SQLite, Dbms::PostgreSQL),
                         dbmsParamName);
