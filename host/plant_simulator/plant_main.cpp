// vodid-plant: writes the values of a simulated plant into a table, one row per tag per period, until
// SIGINT or SIGTERM.
//
//   vodid-plant --connection FILE.db|ODBC-STRING [--table NAME] [--tags LIST] [--period MS]
//               [--backfill SECONDS] [--seed N]
//
// Without --connection the connection is read from VODID_PLANT_CONNECTION, which keeps a password off
// the command line that every user of the machine can read.
#include "host/plant_simulator/plant_signal.h"
#include "host/plant_simulator/plant_writer.h"

#include "platform/base/connection_string.h"
#include "platform/base/text_convert.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using plant::SystemClock;

// Printed to stdout by --help. The defaults quoted in it repeat the initializers in Options, so
// the two have to change together.
const char kUsage[] =
    "usage: vodid-plant --connection FILE.db|ODBC-STRING [--table NAME] [--tags LIST] [--period MS]\n"
    "                   [--backfill SECONDS] [--seed N]\n"
    "  --connection  a SQLite database file (created when missing) or an ODBC connection string\n"
    "                (default: the VODID_PLANT_CONNECTION environment variable)\n"
    "  --table       the table, created when missing (default PLANT_VALUES)\n"
    "  --tags        NAME[:LOW:HIGH],... (default FIC101.PV:0:120,TIC102.PV:20:180,PIC103.PV:0:16,\n"
    "                LIC104.PV:0:100)\n"
    "  --period      milliseconds between rows of a tag (default 500)\n"
    "  --backfill    seconds of history written first, a row per tag per second before now\n"
    "  --seed        seed of the random walks (default 1)\n";

// What the command line settles before anything is opened. An option that is not given keeps its
// initializer here, because the parsers that can fail end the program through usage.
struct Options {
    std::u16string connection;
    // Filled by setConnection for a file path only. PlantWriter::canReopen looks for this file
    // before a reconnect.
    std::string sqliteFile;
    std::string table = "PLANT_VALUES";
    std::vector<plant::TagRange> tags = {
        {"FIC101.PV", 0, 120}, {"TIC102.PV", 20, 180}, {"PIC103.PV", 0, 16}, {"LIC104.PV", 0, 100}};
    long periodMs = 500;
    long backfillSeconds = 0;
    unsigned seed = 1;
};

// Returns the exit code, so main can report and leave in one statement: 2 for a wrong call, as
// against 1 for a database failure at the start.
int usage(const std::string& problem) {
    std::fprintf(stderr, "vodid-plant: %s (see vodid-plant --help)\n", problem.c_str());
    return 2;
}

