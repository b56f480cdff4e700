// The program's switches seen from outside: the whole registry after -RegServer, -Service and
// -UnregServer, and the unit that -Service installs.
#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_dump.h"
#include "platform/service/service_manager.h"
#include "tests/integration/dastrell_fixture.h"

#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <set>
#include <sstream>

using namespace integ;

namespace {

using registry_test::dump;

// The classes root without what the type library's registration writes below the Interface and
// TypeLib keys (the platform's own entries; only the proxy-stub entry of script 104 is the program's).
std::set<std::string> classes(std::set<std::string>* typeLibrary = nullptr) {
    // Lines go to one of two sets by their prefix. Without a caller's set, a library line is
    // inserted into the set being walked, where it already is, so nothing changes and the loop's
    // iterators stay valid. A caller's set is added to, not cleared first.
    std::set<std::string> all, out;
    dump(HKEY_CLASSES_ROOT, u"", all);
    for (const std::string& line : all) {
        // The trailing backslash in the prefixes matters: the bare keys "K Interface" and "K
        // TypeLib" do not match and stay in the result, which is why registration() lists them.
        const bool lib = line.rfind("K Interface\\", 0) == 0 || line.rfind("V Interface\\", 0) == 0 ||
                         line.rfind("K TypeLib\\", 0) == 0 || line.rfind("V TypeLib\\", 0) == 0;
        (lib ? (typeLibrary ? *typeLibrary : all) : out).insert(line);
    }
    return out;
}

// Builds the expected dump as text, with "K path" for a key and "V path [name] = value" for a
// value; empty brackets mean the key's default value. The program's path is a parameter because
// each ServerEnvironment has its own.
std::set<std::string> registration(const std::string& program) {
    const std::string app = "{B3C554C2-B6FA-11D3-8FFC-00105A8B4212}";
    const std::string lib = "{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}";
    // The category id is spelt with "11d3" below Component Categories and with "11D3" below
    // Implemented Categories. same() compares the lines as plain text, so the two spellings must
    // be kept apart here.
    std::set<std::string> out = {
        "K AppID", "K CLSID", "K Component Categories", "K Interface", "K TypeLib",
        // script 100
        "K AppID\\" + app, "V AppID\\" + app + " [] = Orvalis Vodid Datasource Server",
        "K AppID\\Dastrell.EXE", "V AppID\\Dastrell.EXE [AppID] = " + app,
        "K Component Categories\\{238345F1-2259-11d3-9B05-00104B8FCA2A}",
        "V Component Categories\\{238345F1-2259-11d3-9B05-00104B8FCA2A} [409] = Orvalis Vodid Servers",
        // the category the server implements
        "K CLSID\\{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}\\Implemented Categories",
        "K CLSID\\{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}\\Implemented Categories\\"
        "{238345F1-2259-11D3-9B05-00104B8FCA2A}"};
    // scripts 101 and 103
    struct Class {
        // "name" is the default value of both the CLSID key and the versioned ProgID key, while
        // "versionlessName" belongs to the ProgID key without a version. In both rows below the
        // two texts are equal.
        std::string clsid, name, progId, versionless, versionlessName;
    };
    // Each row expands to 22 lines: 12 below its CLSID key and 10 for its two ProgID keys, which
    // point back to the CLSID.
    for (const Class& c : {Class{"{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}", "Orvalis Kestrune Vodid Server",
                                 "KS.VodidServer.1", "KS.VodidServer", "Orvalis Kestrune Vodid Server"},
                           Class{"{A7A7A3F2-B708-11D3-8FFC-00105A8B4212}", "VodidItem Class",
                                 "Dastrell.VodidItem.1", "Dastrell.VodidItem", "VodidItem Class"}}) {
        const std::string k = "CLSID\\" + c.clsid;
        // LocalServer32 is expected to hold the bare program path, with no quotes and no switch
        // after it.
        for (const std::string& line : {"K " + k,
                                        "V " + k + " [] = " + c.name,
                                        "V " + k + " [AppID] = " + app,
                                        "K " + k + "\\ProgID",
                                        "V " + k + "\\ProgID [] = " + c.progId,
                                        "K " + k + "\\VersionIndependentProgID",
                                        "V " + k + "\\VersionIndependentProgID [] = " + c.versionless,
                                        "K " + k + "\\Programmable",
                                        "K " + k + "\\LocalServer32",
                                        "V " + k + "\\LocalServer32 [] = " + program,
                                        "K " + k + "\\TypeLib",
                                        "V " + k + "\\TypeLib [] = " + lib,
                                        "K " + c.progId,
                                        "V " + c.progId + " [] = " + c.name,
                                        "K " + c.progId + "\\CLSID",
                                        "V " + c.progId + "\\CLSID [] = " + c.clsid,
                                        "K " + c.versionless,
                                        "V " + c.versionless + " [] = " + c.versionlessName,
                                        "K " + c.versionless + "\\CLSID",
                                        "V " + c.versionless + "\\CLSID [] = " + c.clsid,
                                        "K " + c.versionless + "\\CurVer",
                                        "V " + c.versionless + "\\CurVer [] = " + c.progId})
            out.insert(line);
    }
    // These are a second pair of ProgIDs for the server's CLSID. They can't be another row of the
    // table above, because the CLSID key names only the KS.VodidServer pair as its ProgIDs, and a
    // row would add a second, contradicting set of values for the same key.
    for (const char* line :
         {"K Dastrell.VodidServer.1", "V Dastrell.VodidServer.1 [] = VodidServer Class",
          "K Dastrell.VodidServer.1\\CLSID",
          "V Dastrell.VodidServer.1\\CLSID [] = {B3C554D0-B6FA-11D3-8FFC-00105A8B4212}",
          "K Dastrell.VodidServer", "V Dastrell.VodidServer [] = VodidServer Class",
          "K Dastrell.VodidServer\\CLSID",
          "V Dastrell.VodidServer\\CLSID [] = {B3C554D0-B6FA-11D3-8FFC-00105A8B4212}",
          "K Dastrell.VodidServer\\CurVer", "V Dastrell.VodidServer\\CurVer [] = Dastrell.VodidServer.1"})
        out.insert(line);
    return out;
}

// Lists what is missing and what is extra rather than both sets.
::testing::AssertionResult same(const std::set<std::string>& got, const std::set<std::string>& want) {
    // Both directions are compared, so the sets are equal exactly when no text was collected. The
    // argument order gives the labels their meaning: the actual lines come first, the expected
    // ones second.
    std::string diff;
    for (const std::string& line : want)
        if (!got.count(line)) diff += "\n  missing: " + line;
    for (const std::string& line : got)
        if (!want.count(line)) diff += "\n  extra:   " + line;
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diff;
}

// A file that can't be opened gives an empty string rather than an error, so callers notice it by
// the text they fail to find.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The Environment= assignments of a unit, unquoted as systemd does (C escapes in double quotes,
// "%%" for "%").
std::vector<std::string> unitEnvironment(const std::string& unit) {
    std::vector<std::string> out;
    std::istringstream in(unit);
    std::string line;
    while (std::getline(in, line)) {
        // The prefix test comes first, so an empty line is skipped before back() is called on it.
        if (line.rfind("Environment=\"", 0) != 0 || line.back() != '"') continue;
        std::string value;
        // The text before the value, up to and including the opening quote, is 13 characters long.
        // Stopping one short of the end leaves out the closing quote and keeps line[i + 1] within
        // the line. For example, 100%% \"sure\" becomes 100% "sure".
        for (size_t i = 13; i + 1 < line.size(); ++i) {
            // The backslash is dropped and the character after it is taken as it stands, so an
            // escaped quote or percent sign is not looked at again. The bound keeps the closing
            // quote from being taken as the escaped character.
            if (line[i] == '\\' && i + 2 < line.size()) {
                value += line[++i];
            } else if (line[i] == '%' && line[i + 1] == '%') {
                value += '%';
                ++i;
            } else {
                value += line[i];
            }
        }
        out.push_back(value);
    }
    return out;
}

// Starts the program as systemd would start the unit: no switch, only the unit's environment and the
// notification socket; returns what it reports first and stops it again.
std::string startAsService(const std::string& program, std::vector<std::string> environment,
                           const std::string& socketPath) {
    // The socket is bound before the program is spawned, so that a notification sent early finds
    // it. As a datagram socket it returns one message per recv, and close-on-exec keeps the
    // descriptor out of the child.
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the field holds leaves the last zero of the cleared address as
    // the terminator.
    socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return "bind failed";
    // The limit applies to each recv, so the two reads below wait at most about 40 seconds
    // together.
    timeval tv{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    environment.push_back("NOTIFY_SOCKET=" + socketPath);
    environment.push_back("PATH=/usr/bin:/bin");
    // The pointers refer into the strings of "environment", so they are taken only after the last
    // push_back, which could move those strings. The null at the end is what posix_spawn needs to
    // find the end of the list.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return "spawn failed";
    std::string got;
    char buf[512];
    // Reads a second message only if the first does not contain READY=1. A timeout or an error
    // ends the loop, and the caller then sees whatever had arrived by then.
    for (int i = 0; i < 2 && got.find("READY=1") == std::string::npos; ++i) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got += std::string(buf, size_t(n)) + "\n";
    }
    // The program is stopped whether or not it reported readiness, and waitpid blocks until it has
    // ended, so it is not left running when the test goes on. An exit code of 0 adds nothing to
    // the result; code 3, say, adds "(exit 3)".
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    if (!WIFEXITED(status))
        got += "(did not exit)";
    else if (WEXITSTATUS(status) != 0)
        got += "(exit " + std::to_string(WEXITSTATUS(status)) + ")";
    return got;
}

} // namespace

