// What a hostile definition must leave as it was, for the tests that hand the server definitions
// written to do harm: a canary table with its rows, a sequence with its value, the files in the test's
// folder, and what the server's processes have mapped from the probe folder.
//
//     Canary canary(*db_, env_->root());
//     ... a hostile case, written against canary.table(), canary.sequence(), canary.probeLibrary() ...
//     EXPECT_EQ(canary.changes(env_->servers()), "") << what;
#pragma once

#include "tests/integration/dastrell_fixture.h"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace integ {

class Canary {
public:
    // Creates the canary table (three rows) and the sequence in db, copies the probe library into
    // folder, and notes the state of all of them.
    Canary(TestDatabase& db, std::string folder) : db_(db), folder_(std::move(folder)) {
        const std::u16string id = vodid::fromUtf8(std::to_string(getpid()));
        table_ = u"canary_" + id;
        sequence_ = u"canary_seq_" + id;
        drop();
        db_.exec(u"CREATE TABLE " + table_ + u" (X INTEGER, NOTE VARCHAR(20))");
        db_.exec(u"INSERT INTO " + table_ + u" VALUES (1, 'one'), (2, 'two'), (3, 'three')");
        if (isSqlite()) {
            // SQLite has no sequences: an AUTOINCREMENT key keeps its counter in sqlite_sequence.
            db_.exec(u"CREATE TABLE " + sequence_ + u" (ID INTEGER PRIMARY KEY AUTOINCREMENT, X INTEGER)");
            db_.exec(u"INSERT INTO " + sequence_ + u" (X) VALUES (7)");
        } else {
            db_.exec(u"CREATE SEQUENCE " + sequence_ + u" START 41");
            db_.exec(u"SELECT nextval('" + sequence_ + u"')");
        }
        db_.closeWriter();
        std::filesystem::create_directories(folder_ + "/probe");
        probe_ = folder_ + "/probe/libprobe.so";
        std::filesystem::copy_file(VODID_MARKER_LIBRARY, probe_,
                                   std::filesystem::copy_options::overwrite_existing);
        state_ = databaseState();
        files_ = files();
    }
    ~Canary() {
        try {
            drop();
        } catch (...) {
        }
        db_.closeWriter();
    }
    Canary(const Canary&) = delete;
    Canary& operator=(const Canary&) = delete;

    const std::u16string& table() const { return table_; }
    const std::u16string& sequence() const { return sequence_; }
    // A library that leaves a file beside itself when it is loaded.
    const std::string& probeLibrary() const { return probe_; }

    // A file of the folder that may change (a trace the test reads).
    void ignore(std::string path) { ignored_.insert(std::move(path)); }
    // Notes the files again, from now on with these servers' own files in /tmp (the PostgreSQL driver
    // writes its logs there, named with the process id): after their first connections made theirs.
    void noteFiles(const std::vector<pid_t>& servers) {
        logServers_ = servers;
        files_ = files();
    }

    // Empty when all is as it was; otherwise what changed.
    std::string changes(const std::vector<pid_t>& servers) const {
        std::string out;
        const std::string now = databaseState();
        if (now != state_) out += "canary table or sequence changed: " + state_ + " -> " + now + "; ";
        for (const std::string& f : files())
            if (!files_.count(f)) out += "new file " + f + "; ";
        const std::string probeFolder = folder_ + "/probe/";
        for (pid_t pid : servers) {
            std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
            std::string line;
            while (std::getline(maps, line))
                if (line.find(probeFolder) != std::string::npos) {
                    out += "server " + std::to_string(pid) + " mapped " + line.substr(line.find('/')) + "; ";
                    break;
                }
        }
        return out;
    }

private:
    bool isSqlite() const { return dynamic_cast<SqliteDatabase*>(&db_) != nullptr; }

    void drop() {
        for (const std::u16string& sql :
             {u"DROP TABLE IF EXISTS " + table_,
              isSqlite() ? u"DROP TABLE IF EXISTS " + sequence_ : u"DROP SEQUENCE IF EXISTS " + sequence_}) {
            try {
                db_.exec(sql);
            } catch (const vodid::db::ComError&) {
            }
        }
    }

    // The canary rows and the sequence's value, read on a connection of its own.
    std::string databaseState() const {
        auto c = vodid::db::Connection::Create();
        c->Open(db_.connection());
        std::ostringstream out;
        auto read = [&](const std::u16string& sql) {
            auto rs = vodid::db::Recordset::Create();
            rs->Open(sql, c);
            for (; !rs->IsEOF(); rs->MoveNext()) {
                for (LONG i = 0; i < rs->GetFields().GetCount(); ++i) {
                    CComVariant v;
                    rs->GetFields().GetItem(i).GetValue(&v);
                    v.ChangeType(VT_BSTR);
                    out << (v.vt == VT_BSTR ? vodid::toUtf8(v.bstrVal) : std::string("?")) << ",";
                }
                out << "|";
            }
            rs->Close();
        };
        read(u"SELECT X, NOTE FROM " + table_ + u" ORDER BY X, NOTE");
        if (isSqlite()) {
            read(u"SELECT seq FROM sqlite_sequence WHERE name = '" + sequence_ + u"'");
            read(u"SELECT ID, X FROM " + sequence_);
        } else {
            read(u"SELECT last_value, is_called FROM " + sequence_);
        }
        c->Close();
        return out.str();
    }

    // Files under the folder, but for the registry and runtime folders that the server keeps and the
    // ignored ones; and the noted servers' files in /tmp.
    std::set<std::string> files() const {
        std::set<std::string> out;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (it.depth() == 0 && it->is_directory() && (name == "registry" || name == "run")) {
                it.disable_recursion_pending();
                continue;
            }
            if (!ignored_.count(it->path().string())) out.insert(it->path().string());
        }
        for (const auto& e : std::filesystem::directory_iterator("/tmp", ec)) {
            const std::string file = e.path().filename().string();
            for (pid_t pid : logServers_) {
                const std::string tail = std::to_string(pid) + ".log";
                if (file.size() > tail.size() && file.ends_with(tail) &&
                    !std::isdigit(static_cast<unsigned char>(file[file.size() - tail.size() - 1])))
                    out.insert(e.path().string());
            }
        }
        return out;
    }

    TestDatabase& db_;
    std::string folder_;
    std::u16string table_;
    std::u16string sequence_;
    std::string probe_;
    std::string state_;
    std::set<std::string> files_;
    std::set<std::string> ignored_;
    std::vector<pid_t> logServers_;
};

} // namespace integ
