// Local-server activation (client side) and the publication of class objects (server side).
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/text_convert.h"
#include "platform/com/class_factory.h"
#include "platform/registry/class_registration.h"
#include "platform/rpc/connection.h"
#include "platform/rpc/rpc.h"
#include "platform/rpc/transport.h"

// Gives both halves of out-of-process class activation over Unix sockets. A client derives a
// socket path from the class, service flag and server name, reuses or opens a connection there,
// and asks it for the class object; when nobody answers, it starts the registered program under a
// file lock and polls until the class object arrives. A server listens on the same path, and an
// acceptor thread per published class checks each peer, greets it and hands the socket to a
// Connection. The environment variable set at spawn makes both sides derive the same path. Two
// process-wide tables, each under its own lock, hold the connections and the published classes.
extern char** environ;

namespace vodid::rpc {
namespace {

// Read once per activation that gets as far as starting a server, so a change does not move a
// deadline already set.
std::atomic<DWORD> g_startTimeoutMs{30000};

// Holds weak references only, so being listed never keeps a connection alive. Outgoing connections
// appear in both containers, accepted ones only in the vector.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<Connection>> clients; // socket path -> connection
    std::vector<std::weak_ptr<Connection>> all;
};
Registry& registry() {
    static auto* r = new Registry(); // lives for the process
    return *r;
}

void remember(const std::shared_ptr<Connection>& c) {
    Registry& reg = registry();
    std::lock_guard g(reg.lock);
    // Dropping ended entries on each insertion keeps the list from growing with every connection
    // the process ever had.
    std::erase_if(reg.all, [](const std::weak_ptr<Connection>& w) {
        auto p = w.lock();
        return !p || !p->alive();
    });
    reg.all.push_back(c);
}

// The payload is 1 + 4 + 2 + 4 = 11 bytes, well inside the 64 that connect_to_endpoint accepts. A
// failing hr tells the client it is refused, and the caller then closes the socket.
void write_hello(int fd, HRESULT hr) {
    WireWriter w;
    w.put_u8(kHello);
    w.put_u32(kWireMagic);
    w.put_u16(kWireVersion);
    w.put_i32(hr);
    send_frame(fd, w.buf.data(), w.buf.size());
}

} // namespace

