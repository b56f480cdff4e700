// The simulated plant against real databases: its history and its live rows reach the table gap-free
// per tag, a restart goes on with the next key, outside names reach SQL only checked or quoted, and its
// definitions are found by id in the configuration folder.
#include "platform/base/tests/temp_folder.h"
#include "platform/com/apartment.h"
#include "tests/integration/dastrell_session_fixture.h"
#include "tests/integration/plant_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

namespace integ {
namespace {

class PlantSimulator : public ::testing::TestWithParam<Dbms> {
protected:
    void SetUp() override {
        env_ = std::make_unique<ServerEnvironment>();
        db_ = openDatabase(GetParam(), env_->root());
        if (std::string why = db_->unavailable(); !why.empty()) {
            auto* pg = dynamic_cast<PostgresDatabase*>(db_.get());
            if (!pg || pg->absent()) GTEST_SKIP() << "skipped: " << why;
            FAIL() << why;
        }
        static int serial = 0;
        table_ = vodid::fromUtf8("plant_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    }
    void TearDown() override {
        if (db_) db_->closeWriter();
        db_.reset();
        env_.reset();
    }

    std::unique_ptr<ServerEnvironment> env_;
    std::unique_ptr<TestDatabase> db_;
    std::u16string table_;
};

constexpr double kMsPerDay = 86'400'000.0;

// Every tag's rows: the same count, keys in the order the tags are written (one sequence over the
// table, a row per tag per period), times rising, values in range.
void expectGapFree(Plant& plant, LONG firstKey, size_t atLeast) {
    const std::vector<PlantTag>& tags = plant.tags();
    const LONG n = LONG(tags.size());
    size_t count = 0;
    for (LONG t = 0; t < n; ++t) {
        SCOPED_TRACE(tags[t].name);
        const std::vector<PlantRow> rows = plant.rows(tags[t].name);
        ASSERT_GE(rows.size(), atLeast);
        if (t == 0) count = rows.size();
        EXPECT_EQ(rows.size(), count); // the program's statements hold a row of every tag
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].key, firstKey + t + LONG(i) * n) << "row " << i;
            if (i) {
                ASSERT_GT(rows[i].time, rows[i - 1].time) << "row " << i;
            }
            EXPECT_GE(rows[i].value, tags[t].low);
            EXPECT_LE(rows[i].value, tags[t].high);
            EXPECT_EQ(rows[i].quality, 192);
        }
    }
}

TEST_P(PlantSimulator, HistoryAndLiveRowsArriveGapFreePerTagAndARestartGoesOn) {
    Plant plant(*db_, table_);
    const LONG n = LONG(plant.tags().size());
    ASSERT_TRUE(plant.start(100, 3600));
    ASSERT_TRUE(plant.waitForRows(3600 * n + 30 * n));
    EXPECT_EQ(plant.stop(), 0); // SIGTERM ends it cleanly
    expectGapFree(plant, 1, 3600 + 30);
    // The history is a row each whole second before the start.
    const std::vector<PlantRow> first = plant.rows(plant.tags()[0].name);
    for (size_t i = 1; i < 3600; ++i) {
        ASSERT_NEAR((first[i].time - first[i - 1].time) * kMsPerDay, 1000.0, 1.0) << "row " << i;
        ASSERT_NEAR(std::remainder(first[i].time * kMsPerDay, 1000.0), 0.0, 1.0) << "row " << i;
    }

    // Started again on the same table: the keys go on where they ended, and the hour of history is
    // not written again (the times rise with the keys).
    const LONG before = plant.rowCount();
    ASSERT_TRUE(plant.start(100, 3600));
    ASSERT_TRUE(plant.waitForRows(before + 10 * n));
    EXPECT_EQ(plant.stop(), 0);
    expectGapFree(plant, 1, 3600 + 30 + 10);
}

TEST_P(PlantSimulator, GoesOnAfterADatabaseOutage) {
    Plant plant(*db_, table_);
    const LONG n = LONG(plant.tags().size());
    ASSERT_TRUE(plant.start(100, 10));
    ASSERT_TRUE(plant.waitForRows(10 * n + 5 * n));
    // SQLite: the file removed and put back; PostgreSQL: the cluster stopped and started. The plant
    // fails a few periods meanwhile.
    const LONG before = plant.rowCount();
    db_->goAway();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    db_->comeBack();
    ASSERT_TRUE(plant.waitForRows(before + 10 * n));
    EXPECT_EQ(plant.stop(), 0);

    // The periods of the outage are missing as a whole; a key is never given twice, and times rise
    // with the keys.
    const std::vector<PlantTag>& tags = plant.tags();
    size_t count = 0;
    for (LONG t = 0; t < n; ++t) {
        SCOPED_TRACE(tags[t].name);
        const std::vector<PlantRow> rows = plant.rows(tags[t].name);
        if (t == 0) count = rows.size();
        EXPECT_EQ(rows.size(), count);
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ((rows[i].key - 1 - t) % n, 0) << "row " << i;
            if (i) {
                ASSERT_GT(rows[i].key, rows[i - 1].key) << "row " << i;
                ASSERT_GT(rows[i].time, rows[i - 1].time) << "row " << i;
            }
        }
    }
}