// Writes *out on success only.
bool parseNumber(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // strtol reports overflow through errno alone, which is why errno is cleared first. end ==
    // text means no digits at all, and a character left at end refuses input such as "500ms".
    if (errno || end == text || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

// Unlike parseNumber, this writes *out even when it returns false, so a caller has to drop the
// value then.
bool parseDouble(const std::string& text, double* out) {
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && !*end;
}

// "NAME[:LOW:HIGH],..."; false with the problem set.
bool parseTags(const std::string& list, std::vector<plant::TagRange>* tags, std::string* problem) {
    // The given list replaces the default tags rather than adding to them.
    tags->clear();
    size_t at = 0;
    // The loop still runs when at equals the size, so an empty list or a trailing comma yields an
    // empty item, which isTagName refuses. For "A,B" (size 3) the items start at 0 and 2, then at
    // becomes 4 and the loop ends.
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(at, comma - at);
        plant::TagRange tag;
        const size_t c1 = item.find(':');
        // Without a colon c1 is npos, so the whole item is the name and the range stays at
        // TagRange's 0 to 100.
        tag.name = item.substr(0, c1);
        if (c1 != std::string::npos) {
            const size_t c2 = item.find(':', c1 + 1);
            // For "FIC101.PV:0:120" c1 is 9 and c2 is 11, which gives "0" and "120". A third colon
            // stays in the last part and fails parseDouble. The negated comparison also refuses a
            // NaN, for which every ordering is false.
            if (c2 == std::string::npos || !parseDouble(item.substr(c1 + 1, c2 - c1 - 1), &tag.low) ||
                !parseDouble(item.substr(c2 + 1), &tag.high) || !(tag.low < tag.high)) {
                *problem = "a tag's range is not LOW:HIGH with LOW below HIGH: " + item;
                return false;
            }
        }
        if (!plant::isTagName(tag.name)) {
            *problem = "a tag name is empty, longer than 64 characters or holds a control character";
            return false;
        }
        // Two tags of one name would give rows that agree in both TAG and TS in each period.
        for (const plant::TagRange& t : *tags)
            if (t.name == tag.name) {
                *problem = "a tag is named twice: " + tag.name;
                return false;
            }
        tags->push_back(tag);
        at = comma + 1;
    }
    return !tags->empty();
}

// A SQLite file path becomes that driver's connection string; anything holding "=" is taken as an ODBC
// connection string.
bool setConnection(const std::string& text, Options* o, std::string* problem) {
    if (text.find('=') != std::string::npos) {
        // Parsed only to find mistakes before connecting; the text itself is what goes to the
        // driver.
        const vodid::ParsedConnectionString parsed = vodid::parseConnectionString(vodid::fromUtf8(text));
        if (!parsed.error.empty()) {
            *problem = "the connection string is malformed: " + vodid::toUtf8(parsed.error);
            return false;
        }
        o->connection = vodid::fromUtf8(text);
        return true;
    }
    // The SQLite driver reads no braces, so a ";" in the path would start a key of its own.
    if (text.empty() || text.find_first_of(";{}") != std::string::npos) {
        *problem = "a SQLite database path may not be empty or hold \";\", \"{\" or \"}\"";
        return false;
    }
    o->sqliteFile = text;
    o->connection =
        vodid::composeConnectionString({{u"Driver", u"SQLite3"}, {u"Database", vodid::fromUtf8(text)}});
    return true;
}

// The failure's text (it carries the code) without any password it may quote.
std::string describe(const vodid::db::ComError& e) {
    return vodid::redactConnectionString(std::string(e.what()));
}

// Stepping the walks changes the signals, so call this once per moment and in ascending time. All
// rows of one call share the same time.
std::vector<plant::PlantRow> rowsAt(std::vector<plant::PlantSignal>& signals, SystemClock::time_point time) {
    const double seconds = std::chrono::duration<double>(time.time_since_epoch()).count();
    std::vector<plant::PlantRow> rows;
    for (plant::PlantSignal& s : signals)
        rows.push_back({time, s.range().name, s.valueAt(seconds), 192});
    return rows;
}

} // namespace