// Connects to a class's socket and reads the server's greeting; one connection per socket.
HRESULT connect_to_endpoint(const Endpoint& ep, std::shared_ptr<Connection>& out) {
    std::string path;
    HRESULT hr = class_socket_path(ep.clsid, ep.service, path, ep.server);
    if (FAILED(hr)) return hr;
    {
        Registry& reg = registry();
        // The lock covers just the lookup and is released before connecting, so a server slow to
        // greet does not hold up activations of other classes.
        std::lock_guard g(reg.lock);
        auto it = reg.clients.find(path);
        if (it != reg.clients.end()) {
            if (auto c = it->second.lock(); c && c->alive()) {
                out = c;
                return S_OK;
            }
            reg.clients.erase(it);
        }
    }
    int fd = -1;
    hr = connect_unix(path, fd);
    if (FAILED(hr)) return hr;
    // Bounds each wait for the greeting to 10 seconds, so a process that accepts but never writes
    // cannot block the caller forever.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::vector<uint8_t> frame;
    if (!read_frame(fd, frame, 64)) {
        close(fd);
        return RPC_S_SERVER_UNAVAILABLE_HR;
    }
    // Zero means no timeout. It must be restored before the Connection takes the socket, as an
    // idle connection may rightly stay silent for longer than 10 seconds.
    tv = {0, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    try {
        WireReader r(frame.data(), frame.size());
        // The || operators evaluate left to right, which matches the order of the fields on the
        // wire; reordering the tests would read the wrong bytes.
        if (r.get_u8() != kHello || r.get_u32() != kWireMagic || r.get_u16() != kWireVersion)
            throw WireError("not a server of this layer");
        // The server's own verdict: a refused caller gets this code back unchanged, for example
        // E_ACCESSDENIED.
        hr = r.get_i32();
        r.expect_end();
    } catch (const WireError&) {
        hr = RPC_E_INVALID_DATA;
    }
    if (FAILED(hr)) {
        close(fd);
        return hr;
    }
    // Marks the endpoint as one that can be named to a third process. Accepted connections keep
    // the default, known = false, because their peer was not reached at a class socket.
    Endpoint known = ep;
    known.known = true;
    auto c = Connection::start(fd, Connection::Role::Client, nullptr, known);
    remember(c);
    Registry& reg = registry();
    std::lock_guard g(reg.lock);
    reg.clients[path] = c;
    out = c;
    return S_OK;
}

namespace {

// Splits a registered command line into words (double quotes group, as the registry writes paths).
std::vector<std::string> split_command(const std::string& cmd) {
    std::vector<std::string> out;
    std::string cur;
    // any records that a word has begun, even an empty one: a pair of quotes alone yields an empty
    // word, while a run of blanks yields none. For example, "/opt/my app/srv" -x with the path
    // quoted gives two words, the first containing the blank.
    bool quoted = false, any = false;
    for (char ch : cmd) {
        if (ch == '"') {
            quoted = !quoted;
            any = true;
        } else if ((ch == ' ' || ch == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += ch;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

// Shared by the activating thread and the reaper thread, so it stays valid whichever of them
// finishes first.
struct Child {
    std::atomic<bool> exited{false};
};

// Starts the server program (its own session, the environment of this process with the server name in
// VODID_SERVER_NAME, or without it for the local default) and reaps it.
HRESULT spawn_server(const std::u16string& commandLine, const std::u16string& serverName,
                     std::shared_ptr<Child>& child) {
    std::vector<std::string> words = split_command(vodid::toUtf8(commandLine));
    // posix_spawn does not search PATH, so the program must be given as an absolute path.
    if (words.empty() || words[0].empty() || words[0][0] != '/') return CO_E_SERVER_EXEC_FAILURE;
    if (words.back() != "-Embedding" && words.back() != "/Embedding") words.push_back("-Embedding");
    // The pointers refer into words, which must not change from here until the spawn. The same
    // holds for envp and envText.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    // Testing for '=' right after the name removes exactly that variable; one whose name merely
    // starts the same way is kept. An inherited server name therefore cannot reach a server
    // started for the local default.
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, kServerNameVariable, std::strlen(kServerNameVariable)) != 0 ||
            (*e)[std::strlen(kServerNameVariable)] != '=')
            envText.emplace_back(*e);
    if (!serverName.empty())
        envText.push_back(std::string(kServerNameVariable) + "=" + vodid::toUtf8(serverName));
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return CO_E_SERVER_EXEC_FAILURE;
    child = std::make_shared<Child>();
    // Waiting for the child keeps it from staying a zombie, and the flag lets the activation loop
    // see that the server ended. The thread is detached because a server may run far longer than
    // the activation.
    std::thread([pid, c = child] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        c->exited = true;
    }).detach();
    return S_OK;
}

// Holds an exclusive lock on <socket>.lock while one client starts the server.
class StartLock {
public:
    explicit StartLock(const std::string& socketPath) {
        // O_CLOEXEC matters: an flock belongs to the open file description, so a server inheriting
        // the descriptor would keep the lock for as long as it ran.
        fd_ = open((socketPath + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StartLock() {
        if (fd_ >= 0) close(fd_); // releases the lock
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int fd_ = -1;
};

// ---- published classes ------------------------------------------------------------------------------

struct Published {
    CLSID clsid;
    std::string path;
    int fd = -1;
    vodid::com::ApartmentPtr apt;
    std::atomic<bool> stop{false};
    std::thread acceptor;
};

struct PublishedTable {
    std::mutex lock;
    std::vector<std::unique_ptr<Published>> list;
};
PublishedTable& published() {
    static auto* t = new PublishedTable(); // lives for the process
    return *t;
}

// access points into reg, or stays null when the class has no AppID or no access permission
// registered; AccessAllows then decides from the null and the user ids.
bool admitted(REFCLSID clsid, const PeerCredentials& peer) {
    GUID appId{};
    vodid::registry::AppIdRegistration reg;
    const std::u16string* access = nullptr;
    if (SUCCEEDED(vodid::registry::GetClassAppId(clsid, appId)) &&
        SUCCEEDED(vodid::registry::GetAppId(appId, reg)) && reg.hasAccessPermission)
        access = &reg.accessPermission;
    return vodid::registry::AccessAllows(access, peer.uid, peer.gid, geteuid());
}

void accept_loop(Published* p) {
    for (;;) {
        int fd = accept4(p->fd, nullptr, nullptr, SOCK_CLOEXEC);
        // Tested before the result of accept, since revoke_class wakes the call by shutting the
        // socket down. A client accepted at that very moment is closed without a greeting.
        if (p->stop.load()) {
            if (fd >= 0) close(fd);
            return;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // out of descriptors: try later
            continue;
        }
        PeerCredentials peer;
        // A peer whose credentials cannot be read is refused like one without permission.
        if (!peer_credentials(fd, peer) || !admitted(p->clsid, peer)) {
            write_hello(fd, E_ACCESSDENIED);
            close(fd);
            continue;
        }
        // The greeting has to go out before the Connection starts, because from then on the
        // Connection owns the socket and its frames.
        write_hello(fd, S_OK);
        remember(Connection::start(fd, Connection::Role::Server, p->apt));
    }
}

} // namespace

void install() {
    vodid::com::set_local_server_activator(&local_server_activator);
}

void set_start_timeout_ms(DWORD ms) {
    g_startTimeoutMs = ms;
}

size_t connection_count() {
    Registry& reg = registry();
    std::lock_guard g(reg.lock);
    size_t n = 0;
    for (auto& w : reg.all)
        if (auto c = w.lock(); c && c->alive()) ++n;
    return n;
}

HRESULT local_server_activator(REFCLSID clsid, DWORD, COSERVERINFO* serverInfo, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (serving_activation()) return REGDB_E_CLASSNOTREG; // a peer asked us: only our own table counts
    // A server name picks the folder the class is reached (and its program started) in.
    const std::u16string serverName =
        serverInfo && serverInfo->pwszName ? std::u16string(serverInfo->pwszName) : std::u16string();
    if (!serverName.empty() && !is_plain_server_name(serverName)) return CO_E_BAD_SERVER_NAME;
    std::u16string command;
    const bool local = SUCCEEDED(vodid::registry::GetLocalServer(clsid, command)) && !command.empty();
    GUID appId{};
    vodid::registry::AppIdRegistration app;
    const bool service = SUCCEEDED(vodid::registry::GetClassAppId(clsid, appId)) &&
                         SUCCEEDED(vodid::registry::GetAppId(appId, app)) && !app.localService.empty();
    if (!local && !service) return REGDB_E_CLASSNOTREG;

    Endpoint ep;
    ep.clsid = clsid;
    ep.service = service;
    ep.server = serverName;
    std::string path;
    HRESULT hr = class_socket_path(clsid, service, path, serverName);
    if (FAILED(hr)) return hr;
    std::shared_ptr<Connection> c;
    hr = connect_to_endpoint(ep, c);
    if (SUCCEEDED(hr)) {
        hr = c->get_class_object(clsid, riid, ppv);
        // Only an unavailable server leads on to a start; any other result, success or failure, is
        // the server's answer and is final.
        if (hr != RPC_S_SERVER_UNAVAILABLE_HR) return hr;
    }
    if (hr == E_ACCESSDENIED) return hr;
    if (service) return CO_E_SERVER_EXEC_FAILURE; // the service manager starts services, not we

    // One client at a time starts the server; the others find it running when they get the lock.
    // A server on its way out may still answer for a moment: then wait for it to go and start anew.
    StartLock startLock(path);
    // Counted from when the lock is held, so time spent queuing behind another client does not use
    // up the timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_startTimeoutMs.load());
    std::shared_ptr<Child> child;
    int starts = 0;
    for (;;) {
        // Tried again before spawning, because the previous lock holder may have just brought the
        // server up.
        hr = connect_to_endpoint(ep, c);
        if (SUCCEEDED(hr)) {
            hr = c->get_class_object(clsid, riid, ppv);
            if (hr != RPC_S_SERVER_UNAVAILABLE_HR) return hr;
        }
        if (hr == E_ACCESSDENIED) return hr;
        if (!child || child->exited.load()) {
            // A started server that ended before it answered: the old one held the socket, or it failed.
            if (starts == 3) return CO_E_SERVER_EXEC_FAILURE;
            // The first pass has no child and starts one at once. While it runs, later passes only
            // poll every 5 ms; if it exits, a second and then a third are started, and the exit of
            // the third ends the activation.
            ++starts;
            hr = spawn_server(command, serverName, child);
            if (FAILED(hr)) return hr;
        }
        if (std::chrono::steady_clock::now() >= deadline) return CO_E_SERVER_EXEC_FAILURE;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HRESULT publish_class(REFCLSID clsid) {
    GUID appId{};
    vodid::registry::AppIdRegistration app;
    const bool service = SUCCEEDED(vodid::registry::GetClassAppId(clsid, appId)) &&
                         SUCCEEDED(vodid::registry::GetAppId(appId, app)) && !app.localService.empty();
    auto p = std::make_unique<Published>();
    p->clsid = clsid;
    // Taken on the publishing thread, since the acceptor runs on its own: class-object requests of
    // accepted connections are answered in this apartment.
    p->apt = vodid::com::current_apartment();
    // A program started for a server name serves in that name's folder.
    std::u16string serverName;
    if (const char* name = std::getenv(kServerNameVariable); name && *name) {
        serverName = vodid::fromUtf8(name);
        if (!is_plain_server_name(serverName)) return CO_E_BAD_SERVER_NAME;
    }
    HRESULT hr = class_socket_path(clsid, service, p->path, serverName);
    if (FAILED(hr)) return hr;
    hr = listen_unix(p->path, p->fd);
    if (FAILED(hr)) return hr;
    // Moving the unique_ptr into the table leaves the object where it is, so the acceptor's
    // pointer stays valid.
    Published* raw = p.get();
    p->acceptor = std::thread([raw] { accept_loop(raw); });
    PublishedTable& t = published();
    std::lock_guard g(t.lock);
    t.list.push_back(std::move(p));
    return S_OK;
}

HRESULT revoke_class(REFCLSID clsid) {
    // The entry leaves the table under the lock, but stopping and joining happen outside it, so
    // other publications need not wait. One call removes one entry of the class.
    std::unique_ptr<Published> p;
    {
        PublishedTable& t = published();
        std::lock_guard g(t.lock);
        for (auto it = t.list.begin(); it != t.list.end(); ++it) {
            if (IsEqualCLSID((*it)->clsid, clsid)) {
                p = std::move(*it);
                t.list.erase(it);
                break;
            }
        }
    }
    if (!p) return E_INVALIDARG;
    // The order matters: stop is set before the wake-up so that the acceptor sees it, and the
    // descriptor is closed only after the join so that its number cannot be reused under a running
    // accept. Connections accepted earlier are not touched.
    p->stop = true;
    unlink(p->path.c_str());
    shutdown(p->fd, SHUT_RDWR); // wakes accept
    p->acceptor.join();
    close(p->fd);
    return S_OK;
}

HRESULT register_local_class_object(REFCLSID clsid, IUnknown* classObject, DWORD flags, DWORD* cookie) {
    // Registered before the socket exists, so the first client to connect already finds the class
    // object. If publishing fails, the registration is undone and the cookie zeroed.
    HRESULT hr = CoRegisterClassObject(clsid, classObject, CLSCTX_LOCAL_SERVER, flags, cookie);
    if (FAILED(hr)) return hr;
    hr = publish_class(clsid);
    if (FAILED(hr)) {
        CoRevokeClassObject(*cookie);
        *cookie = 0;
    }
    return hr;
}

HRESULT revoke_local_class_object(REFCLSID clsid, DWORD cookie) {
    // The reverse order of registration: new clients are cut off first, then the class object
    // goes. The result reported is that of CoRevokeClassObject alone.
    revoke_class(clsid);
    return CoRevokeClassObject(cookie);
}

} // namespace vodid::rpc