// The steps build on each other: each switch runs on the registry that the one before it left, and
// "want" follows those changes. The runs are asserted rather than expected, since later checks
// mean nothing after a failed one.
TEST(DastrellRegistration, SwitchesWriteAndRemoveExactlyTheirEntries) {
    ServerEnvironment env;
    // A registry folder whose name needs quoting in a unit file.
    const std::string registry = env.root() + "/reg 100% \"sure\"";
    // This must follow the constructor, which sets the variable itself, and precede the first run,
    // since the program takes the variable from this process. The folder lies below the root, so
    // the destructor removes it too.
    setenv("VODID_REGISTRY", registry.c_str(), 1);
    const std::string unit = env.root() + "/units/" + vodid::service::unitFileName(u"Orvalis Vodid Service");

    ASSERT_EQ(env.run("-RegServer"), 0);
    std::set<std::string> lib;
    EXPECT_TRUE(same(classes(&lib), registration(env.program())));
    const std::string proxyStub =
        "V Interface\\{B3C554CF-B6FA-11D3-8FFC-00105A8B4212}\\ProxyStubClsid32 [] = "
        "{B3C554CF-B6FA-11D3-8FFC-00105A8B4212}";
    EXPECT_TRUE(lib.count(proxyStub)) << "script 104";
    EXPECT_TRUE(lib.count("K TypeLib\\{B3C554C1-B6FA-11D3-8FFC-00105A8B4212}"));
    EXPECT_FALSE(std::filesystem::exists(unit));

    // -Service: the same with the service values in the AppID, and the unit, which carries the
    // registry and runtime folders so that the service started by systemd finds this registration.
    ASSERT_EQ(env.run("-Service"), 0);
    std::set<std::string> want = registration(env.program());
    want.insert("V AppID\\{B3C554C2-B6FA-11D3-8FFC-00105A8B4212} [LocalService] = Orvalis Vodid Service");
    want.insert("V AppID\\{B3C554C2-B6FA-11D3-8FFC-00105A8B4212} [ServiceParameters] = -Service");
    EXPECT_TRUE(same(classes(), want));
    ASSERT_TRUE(std::filesystem::exists(unit));
    const std::string text = readFile(unit);
    EXPECT_NE(text.find("\n[Service]\n"), std::string::npos) << text;
    // The space stays as it is, the percent sign is doubled and the quotes get backslashes. The
    // line breaks at both ends of the searched text make it match a whole line.
    EXPECT_NE(text.find("\nEnvironment=\"VODID_REGISTRY=" + env.root() + "/reg 100%% \\\"sure\\\"\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nEnvironment=\"VODID_RUNTIME=" + env.root() + "/run\"\n"), std::string::npos)
        << text;
    // The closing quote followed directly by the line break shows that no switch is passed, which
    // is how startAsService() starts the program as well.
    EXPECT_NE(text.find("\nExecStart=\"" + env.program() + "\"\n"), std::string::npos) << text;
    // The variable is set for the program while it writes the unit, so its absence shows that the
    // environment is not simply copied.
    EXPECT_EQ(text.find("VODID_UNIT_DIR"), std::string::npos) << text;
    // Started with nothing but the unit's environment, the program finds this registration, runs as
    // the service and reports readiness.
    const std::string ready = startAsService(env.program(), unitEnvironment(text), env.root() + "/notify");
    EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
    EXPECT_EQ(ready.find("(exit"), std::string::npos) << ready;

    // -RegServer again takes the service back: "LocalService" goes, "ServiceParameters" (read only
    // with it) stays.
    ASSERT_EQ(env.run("-RegServer"), 0);
    want.erase("V AppID\\{B3C554C2-B6FA-11D3-8FFC-00105A8B4212} [LocalService] = Orvalis Vodid Service");
    EXPECT_TRUE(same(classes(), want));
    EXPECT_FALSE(std::filesystem::exists(unit));

    // The service is installed once more so that -UnregServer has a unit and the service values to
    // remove, besides the plain registration.
    ASSERT_EQ(env.run("-Service"), 0);
    ASSERT_EQ(env.run("-UnregServer"), 0);
    // classes() only adds to the set, so lines left from the first call would make the check for
    // emptiness fail.
    lib.clear();
    // The five top-level keys outlive the removal; what was below them must be gone.
    EXPECT_EQ(classes(&lib), (std::set<std::string>{"K AppID", "K CLSID", "K Component Categories",
                                                    "K Interface", "K TypeLib"}));
    EXPECT_TRUE(lib.empty()) << ::testing::PrintToString(lib);
    EXPECT_FALSE(std::filesystem::exists(unit));
    // Checks the whole folder, so a leftover under another name than the unit's would also be
    // found.
    EXPECT_TRUE(std::filesystem::is_empty(env.root() + "/units"));
}

// A setting that is not made gets no Environment= line.
TEST(DastrellRegistration, UnitCarriesOnlyTheSettingsThatAreSet) {
    ServerEnvironment env;
    // The constructor has just set this variable, so it is cleared afterwards and before the run
    // that writes the unit.
    unsetenv("VODID_RUNTIME");
    ASSERT_EQ(env.run("-Service"), 0);
    const std::string text =
        readFile(env.root() + "/units/" + vodid::service::unitFileName(u"Orvalis Vodid Service"));
    EXPECT_NE(text.find("\nEnvironment=\"VODID_REGISTRY=" + env.root() + "/registry\"\n"), std::string::npos)
        << text;
    // Searches for the bare name, so an assignment with an empty value would fail the check too.
    EXPECT_EQ(text.find("VODID_RUNTIME"), std::string::npos) << text;
    ASSERT_EQ(env.run("-UnregServer"), 0);
}
