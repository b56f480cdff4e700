// A simulated plant for the end-to-end tests: the vodid-plant program writing its tags into a table of
// a test database (a SQLite file, or the throwaway PostgreSQL cluster with its password login), and the
// data-source definition of each tag written by the data-source editor into the "TSConfig.mdb" of a
// configuration folder, where a pen finds it by id.
//
//     integ::Plant plant(*db, u"plant_1");
//     ASSERT_TRUE(plant.start(100));                       // an hour at 1 s, then a row per tag per 100 ms
//     ASSERT_TRUE(plant.registerDefinitions(configFolder)); // plant.id(i) names tag i's definition
//     ASSERT_TRUE(plant.waitForRows(3600 + 50));
#pragma once

#include "host/data_source_editor/quillane_store.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/com_bstr.h"
#include "platform/com/com_variant.h"
#include "platform/db/connection.h"
#include "platform/registry/hive_store.h"
#include "tests/integration/dastrell_fixture.h"
#include "trend/iquillane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace integ {

// One tag of the plant: its name in the table and its range.
struct PlantTag {
    std::string name;
    double low = 0;
    double high = 100;
};

// A row of the plant's table as it was read back.
struct PlantRow {
    LONG key = 0;
    DATE time = 0; // UTC
    double value = 0;
    LONG quality = 0;
};

class Plant {
public:
    // The table is created by the program (ID, TS, TAG, VAL, QUALITY); the fixture drops it at the end.
    Plant(TestDatabase& db, std::u16string table,
          std::vector<PlantTag> tags = {{"FIC101.PV", 0, 120}, {"TIC102.PV", 20, 180}, {"PIC103.PV", 0, 16}})
        : db_(db), table_(std::move(table)), tags_(std::move(tags)) {}
    ~Plant() {
        stop();
        closeReader();
        try {
            db_.exec(u"DROP TABLE IF EXISTS " + table_);
        } catch (const vodid::db::ComError&) {
        }
        db_.closeWriter();
    }
    Plant(const Plant&) = delete;
    Plant& operator=(const Plant&) = delete;

    const std::u16string& table() const { return table_; }
    const std::vector<PlantTag>& tags() const { return tags_; }
    pid_t pid() const { return pid_; }
    // The id of tag i's definition once registered: "PLANT-<tag>".
    std::u16string id(size_t i) const { return vodid::fromUtf8("PLANT-" + tags_.at(i).name); }

