// A throwaway PostgreSQL cluster for tests: initdb and pg_ctl in a temporary folder, listening on a
// free loopback port, with password logins (a random password made for this cluster) over TCP. As
// root the cluster runs as the "postgres" user, since initdb refuses to run as root. The cluster is
// stopped and its folder removed when the object goes.
//
//     vodid::db::testing::PgCluster& pg = vodid::db::testing::PgCluster::shared();
//     VODID_REQUIRE_PG(pg);   // skips when PostgreSQL is not installed, fails when it does not start
//     connection->Open(pg.connectionString());
#pragma once

#include "platform/db/odbc_headers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vodid::db::testing {

// Whether the ODBC driver manager knows a driver of this name (e.g. "SQLite3", "PostgreSQL Unicode").
inline bool odbcDriverInstalled(const std::string& name) {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return false;
    // The ODBC version has to be set before the environment is used for anything else; without it
    // the driver manager rejects SQLDrivers() and no driver would be found.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    bool found = false;
    SQLCHAR desc[256], attrs[1024];
    SQLSMALLINT descLen = 0, attrsLen = 0;
    // The first call starts the list and later ones continue it, until a call reports no more data
    // or an error. Names are compared exactly, including their case.
    for (SQLUSMALLINT dir = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(SQLDrivers(env, dir, desc, sizeof desc, &descLen, attrs, sizeof attrs, &attrsLen));
         dir = SQL_FETCH_NEXT)
        if (name == reinterpret_cast<char*>(desc)) found = true;
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return found;
}

// Owns a server process and its folder. start() ends either with running() true or with reason()
// set, and port(), password() and connectionString() describe a usable server only after it has
// succeeded.
class PgCluster {
public:
    PgCluster() = default;
    // A copy would stop the same server and remove the same folder a second time.
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;
    ~PgCluster() {
        // The server is stopped first because it keeps writing to the folder that is removed next.
        if (running_) stopServer();
        if (!dir_.empty()) {
            // With an error code the removal reports failure without throwing, which a destructor
            // must not do.
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    // One cluster per test process, started on first use.
    static PgCluster& shared() {
        static PgCluster cluster;
        // A second static runs start() exactly once, even if it fails, after the cluster object
        // has been built. The result is dropped here because VODID_REQUIRE_PG reads the outcome
        // from the object.
        static bool started = (cluster.start(), true);
        (void)started;
        return cluster;
    }

    // Creates and starts the cluster. False with reason() set when it cannot; absent() tells whether
    // that is because PostgreSQL (or its ODBC driver) is not installed.
    bool start() {
        // What may be absent is checked before anything is created, so a skipped run leaves dir_
        // empty and the destructor has nothing to remove.
        bin_ = findBinDir();
        if (bin_.empty()) return unavailable("PostgreSQL is not installed (no initdb found)");
        if (!odbcDriverInstalled("PostgreSQL Unicode"))
            return unavailable("the \"PostgreSQL Unicode\" ODBC driver is not installed");
        if (geteuid() == 0) {
            struct passwd* pw = getpwnam("postgres");
            if (!pw) return unavailable("running as root and there is no \"postgres\" user to run initdb as");
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
            switchUser_ = true;
        }
        // mkdtemp writes the chosen name over the X's, so this must be a writable array. The
        // folder it makes is open to its owner only.
        char tmpl[] = "/tmp/vodid-pg-XXXXXX";
        if (!mkdtemp(tmpl)) return failed("mkdtemp failed");
        dir_ = tmpl;
        // 16 bytes give 32 hexadecimal digits, which need no quoting in a connection string.
        password_ = randomHex(16);
        const std::string pwfile = dir_ + "/pwfile";
        {
            // The inner block closes the stream, so the password is on file before initdb reads
            // it.
            std::ofstream out(pwfile);
            out << password_ << "\n";
        }
        chmod(pwfile.c_str(), 0600);
        if (switchUser_) {
            // The folder belongs to root at this point, and the postgres user could neither enter
            // it nor create the data folder in it.
            if (chown(dir_.c_str(), uid_, gid_) != 0 || chown(pwfile.c_str(), uid_, gid_) != 0)
                return failed("could not hand the cluster folder to the postgres user");
        }
        // The C locale keeps server messages in English, which matters to tests that look for
        // "ERROR" in them. Skipping the sync saves time on data that is thrown away anyway.
        if (run({bin_ + "/initdb", "-D", dir_ + "/data", "-U", "postgres", "--auth-local=trust",
                 "--auth-host=scram-sha-256", "--pwfile=" + pwfile, "--no-sync", "-E", "UTF8",
                 "--locale=C"}) != 0)
            return failed("initdb failed, see " + dir_ + "/commands.log");
        std::filesystem::remove(pwfile);
        // Another process can take the port between freePort() releasing it and the server binding
        // it, so each attempt picks a new one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            port_ = freePort();
            if (port_ > 0 && startServer()) return true;
        }
        return failed("the server did not start, see " + dir_ + "/server.log");
    }

    // Starts the existing data folder on the port already chosen. A test can therefore call
    // stopServer() and then this, and the connection string it holds stays valid.
    bool startServer() {
        const std::string options = "-p " + std::to_string(port_) + " -k " + dir_ +
                                    " -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off";
        // With -w pg_ctl returns only when the server is ready or 60 seconds have passed, so exit
        // code 0 means that clients can connect.
        running_ = run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "60",
                        "-o", options, "start"}) == 0;
        return running_;
    }

    void stopServer() {
        // The fast mode ends open sessions instead of waiting for clients to leave, so a test can
        // stop the server under its own connection.
        run({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "-t", "60", "stop"});
        running_ = false;
    }

    bool running() const { return running_; }
    bool absent() const { return absent_; }
    const std::string& reason() const { return reason_; }
    int port() const { return port_; }
    const std::string& password() const { return password_; }

    std::u16string connectionString(const std::string& database = "postgres") const {
        std::string s = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port_) +
                        ";Database=" + database + ";Uid=postgres;Pwd=" + password_ + ";";
        // Each byte is widened to one UTF-16 unit, which is right for ASCII only, so the database
        // name has to be ASCII.
        return std::u16string(s.begin(), s.end());
    }

