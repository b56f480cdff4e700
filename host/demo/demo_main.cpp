// vodid-demo: the system's main job on the embedded default, set up in a folder of its own and run until
// Ctrl+C. It
//   1. makes the demo folder: a registry and a runtime folder of its own, private links of Dastrell and
//      the cluster manager with the manager's ini (one cluster "Plant" of one Dastrell, ConfigPath the
//      folder's config/), and registers both, the data-source editor and the control module there;
//   2. starts the simulated plant on a new SQLite database (four tags, an hour of history, then a row
//      each every 500 ms) and writes each tag's definition into config/TSConfig.mdb through the editor;
//   3. starts the display host in run mode on the chart of four pens, in a window, served over VNC or
//      offscreen (where it writes a picture once the pens have filled);
//   4. on Ctrl+C (or when the window is closed) stops the host, the plant, Dastrell and the manager.
//
//   vodid-demo --folder DIR --chart FILE [--platform auto|window|vnc|offscreen] [--png FILE] [--size WxH]
#include "host/data_source_editor/quillane_store.h"
#include "host/host_probe.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_bstr.h"
#include "platform/com/com_variant.h"
#include "platform/com/unknown.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/registry.h"
#include "trend/iquillane.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kDastrellClsid = "{B3C554D0-B6FA-11D3-8FFC-00105A8B4212}";
constexpr const char* kCluster = "Plant";
constexpr const char* kTable = "PLANT_VALUES";
// The plant's default tags, in the order of the chart's pens.
constexpr const char* kTags[] = {"FIC101.PV", "TIC102.PV", "PIC103.PV", "LIC104.PV"};

const char kUsage[] =
    "usage: vodid-demo --folder DIR --chart FILE [--platform auto|window|vnc|offscreen] [--png FILE]\n"
    "                  [--size WxH]\n"
    "  --folder    the demo's folder (made anew at each start)\n"
    "  --chart     the chart the display host opens in run mode\n"
    "  --platform  auto (default): a window when DISPLAY or WAYLAND_DISPLAY is set, else VNC on a free\n"
    "              port; offscreen: a picture of the chart (--png) once the pens have filled\n"
    "  --png       the offscreen picture (default DIR/demo.png)\n"
    "  --size      the chart's size in pixels (default 1000x620)\n";

struct Options {
    fs::path folder;
    fs::path chart;
    std::string platform = "auto";
    fs::path png;
    std::string size = "1000x620";
};

void say(const std::string& text) {
    std::printf("demo: %s\n", text.c_str());
    std::fflush(stdout);
}

// ---- processes ----------------------------------------------------------------------------------------

// Starts args[0] with this process's environment; standard output to *out's pipe when out is given,
// standard error (and standard output without a pipe) appended to logFile. -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, const std::string& logFile, int* out = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out) {
        if (pipe2(fds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    } else {
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    // The ending signals are blocked in this process; the child gets its defaults back.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(fds[1]);
        if (started)
            *out = fds[0];
        else
            close(fds[0]);
    }
    return started ? pid : -1;
}

int waitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& args, const std::string& logFile) {
    const pid_t pid = spawn(args, logFile);
    return pid > 0 ? waitExit(pid) : -1;
}

// The processes running this program file (the demo's own links, so no other user's or test's).
std::vector<pid_t> processesOf(const fs::path& program) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec2;
        const fs::path exe = fs::read_symlink(e.path() / "exe", ec2);
        if (!ec2 && exe == program) out.push_back(pid_t(std::atoi(name.c_str())));
    }
    return out;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return done();
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// SIGTERM, then SIGKILL for what has not gone after five seconds.
void stopAll(const fs::path& program) {
    for (pid_t pid : processesOf(program))
        kill(pid, SIGTERM);
    if (!waitFor([&] { return processesOf(program).empty(); }, 5s))
        for (pid_t pid : processesOf(program))
            kill(pid, SIGKILL);
}

// A port on the loopback interface that nothing listens on now.
int freeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// ---- automation ---------------------------------------------------------------------------------------

// A property get or method call by name; nullopt when it fails.
std::optional<CComVariant> invoke(IDispatch* object, const char16_t* name,
                                  std::optional<CComVariant> arg = {}) {
    if (!object) return std::nullopt;
    std::u16string n(name);
    LPOLESTR names[] = {n.data()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return std::nullopt;
    CComVariant a = arg ? *arg : CComVariant();
    DISPPARAMS dp{arg ? &a : nullptr, nullptr, arg ? 1u : 0u, 0};
    CComVariant result;
    if (FAILED(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &dp, &result, nullptr,
                              nullptr)))
        return std::nullopt;
    return result;
}