// Runs in order: options, signal mask, opening and history, then the endless period loop. A
// database failure before the loop ends the program with 1; inside the loop it is retried, and
// only SIGINT or SIGTERM leads out, with 0.
int main(int argc, char** argv) {
    Options o;
    std::string problem;
    bool haveConnection = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested before the check for a value, since help is the one option that takes none.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) return usage("missing value after " + arg);
        const char* value = argv[++i];
        long n = 0;
        if (arg == "--connection") {
            if (!setConnection(value, &o, &problem)) return usage(problem);
            haveConnection = true;
        } else if (arg == "--table") {
            // The table name is joined into the SQL unquoted, so this check has to come before
            // PlantWriter gets it.
            if (!plant::isPlainName(value))
                return usage("the table name must be a letter or \"_\" followed by letters, digits or \"_\"");
            o.table = value;
        } else if (arg == "--tags") {
            if (!parseTags(value, &o.tags, &problem)) return usage(problem);
        } else if (arg == "--period") {
            if (!parseNumber(value, 1, 3'600'000, &o.periodMs))
                return usage("--period takes 1 to 3600000 ms");
        } else if (arg == "--backfill") {
            if (!parseNumber(value, 0, 31 * 86400, &o.backfillSeconds))
                return usage("--backfill takes 0 to 2678400 seconds");
        } else if (arg == "--seed") {
            if (!parseNumber(value, 0, 0x7fffffff, &n)) return usage("--seed takes a whole number");
            o.seed = unsigned(n);
        } else {
            return usage("unknown option " + arg);
        }
    }
    // The environment counts only when --connection is absent, and an empty variable counts as
    // none.
    if (!haveConnection) {
        const char* env = std::getenv("VODID_PLANT_CONNECTION");
        if (!env || !*env) return usage("no --connection and no VODID_PLANT_CONNECTION");
        if (!setConnection(env, &o, &problem)) return usage(problem);
    }

    // The signals are taken by sigtimedwait between periods, so that an ending is never missed.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGTERM);
    // Blocked before the database is opened, so that threads started from here on inherit the
    // mask. A signal that arrives while history is being written stays pending and is taken at the
    // first sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    std::vector<plant::PlantSignal> signals;
    // The index sets the tags apart: it enters each one's random seed, period and phase.
    for (size_t i = 0; i < o.tags.size(); ++i)
        signals.emplace_back(o.tags[i], o.seed, int(i));
    plant::PlantWriter writer(o.connection, o.table, o.sqliteFile);
    try {
        writer.open();
        if (o.backfillSeconds > 0) {
            // Whole seconds, so the history rows fall on second boundaries.
            const auto now = std::chrono::floor<std::chrono::seconds>(SystemClock::now());
            std::vector<plant::PlantRow> history;
            // An upper bound, all held in memory: 31 days of four tags come to 10,713,600 rows.
            history.reserve(size_t(o.backfillSeconds) * signals.size());
            // Counts down so that time runs upward: 3 seconds give now-3, now-2, now-1. Both the
            // walks and the ascending keys need the oldest first.
            for (long s = o.backfillSeconds; s >= 1; --s) {
                // History that the table holds already (a restart) is not written again.
                const auto time = now - std::chrono::seconds(s);
                // newestTime is meaningful only after open. With a newest row at 10:00:05.250 the
                // history goes on at 10:00:06. Skipping before rowsAt leaves the walks unstepped.
                if (time <= writer.newestTime()) continue;
                for (plant::PlantRow& r : rowsAt(signals, time))
                    history.push_back(std::move(r));
            }
            writer.appendInTransaction(history);
        }
    } catch (const vodid::db::ComError& e) {
        std::fprintf(stderr, "vodid-plant: %s\n", describe(e).c_str());
        return 1;
    }
    std::printf(
        "vodid-plant: %zu tags, a row each every %ld ms, into %s of %s%s\n", o.tags.size(), o.periodMs,
        o.table.c_str(), vodid::redactConnectionString(vodid::toUtf8(o.connection)).c_str(),
        o.backfillSeconds ? (" after " + std::to_string(o.backfillSeconds) + " s of history").c_str() : "");
    // Into a pipe or file stdout is fully buffered, and the line would otherwise sit there while
    // the loop runs.
    std::fflush(stdout);

    const auto period = std::chrono::milliseconds(o.periodMs);
    // The steady clock paces the loop, so a change of the wall clock alters row times but not the
    // rhythm.
    auto next = std::chrono::steady_clock::now();
    // Tracked here because appending rows does not raise the writer's newestTime.
    SystemClock::time_point last = writer.newestTime();
    // Limits the messages to one when an outage begins and one when it ends.
    bool failing = false;
    for (;;) {
        // While a SQLite file is gone, the period passes without a row and without stepping the
        // walks.
        if (writer.isOpen() || writer.canReopen()) {
            // Each row later than the one before, however the wall clock steps.
            SystemClock::time_point time = std::chrono::floor<std::chrono::milliseconds>(SystemClock::now());
            // If last is 12:00:00.500 and the clock is set back a minute, the rows get .501, .502
            // and so on until the clock has passed them.
            if (time <= last) time = last + std::chrono::milliseconds(1);
            try {
                // Also the place of the retry: append opens the connection again when it is
                // closed.
                writer.append(rowsAt(signals, time));
                last = time;
                if (failing) std::fprintf(stderr, "vodid-plant: writing again\n");
                failing = false;
            } catch (const vodid::db::ComError& e) {
                if (!failing)
                    std::fprintf(stderr, "vodid-plant: %s; retrying each period\n", describe(e).c_str());
                failing = true;
                // Drops the broken connection, so that the next period goes through canReopen and
                // a fresh open.
                writer.close();
            }
        }
        // Counted from the previous deadline, not from now, so the time spent writing does not add
        // up: with a period of 500 ms and a write of 20 ms the wait is 480 ms.
        next += period;
        const auto wait = next - std::chrono::steady_clock::now();
        if (wait < std::chrono::milliseconds(0)) {
            next = std::chrono::steady_clock::now(); // late: go on from now rather than catch up
            siginfo_t info;
            timespec zero{0, 0};
            // A zero timeout only polls. Without it, a loop that is late in every period would
            // never see the signal.
            if (sigtimedwait(&endings, &info, &zero) > 0) break;
            continue;
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        // tv_nsec has to stay below a second: 1,500 ms become 1 s and 500,000,000 ns.
        timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        siginfo_t info;
        int got;
        do {
            // A timeout also returns -1, but with EAGAIN, and leads to the next period. After
            // EINTR the full wait starts again; the deadline in next takes up the difference.
            got = sigtimedwait(&endings, &info, &ts);
        } while (got < 0 && errno == EINTR);
        if (got > 0) break;
    }
    writer.close();
    return 0;
}