TEST_P(PlantSimulator, DefinitionsAreFoundByIdInTheConfigurationFolder) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    vodid::test::TempFolder config("vodid-plant-config");
    ASSERT_TRUE(config.ok());
    {
        Plant plant(*db_, table_);
        ASSERT_TRUE(plant.start(100, 2));
        ASSERT_TRUE(plant.registerDefinitions(config.path()));
        EXPECT_TRUE(std::filesystem::exists(config.path() + "/TSConfig.mdb"));

        // A second editor, as a pen's, reads each definition back by its id.
        CComPtr<IUnknown> unknown;
        ASSERT_EQ(CoCreateInstance(CLSID_Quillane, nullptr, CLSCTX(23), IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown)),
                  S_OK);
        ASSERT_EQ(OleRun(unknown), S_OK);
        CComPtr<IQuillane> editor;
        ASSERT_EQ(unknown->QueryInterface(IID_IQuillane, reinterpret_cast<void**>(&editor)), S_OK);
        ASSERT_EQ(editor->OpenDatabase(CComBSTR(vodid::fromUtf8(config.path() + "/").c_str())), S_OK);
        auto text = [](BSTR b) {
            std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
            SysFreeString(b);
            return s;
        };
        for (size_t i = 0; i < plant.tags().size(); ++i) {
            const PlantTag& t = plant.tags()[i];
            SCOPED_TRACE(t.name);
            BSTR id = SysAllocString(plant.id(i).c_str());
            VARIANT_BOOL found = VARIANT_FALSE;
            ASSERT_EQ(editor->SelectDefinition(&id, &found), S_OK);
            SysFreeString(id);
            ASSERT_EQ(found, VARIANT_TRUE);
            BSTR b = nullptr;
            editor->get_TagName(&b);
            EXPECT_EQ(text(b), vodid::fromUtf8(t.name));
            editor->get_TableName(&b);
            EXPECT_EQ(text(b), table_);
            editor->get_ConnectionString(&b);
            EXPECT_EQ(text(b), db_->connection());
            // What the definition names is what the table holds.
            EXPECT_GE(plant.rows(t.name).size(), 2u);
        }
    }
    CoUninitialize();
}