CComPtr<IDispatch> objectOf(IDispatch* object, const char16_t* name, std::optional<CComVariant> arg = {}) {
    CComPtr<IDispatch> out;
    if (auto v = invoke(object, name, std::move(arg)); v && v->vt == VT_DISPATCH) out = v->pdispVal;
    return out;
}

// Each pen's point count; empty when the chart cannot be read.
std::vector<LONG> penPoints(IDispatch* control) {
    std::vector<LONG> out;
    CComPtr<IDispatch> pens = objectOf(control, u"SeriesSet");
    auto count = invoke(pens, u"Count");
    if (!count || FAILED(count->ChangeType(VT_I4))) return out;
    for (LONG i = 1; i <= count->lVal; ++i) {
        CComPtr<IDispatch> data = objectOf(objectOf(pens, u"Item", CComVariant(i)), u"Data");
        auto n = invoke(data, u"Count");
        out.push_back(n && SUCCEEDED(n->ChangeType(VT_I4)) ? n->lVal : -1);
    }
    return out;
}

// ---- the demo folder ----------------------------------------------------------------------------------

struct Folder {
    fs::path root, bin, config, dastrell, manager, database, logs;
};

fs::path privateLink(const fs::path& program, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(program, to, ec);
    if (ec) fs::copy_file(program, to, fs::copy_options::overwrite_existing);
    return to;
}