    // Starts the program: backfillSeconds of history a row per tag per second before now (what the table
    // does not hold yet), then a row per tag every periodMs. Returns once the program says that it
    // writes live rows, the history being in the table by then (one transaction before them).
    ::testing::AssertionResult start(long periodMs, long backfillSeconds = 3600) {
        if (pid_ > 0) return ::testing::AssertionFailure() << "the plant runs already";
        std::string tags;
        for (const PlantTag& t : tags_)
            tags += (tags.empty() ? "" : ",") + t.name + ":" + std::to_string(t.low) + ":" +
                    std::to_string(t.high);
        // The connection goes by the environment, never the command line (other users read that).
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "VODID_PLANT_CONNECTION=", 23) != 0) env.emplace_back(*e);
        env.push_back("VODID_PLANT_CONNECTION=" + vodid::toUtf8(db_.connection()));
        int out = -1;
        pid_ = spawn({PLANT_PROGRAM, "--table", vodid::toUtf8(table_), "--tags", tags, "--period",
                      std::to_string(periodMs), "--backfill", std::to_string(backfillSeconds)},
                     env, &out);
        if (pid_ <= 0) return ::testing::AssertionFailure() << "could not start " << PLANT_PROGRAM;
        // Its one line on standard output; end of file when it ends first.
        std::string line;
        pollfd p{out, POLLIN, 0};
        char c = 0;
        while (line.find('\n') == std::string::npos && poll(&p, 1, 60'000) == 1 && read(out, &c, 1) == 1)
            line += c;
        close(out);
        if (line.find('\n') == std::string::npos) {
            const int code = stop();
            return ::testing::AssertionFailure()
                   << "the plant did not start writing (exit code " << code << ")";
        }
        return ::testing::AssertionSuccess();
    }

    // SIGTERM and the program's exit code (-1 when it did not exit normally); 0 when it is not running.
    int stop() {
        if (pid_ <= 0) return 0;
        kill(pid_, SIGTERM);
        exitCode_ = waitExit(pid_);
        pid_ = 0;
        return exitCode_;
    }

    // Definitions keyed on the time column (KeyField TS, as TimeField): what a time chart's pens need, since
    // the server positions a time start only on a time key (on a numeric key it would be seconds since
    // 1980). By default they are keyed on the row number ID.
    void keyOnTime(bool on = true) { timeKeyed_ = on; }

    // Tag i's data-source definition: id(i), alias "<table>\<tag>", the database's connection string, the
    // table's columns, times in UTC.
    std::unique_ptr<Definition> definition(size_t i) const {
        auto d = std::make_unique<Definition>(db_.connection(), table_);
        if (timeKeyed_) d->set(&SQuodra::KeyField, u"TS");
        const std::u16string tag = vodid::fromUtf8(tags_.at(i).name);
        d->set(&SQuodra::UniqueId, id(i))
            .set(&SQuodra::AliasName, table_ + u"\\" + tag)
            .set(&SQuodra::TagNameField, u"TAG")
            .set(&SQuodra::TagName, tag)
            .set(&SQuodra::QualityField, u"QUALITY")
            .set(&SQuodra::ValueField, u"VAL")
            .set(&SQuodra::AdditionalFilter, std::nullopt);
        d->get()->ScaleType = scalingFormula1;
        d->get()->ScaleX = 1;
        return d;
    }

    // Writes each tag's definition (id "PLANT-<tag>", alias "<table>\<tag>", the database's connection
    // string) into configFolder's TSConfig.mdb through the editor, registering the editor in the test's
    // registry first. COM must be joined on this thread.
    ::testing::AssertionResult registerDefinitions(const std::string& configFolder) {
        HRESULT hr = vodid::com::register_server_library(DATA_SOURCE_EDITOR_MODULE, true);
        if (FAILED(hr)) return ::testing::AssertionFailure() << "registering the editor: " << std::hex << hr;
        vodid::registry::dropCachedHives();
        CComPtr<IUnknown> unknown;
        hr = CoCreateInstance(CLSID_Quillane, nullptr, CLSCTX(23), IID_IUnknown,
                              reinterpret_cast<void**>(&unknown));
        if (FAILED(hr)) return ::testing::AssertionFailure() << "creating the editor: " << std::hex << hr;
        CComPtr<IQuillane> editor;
        if (FAILED(OleRun(unknown)) ||
            FAILED(unknown->QueryInterface(IID_IQuillane, reinterpret_cast<void**>(&editor))))
            return ::testing::AssertionFailure() << "the editor does not run";
        CComBSTR folder(vodid::fromUtf8(configFolder + "/").c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        if (FAILED(editor->OfferDatabase(folder, &ok)) || !ok || FAILED(editor->OpenDatabase(folder)))
            return ::testing::AssertionFailure()
                   << "the editor could not make TSConfig.mdb in " << configFolder;
        CComQIPtr<IQuillaneStore> store(editor.p);
        if (!store) return ::testing::AssertionFailure() << "the editor has no store";
        for (size_t i = 0; i < tags_.size(); ++i) {
            std::unique_ptr<Definition> d = definition(i);
            if (FAILED(hr = store->SaveDefinition(d->get())))
                return ::testing::AssertionFailure() << "saving " << tags_[i].name << ": " << std::hex << hr;
        }
        return ::testing::AssertionSuccess();
    }

    // Rows of the whole table (-1 when it cannot be read, e.g. before the program made it).
    LONG rowCount() { return scalar(u"SELECT COUNT(*) AS N FROM " + table_); }
    // Waits (generously) until the table holds at least n rows.
    bool waitForRows(LONG n, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        return waitUntil([&] { return rowCount() >= n; }, timeout);
    }

    // A tag's rows by key. A reader that lost its connection (the database went away and came back) is
    // opened again once.
    std::vector<PlantRow> rows(const std::string& tag) {
        for (int attempt = 0;; ++attempt) {
            std::vector<PlantRow> out;
            try {
                auto rs = reader().Execute(u"SELECT ID, TS, VAL, QUALITY FROM " + table_ + u" WHERE TAG = " +
                                           literal(tag) + u" ORDER BY ID");
                for (; rs->GetState() == vodid::db::adStateOpen && !rs->IsEOF(); rs->MoveNext()) {
                    PlantRow r;
                    r.key = LONG(number(rs->GetFields().GetItem(u"ID"), VT_I4).lVal);
                    r.time = number(rs->GetFields().GetItem(u"TS"), VT_DATE).date;
                    r.value = number(rs->GetFields().GetItem(u"VAL"), VT_R8).dblVal;
                    r.quality = LONG(number(rs->GetFields().GetItem(u"QUALITY"), VT_I4).lVal);
                    out.push_back(r);
                }
                return out;
            } catch (const vodid::db::ComError& e) {
                closeReader();
                if (attempt > 0) {
                    ADD_FAILURE() << "reading " << tag << ": " << e.what();
                    return out;
                }
            }
        }
    }

private:
    // Starts the program with its standard output on a pipe whose reading end goes to *out.
    static pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int* out) {
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        pid_t pid = 0;
        const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            return -1;
        }
        *out = fds[0];
        return pid;
    }
    // The text as an SQL string literal.
    static std::u16string literal(const std::string& text) {
        std::u16string out = u"'";
        for (char16_t c : vodid::fromUtf8(text)) {
            if (c == u'\'') out += c;
            out += c;
        }
        return out + u"'";
    }
    vodid::db::Connection& reader() {
        if (!reader_) {
            reader_ = vodid::db::Connection::Create();
            reader_->Open(db_.connection());
        }
        return *reader_;
    }
    void closeReader() {
        if (!reader_) return;
        try {
            reader_->Close();
        } catch (const vodid::db::ComError&) {
        }
        reader_.reset();
    }
    static CComVariant number(const vodid::db::Field& field, VARTYPE vt) {
        CComVariant v;
        field.GetValue(&v);
        if (FAILED(v.ChangeType(vt))) ADD_FAILURE() << "a value of type " << v.vt << " is not of type " << vt;
        return v;
    }
    LONG scalar(const std::u16string& sql) {
        try {
            auto rs = reader().Execute(sql);
            if (rs->GetState() != vodid::db::adStateOpen || rs->IsEOF()) return -1;
            return LONG(number(rs->GetFields().GetItem(0), VT_I4).lVal);
        } catch (const vodid::db::ComError&) {
            closeReader(); // the table is not there yet, or the database went away
            return -1;
        }
    }

    TestDatabase& db_;
    std::u16string table_;
    std::vector<PlantTag> tags_;
    vodid::db::ConnectionPtr reader_;
    pid_t pid_ = 0;
    int exitCode_ = 0;
    bool timeKeyed_ = false;
};

} // namespace integ