TEST_P(PlantSimulator, OutsideNamesReachSqlOnlyCheckedOrQuoted) {
    // A tag name with a quote is written as a literal.
    Plant plant(*db_, table_, {{"FT'201.PV", 0, 10}, {"PI 202;--", -1, 1}});
    ASSERT_TRUE(plant.start(100, 3));
    ASSERT_TRUE(plant.waitForRows(2 * 3 + 2 * 5));
    EXPECT_EQ(plant.stop(), 0);
    expectGapFree(plant, 1, 3 + 5);
    const LONG rows = plant.rowCount();

    // Table names outside the grammar and tag names with control characters are refused before
    // anything is opened.
    const std::string refused = env_->root() + "/refused.db";
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--table", "x; DROP TABLE y"},
             {"--table", "1abc"},
             {"--table", "\"quoted\""},
             {"--table", std::string(64, 'a')},
             {"--tags", "A\nB"},
             {"--tags", "A,A"},
             {"--tags", "A:5:1"},
             {"--period", "0"},
             {"--connection", "/tmp/x;y.db"},
         }) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::vector<std::string> command = {PLANT_PROGRAM, "--connection", refused};
        command.insert(command.end(), args.begin(), args.end());
        EXPECT_EQ(runProgram(command), 2);
    }
    EXPECT_FALSE(std::filesystem::exists(refused));
    EXPECT_EQ(plant.rowCount(), rows);
}

} // namespace

// The server reads the plant's table through its definitions: each tag's item delivers every row of
// that tag after its start key once, with the value, quality and time the table holds.
TEST_P(DastrellSession, PollsEveryRowOfEachPlantTagOnce) {
    Plant plant(*db_, table_);
    const LONG n = LONG(plant.tags().size());
    ASSERT_TRUE(plant.start(100, 60));
    ASSERT_EQ(client_->connect(), S_OK);
    std::vector<std::unique_ptr<Definition>> defs;
    std::vector<std::unique_ptr<AdvisedItem>> items;
    for (size_t i = 0; i < plant.tags().size(); ++i) {
        defs.push_back(plant.definition(i));
        items.push_back(std::make_unique<AdvisedItem>());
        ASSERT_EQ(items.back()->create(client_->server, defs.back()->get(), DIID__IVodidItemEventsEx), S_OK);
        // From the tag's first row (key i + 1; key 0 would mean none: the item would start at the newest).
        ASSERT_EQ(items.back()->startPolling(LONG(i) + 1), S_OK);
    }
    ASSERT_TRUE(plant.waitForRows(60 * n + 20 * n));
    EXPECT_EQ(plant.stop(), 0);
    for (size_t i = 0; i < plant.tags().size(); ++i) {
        SCOPED_TRACE(plant.tags()[i].name);
        std::vector<PlantRow> rows = plant.rows(plant.tags()[i].name);
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(rows.front().key, LONG(i) + 1);
        rows.erase(rows.begin()); // the start key itself is not delivered
        RecordingSink& sink = *items[i]->sink;
        ASSERT_TRUE(waitUntil([&] { return hasKeys(sink, rows.back().key, rows.back().key); }))
            << sink.count() << " events, keys " << ::testing::PrintToString(sink.keys()) << ", failures "
            << ::testing::PrintToString(sink.failures()) << "; the table's last key " << rows.back().key;
        std::vector<Sample> got;
        for (const Event& e : sink.events())
            got.insert(got.end(), e.samples.begin(), e.samples.end());
        std::sort(got.begin(), got.end(),
                  [](const Sample& a, const Sample& b) { return a.sequence < b.sequence; });
        ASSERT_EQ(got.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            ASSERT_EQ(got[k].sequence, rows[k].key) << "row " << k;
            EXPECT_EQ(got[k].value, rows[k].value) << "row " << k;
            EXPECT_EQ(got[k].quality, rows[k].quality) << "row " << k;
            // FILETIME to an automation date: 100 ns since 1601-01-01, 109205 days before 1899-12-30.
            EXPECT_NEAR(double(got[k].time) / 864'000'000'000.0 - 109205.0, rows[k].time, 0.5 / kMsPerDay)
                << "row " << k;
        }
    }
}

namespace {

INSTANTIATE_TEST_SUITE_P(Databases, PlantSimulator, ::testing::Values(Dbms::SQLite, Dbms::PostgreSQL),
                         dbmsParamName);

} // namespace
} // namespace integ