// Makes the folder anew (a demo killed hard may have left its servers running: they go first).
bool makeFolder(const Options& o, Folder& f) {
    f.root = fs::absolute(o.folder).lexically_normal();
    f.bin = f.root / "bin";
    f.config = f.root / "config";
    f.logs = f.root / "logs";
    f.dastrell = f.bin / "Dastrell";
    f.manager = f.bin / "ClusterManager";
    f.database = f.root / "plant.db";
    stopAll(f.dastrell);
    stopAll(f.manager);
    std::error_code ec;
    fs::remove_all(f.root, ec);
    for (const fs::path& p : {f.root / "registry", f.root / "run", f.bin, f.config, f.logs})
        fs::create_directories(p, ec);
    if (ec) {
        say("cannot make " + f.root.string() + ": " + ec.message());
        return false;
    }
    // The folder holds the demo's registry and sockets: its owner's alone.
    for (const fs::path& p : {f.root, f.root / "run"})
        chmod(p.c_str(), 0700);
    setenv("VODID_REGISTRY", (f.root / "registry").c_str(), 1);
    setenv("VODID_RUNTIME", (f.root / "run").c_str(), 1);
    unsetenv("VODID_SERVER_NAME");
    // Qt wants a private runtime folder of its own and warns without one.
    if (!std::getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", (f.root / "run").c_str(), 1);
    vodid::registry::dropCachedHives();
    privateLink(DASTRELL_PROGRAM, f.dastrell);
    privateLink(CLUSTER_MANAGER_PROGRAM, f.manager);
    std::ofstream ini(f.bin / "ClusterManager.ini");
    ini << "[Manager]\nConfigPath=" << f.config.string() << "\n"
        << "[Cluster " << kCluster << "]\n"
        << "Server1=DASTRELL;;" << kDastrellClsid << ";Dastrell on this machine\n";
    return bool(ini);
}

bool registerAll(const Folder& f) {
    const std::string log = (f.logs / "registration.log").string();
    const auto failed = [&](const std::string& what) {
        say("registering " + what + " failed (see " + log + ")");
        return false;
    };
    if (run({f.dastrell.string(), "-RegServer"}, log) != 0) return failed("Dastrell");
    if (run({f.manager.string(), "-RegServer"}, log) != 0) return failed("the cluster manager");
    if (FAILED(vodid::com::register_server_library(DATA_SOURCE_EDITOR_MODULE, true)))
        return failed("the data-source editor");
    // The module's registration runs in a host, as a display engineer registers it.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rc = run({VODID_HOST_PROGRAM, "--register", VODID_CONTROL_MODULE}, log);
    unsetenv("QT_QPA_PLATFORM");
    if (rc != 0) return failed("the control module");
    vodid::registry::dropCachedHives();
    return true;
}

// Each tag's definition, id "PLANT-<tag>" and name "Plant\PLANT_VALUES\<tag>" (the pens' DataSourceId
// and DataSourceName in the chart), written into config/TSConfig.mdb through the editor. Its key column
// is the time column: a time chart positions its item by time, which a numeric key column (the table's
// ID) would read as seconds since 1980.
bool writeDefinitions(const Folder& f) {
    CComPtr<IUnknown> unknown;
    HRESULT hr = CoCreateInstance(CLSID_Quillane, nullptr, CLSCTX(23), IID_IUnknown,
                                  reinterpret_cast<void**>(&unknown));
    CComPtr<IQuillane> editor;
    if (SUCCEEDED(hr) && SUCCEEDED(hr = OleRun(unknown)))
        hr = unknown->QueryInterface(IID_IQuillane, reinterpret_cast<void**>(&editor));
    const auto failed = [](const std::string& what) {
        say(what);
        return false;
    };
    if (FAILED(hr)) return failed("the data-source editor does not run");
    CComBSTR folder(vodid::fromUtf8(f.config.string() + "/"));
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (FAILED(editor->OfferDatabase(folder, &ok)) || !ok || FAILED(editor->OpenDatabase(folder)))
        return failed("the editor could not make TSConfig.mdb in " + f.config.string());
    CComQIPtr<IQuillaneStore> store(editor.p);
    if (!store) return failed("the editor has no store");
    const std::u16string connection =
        u"Driver=SQLite3;Database=" + vodid::fromUtf8(f.database.string()) + u";";
    for (const char* tag : kTags) {
        const std::u16string name = vodid::fromUtf8(tag);
        CComBSTR id(u"PLANT-" + name),
            alias(vodid::fromUtf8(std::string(kCluster) + "\\" + kTable + "\\") + name), conn(connection),
            table(vodid::fromUtf8(kTable)), time(u"TS"), tagField(u"TAG"), tagName(name), quality(u"QUALITY"),
            value(u"VAL");
        SQuodra d{};
        d.AliasName = alias;
        d.UniqueId = id;
        d.ConnectionString = conn;
        d.TableName = table;
        d.KeyField = time;
        d.TimeField = time;
        d.TimeConversionType = timeNormal;
        d.IsGMTTime = 1;
        d.TagNameField = tagField;
        d.TagName = tagName;
        d.QualityField = quality;
        d.ValueField = value;
        d.ScaleType = scalingFormula1;
        d.ScaleX = 1;
        if (FAILED(store->SaveDefinition(&d)))
            return failed(std::string("saving ") + tag + "'s definition failed");
    }
    return true;
}

// ---- the run ------------------------------------------------------------------------------------------

// The plant on a new database; returns once it writes live rows (its history is in by then).
pid_t startPlant(const Folder& f) {
    int out = -1;
    const pid_t pid = spawn({PLANT_PROGRAM, "--connection", f.database.string(), "--table", kTable,
                             "--backfill", "3600", "--period", "500"},
                            (f.logs / "plant.log").string(), &out);
    if (pid <= 0) return -1;
    std::string line;
    pollfd p{out, POLLIN, 0};
    char c = 0;
    while (line.find('\n') == std::string::npos && poll(&p, 1, 60'000) == 1 && read(out, &c, 1) == 1)
        line += c;
    close(out);
    if (line.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        waitExit(pid);
        return -1;
    }
    say("a simulated plant writes four tags (an hour of history, then a row each every 500 ms) to " +
        f.database.string());
    return pid;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return false;
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--folder")
            o.folder = v;
        else if (a == "--chart")
            o.chart = fs::absolute(v);
        else if (a == "--platform")
            o.platform = v;
        else if (a == "--png")
            o.png = fs::absolute(v);
        else if (a == "--size")
            o.size = v;
        else
            return false;
    }
    if (o.platform != "auto" && o.platform != "window" && o.platform != "vnc" && o.platform != "offscreen")
        return false;
    return !o.folder.empty() && !o.chart.empty();
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!fs::exists(o.chart)) {
        say("no chart at " + o.chart.string());
        return 1;
    }
    // Ctrl+C and SIGTERM are taken by sigtimedwait below, in every thread blocked from here on.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGINT);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);

    Folder f;
    if (!makeFolder(o, f)) return 1;
    if (o.png.empty()) o.png = f.root / "demo.png";
    std::string platform = o.platform;
    if (platform == "auto") {
        const char* x = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        platform = (x && *x) || (w && *w) ? "window" : "vnc";
    }
    const fs::path vncPlugin = fs::path(QT_PLUGINS_DIR) / "platforms" / "libqvnc.so";
    if (platform == "vnc" && !fs::exists(vncPlugin)) {
        say("Qt's VNC platform is not installed (" + vncPlugin.string() + "): drawing offscreen instead");
        platform = "offscreen";
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int exitCode = 0;
    pid_t plant = -1;
    pid_t host = -1;
    {
        CComPtr<IDispatch> probe, control;
        if (!registerAll(f) || !writeDefinitions(f) || (plant = startPlant(f)) <= 0) {
            say("the demo could not be set up");
            exitCode = 1;
        } else {
            // The host is started by the probe's activation, as a script host would start it, and hands
            // this program its control so that it can tell when the pens have filled.
            std::string command = quoted(VODID_HOST_PROGRAM);
            int port = 0;
            if (platform == "vnc") {
                port = freeLoopbackPort();
                command += " -platform vnc:port=" + std::to_string(port);
            } else if (platform == "offscreen") {
                command += " -platform offscreen";
            }
            // The chart in run mode.
            command += " --run --progid VODID.VODIDCtrl --load " + quoted(o.chart.string()) + " --size " +
                       o.size + " --log " + quoted((f.logs / "host.log").string()) + " --serve";
            const std::u16string key =
                u"CLSID\\" + vodid::guidToString(vodid::host::CLSID_VodidHostProbe) + u"\\LocalServer32";
            vodid::registry::SetString(HKEY_CLASSES_ROOT, key.c_str(), nullptr, vodid::fromUtf8(command));
            HRESULT hr = CoCreateInstance(vodid::host::CLSID_VodidHostProbe, nullptr, CLSCTX_LOCAL_SERVER,
                                          IID_IDispatch, reinterpret_cast<void**>(&probe));
            if (auto pid = invoke(probe, u"Pid"); pid && SUCCEEDED(pid->ChangeType(VT_I4))) host = pid->lVal;
            control = objectOf(probe, u"Control");
            if (FAILED(hr) || host <= 0 || !control) {
                say("the display host did not start (see " + (f.logs / "host.log").string() + ")");
                exitCode = 1;
            } else if (platform == "window") {
                say("the chart runs in a window; close it or press Ctrl+C to end the demo");
            } else if (platform == "vnc") {
                say("no display: the chart is served over VNC; connect a VNC viewer to localhost:" +
                    std::to_string(port) + " (Ctrl+C ends the demo)");
            } else {
                say("offscreen: a picture of the chart goes to " + o.png.string() +
                    " once the pens have filled");
            }
        }

        // Runs until Ctrl+C, the host's end or the plant's; offscreen until the picture is written.
        bool live = false;
        const auto started = Clock::now();
        auto filledAt = Clock::time_point::max();
        while (exitCode == 0) {
            timespec tick{0, 250'000'000};
            siginfo_t info;
            if (sigtimedwait(&endings, &info, &tick) > 0) {
                std::printf("\n");
                say("ending");
                break;
            }
            if (kill(host, 0) != 0) {
                say("the display host has ended");
                break;
            }
            if (waitpid(plant, nullptr, WNOHANG) == plant) {
                plant = -1;
                say("the simulated plant has ended (see " + (f.logs / "plant.log").string() + ")");
                exitCode = 1;
                break;
            }
            if (!live) {
                const std::vector<LONG> points = penPoints(control);
                bool filled = points.size() == std::size(kTags);
                for (LONG n : points)
                    filled = filled && n > 100;
                if (filled) {
                    live = true;
                    filledAt = Clock::now();
                    std::string counts;
                    for (LONG n : points)
                        counts += (counts.empty() ? "" : ", ") + std::to_string(n);
                    say("the four pens are live (" + counts + " points), a new point each every 500 ms");
                } else if (Clock::now() - started > 120s) {
                    say("the pens have not filled after two minutes (see " + (f.logs / "host.log").string() +
                        ")");
                    exitCode = 1;
                    break;
                }
            }
            // Offscreen: a few live rows after the history, then the picture.
            if (platform == "offscreen" && live && Clock::now() - filledAt > 3s) {
                CComVariant file(vodid::fromUtf8(o.png.string()).c_str());
                if (invoke(probe, u"Grab", file)) {
                    say("wrote " + o.png.string());
                } else {
                    say("the picture could not be written");
                    exitCode = 1;
                }
                break;
            }
        }
        control.Release();
        probe.Release();
    }
    if (host > 0) {
        kill(host, SIGTERM);
        if (!waitFor([&] { return kill(host, 0) != 0; }, 5s)) kill(host, SIGKILL);
    }
    if (plant > 0) {
        kill(plant, SIGTERM);
        waitExit(plant);
    }
    stopAll(f.dastrell);
    stopAll(f.manager);
    CoUninitialize();
    say("stopped the display host, the plant, Dastrell and the cluster manager");
    return exitCode;
}