private:
    // Sets absent_, which makes VODID_REQUIRE_PG skip the test, where failed() leaves it false and
    // the test fails. Both return false so that start() can return their result directly.
    bool unavailable(std::string why) {
        absent_ = true;
        reason_ = std::move(why);
        return false;
    }
    bool failed(std::string why) {
        reason_ = std::move(why);
        return false;
    }

    static std::string findBinDir() {
        // A folder named in the environment wins over the search and is taken as given.
        if (const char* env = std::getenv("VODID_PG_BIN"); env && *env) return env;
        std::string best;
        int bestVersion = -1;
        std::error_code ec;
        // With the error code a missing folder gives an empty loop instead of an exception, and
        // the empty result then means not installed.
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            // Versions are compared as numbers: 16 beats 9, although "9" sorts after "16" as text.
            // A name that does not start with a number counts as 0.
            int v = std::atoi(e.path().filename().c_str());
            if (v > bestVersion && std::filesystem::exists(e.path() / "bin" / "initdb")) {
                bestVersion = v;
                best = (e.path() / "bin").string();
            }
        }
        return best;
    }

    static std::string randomHex(size_t bytes) {
        std::ifstream in("/dev/urandom", std::ios::binary);
        std::string out;
        static const char* digits = "0123456789abcdef";
        for (size_t i = 0; i < bytes; ++i) {
            unsigned char c = static_cast<unsigned char>(in.get());
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    static int freePort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = -1;
        // The port is left at 0 in the bind, so the kernel picks a free one and getsockname tells
        // which. On failure the port stays -1, which start() counts as a failed attempt.
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        close(s);
        return port;
    }

    // Runs a program (as the postgres user when root) with its output in the folder's log; its exit code.
    int run(const std::vector<std::string>& args) const {
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which outlive the exec. execv takes
        // non-const pointers but does not change the text, and needs the null that is added at the
        // end.
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string log = dir_ + "/commands.log";
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0 && switchUser_ && fchown(fd, uid_, gid_) != 0) { /* the log stays root's */
        }
        pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            if (fd >= 0) {
                // The copies made by dup2 do not carry the close-on-exec flag, so the program
                // keeps its output while the original descriptor closes.
                dup2(fd, 1);
                dup2(fd, 2);
            }
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, 0);
            // The groups go first and the user last, because after setuid the process no longer
            // has the right to change its groups.
            if (switchUser_ && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0))
                _exit(126);
            // The directory the tests were started in may be closed to the postgres user, so the
            // program runs in the cluster's folder.
            if (chdir(dir_.c_str()) != 0) _exit(126);
            execv(argv[0], argv.data());
            // _exit skips the exit handlers and static destructors copied from the test process,
            // which could otherwise stop the shared cluster from the child.
            _exit(127);
        }
        if (fd >= 0) close(fd);
        int status = 0;
        // A signal can interrupt the wait before the child has ended, so only other errors end the
        // loop.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A program killed by a signal has no exit code and gives -1, which callers treat as a
        // failure like any other nonzero result.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string bin_;
    std::string dir_;
    std::string password_;
    std::string reason_;
    int port_ = 0;
    bool running_ = false;
    bool absent_ = false;
    bool switchUser_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

} // namespace vodid::db::testing

// Skips the test when PostgreSQL is absent; fails it when the cluster could not be started.
#define VODID_REQUIRE_PG(cluster)                                                                            \
    do {                                                                                                     \
        if (!(cluster).running()) {                                                                          \
            if ((cluster).absent()) GTEST_SKIP() << "skipped: " << (cluster).reason();                       \
            FAIL() << "PostgreSQL cluster: " << (cluster).reason();                                          \
        }                                                                                                    \
    } while (0)
