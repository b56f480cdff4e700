// One connection between two processes. Both ends call and serve over it: each end exports the
// objects it hands to the other, once per apartment an object is handed out from (object id -> object,
// apartment, references the peer holds), and keeps one proxy per object id it received.
//
//   frame    u8 type, then
//   hello    u32 magic, u16 version, i32 hr         (server to client on accept; hr refuses a caller)
//   request  u32 call id, u8 op, u64 object id, GUID iid, op body
//   reply    u32 call id, i32 hr, op body, error info (u8 present [GUID, source, description, help file,
//            u32 help context])
//   release  u64 object id, u32 count               (the sender drops references; no reply)
//   object   u8 kind (0 null, 1 the sender's object, 2 the receiver's object, 3 a third process's
//            object), u64 id, GUID iid; kind 3 then: u8 service, text server name, GUID clsid, 16-byte
//            grant (the owner's endpoint, and what the receiver claims the object with there)
//
// A reference passed on: when a process hands on a proxy it holds of a third process's object (the
// owner) and it reached the owner at a class socket, it asks the owner for a grant (kOpShare: the owner
// holds one reference for it, unguessable, for kGrantLifetimeMs) and sends the owner's endpoint and the
// grant. The receiver connects to the owner and claims the grant (kOpClaim), which becomes an export of
// its own connection there: its calls and references go to the owner directly, never through the
// middle. A grant the owner cannot give (the middle was reached by the owner, or the owner is gone) makes
// the middle hand on its proxy as its own object, as before; a grant the receiver cannot claim gives it
// a proxy whose calls answer RPC_E_DISCONNECTED.
//
// Reading: one thread at a time reads the socket and decodes what it reads, in order; a malformed
// message closes the connection. The connection's reader threads wait for the socket (epoll, one-shot,
// so that one of them wakes per frame); a caller outside a single-threaded apartment instead reads the
// socket itself while it waits for its reply (the socket is taken out of the readers' wait meanwhile),
// delivers the replies of other callers it meets, and hands any other frame, and the reading with it,
// to a reader thread. A single-threaded apartment's thread watches the sockets of its connections in
// its built-in wait (its outgoing call's first): with nothing else to do it reads itself, takes the
// replies and the requests into its own apartment, and hands any other frame, one not yet whole or one
// larger than a read, and the reading with it, to a reader thread; it gives the reading back before it
// runs anything. A request into a single-threaded apartment runs on that apartment's thread (also
// while it waits on an outgoing call); into the multithreaded apartment on the reader thread that read
// it, after that thread has given up the reading (another reader thread, started when none is left,
// reads on meanwhile). When the connection ends, waiting callers get RPC_E_DISCONNECTED and the
// references the peer held are released.
//
// A peer is held to budgets, so that it can harm only its own connection: a bounded number of its
// requests run at once (further ones wait, unread, on that connection), no thread ever waits on a peer
// that does not read (frames it cannot take now are written by a writer of the connection, and one that
// cannot be written for kWriteTimeoutMs closes the connection), and incoming frames are counted against
// one budget of the process (a frame beyond it is refused and its connection closed).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/com/apartment.h"
#include "platform/rpc/variant_marshal.h"
#include "platform/rpc/wire.h"

namespace vodid::rpc {

inline constexpr uint32_t kWireMagic = 0x43505256; // "VRPC"
inline constexpr uint16_t kWireVersion = 4;        // 4: VARIANT arrays of one fixed-size type packed
// How long an owner keeps a grant for a reference passed on that nobody claims.
inline constexpr int kGrantLifetimeMs = 60000;

// Requests of one connection that may be in flight (admitted, reply not yet written), not counting
// those waiting for the peer's answer to a call they made: a flooding peer holds at most this many
// threads and replies, while a nested callback chain, each level waiting on the next, needs one.
inline constexpr int kMaxActiveCallsPerConnection = 16;
// Requests of one connection in flight at all, those waiting on the peer included: how deep a callback
// chain may nest, and how many of our threads a peer that never answers our calls can park.
inline constexpr int kMaxCallsPerConnection = 128;
// A frame the peer does not take for this long means it stopped reading: the connection closes.
inline constexpr int kWriteTimeoutMs = 5000;
// A frame whose bytes stop coming for this long closes its connection (it holds budget meanwhile).
inline constexpr int kFrameStallMs = 30000;
// Bytes of incoming frames the process holds at once over all connections (frames being read, and the
// requests decoded from them until their replies are written): four frames of the largest size.
inline constexpr uint64_t kIncomingFrameBudget = 4ull * kMaxMessageBytes;
// Frames up to this size are not counted: the bound on calls per connection keeps what they hold small,
// and a caller of small calls is never refused because large senders hold the budget.
inline constexpr uint32_t kUncountedFrameBytes = 64u * 1024u;

// The u8 of an Invoke request after its LCID.
enum InvokeFlags : uint8_t {
    kInvokeWantsResult = 1,  // the caller gave a result VARIANT
    kInvokeHasExcepInfo = 2, // the caller gave an EXCEPINFO (else the callee gets null)
    kInvokeVtableCall = 4,   // a vtable call of a dual or custom interface: its HRESULT comes back as
                             // returned, success codes too (through IDispatch only failures travel)
    kInvokeFlagsAll = 7
};

enum FrameType : uint8_t { kHello = 1, kRequest = 2, kReply = 3, kRelease = 4 };

enum Op : uint8_t {
    kOpGetClassObject = 1,
    kOpQueryInterface,
    kOpGetIDsOfNames,
    kOpInvoke,
    kOpCreateInstance,
    kOpLockServer,
    kOpFindConnectionPoint,
    kOpAdvise,
    kOpUnadvise,
    kOpGetConnectionInterface,
    kOpEnumNext,
    kOpEnumSkip,
    kOpEnumReset,
    kOpEnumClone,
    kOpShare, // object id of the request: a grant for a third process (reply: 16 bytes)
    kOpClaim, // object id 0, body the grant: the object exported on this connection (reply: u64 id)
    kOpLast = kOpClaim
};

using GrantToken = std::array<uint8_t, 16>;

// Where a client connection reached its peer: a class's socket in a server's folder.
struct Endpoint {
    bool known = false;
    bool service = false;
    std::u16string server;
    CLSID clsid{};
};

// Most items one IEnumVARIANT::Next asks for in one message.
inline constexpr uint32_t kMaxEnumBatch = 4096;

class RemoteObject;

class Connection : public std::enable_shared_from_this<Connection>,
                   public ObjectMarshaller,
                   public vodid::com::ApartmentSource {
public:
    enum class Role { Client, Server };
    // Starts serving fd (owned from now on). A server connection answers class-object requests in
    // activationApt (null: worker threads).
    static std::shared_ptr<Connection> start(int fd, Role role, vodid::com::ApartmentPtr activationApt,
                                             Endpoint endpoint = {});
    // A connection that has ended already: the home of proxies of objects that could not be reached.
    static std::shared_ptr<Connection> disconnected();
    ~Connection() override;

    const Endpoint& endpoint() const { return endpoint_; }
    // Asks the peer for a grant of its object oid for a third process (kOpShare).
    HRESULT share(uint64_t oid, REFIID iid, GrantToken& grant);
    // Claims a grant of the peer (kOpClaim): *oid is then the peer's id of the object on this connection.
    HRESULT claim(const GrantToken& grant, REFIID iid, uint64_t* oid);

    bool alive() const { return alive_.load(); }
    // Ends the connection (idempotent): pending calls fail, exported references are released.
    void kill();

    // A request: header written, the caller appends the body.
    WireWriter begin_request(Op op, uint64_t oid, REFIID iid);
    // Sends the request and waits for the reply (serving the caller's STA meanwhile). On success
    // `reply` holds the reply body after the HRESULT (read it with a WireReader, then finish_reply).
    // Returns the transport's failure (RPC_E_DISCONNECTED) or S_OK with replyHr set.
    HRESULT transact(WireWriter& request, std::vector<uint8_t>& reply, HRESULT& replyHr);
    // Reads the error info at the end of a reply and makes it the thread's; throws WireError if malformed.
    static void read_error_info(WireReader& r);

    // The proxy (a new reference to its IUnknown) for the peer's class object of clsid, asking for iid.
    HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** ppv);

    void send_release(uint64_t oid, uint32_t count);
    void proxy_gone(RemoteObject* proxy); // the proxy's last local reference went

    // ObjectMarshaller
    void write_object(WireWriter& w, IUnknown* p, REFIID iid) override;
    IUnknown* read_object(WireReader& r, REFIID iid) override;

    // Counts the peer's IClassFactory::LockServer calls, undone when the connection ends. False for an
    // unlock without a lock of this peer (it is then not passed on).
    bool note_server_lock(bool lock);

    // ApartmentSource: a single-threaded apartment's thread, waiting, reads the socket itself when
    // nobody else does. It takes the replies and the requests into its own apartment whose frames are
    // whole in what it read (and whose connection may admit another call now); at anything else it
    // hands the reading to a reader thread.
    int begin_watch() override;
    std::function<void()> end_watch(bool readable) override;
    bool ended() const override { return !alive_.load(); }

    std::mutex& proxy_lock() { return proxyLock_; }
    std::unordered_map<uint64_t, RemoteObject*>& proxies() { return proxies_; }

private:
    struct CallTicket;
    struct OutFrame {
        uint32_t len = 0;
        std::vector<uint8_t> bytes;
        size_t sent = 0; // of the length word and the bytes
        std::shared_ptr<CallTicket> ticket;
        bool done() const { return sent == sizeof len + bytes.size(); }
    };
    struct Pending {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        HRESULT transportHr = S_OK;
        std::vector<uint8_t> reply;
        vodid::com::ApartmentPtr waiter; // STA of the waiting thread, woken on completion
    };
    struct Export {
        IUnknown* identity = nullptr; // one reference held while exported
        vodid::com::ApartmentPtr apt;
        uint64_t peerRefs = 0;
        bool moduleLock = false; // a class object handed out: the server stays while the peer holds it
    };

    Connection(int fd, Role role, vodid::com::ApartmentPtr activationApt, Endpoint endpoint);
    // Exports identity (a reference the export takes over) from apt: the object id, one more peer reference.
    uint64_t export_object(IUnknown* identity, vodid::com::ApartmentPtr apt);
    void handle_share(uint32_t callId, uint64_t oid, std::shared_ptr<CallTicket> ticket);
    void handle_claim(uint32_t callId, const GrantToken& grant, std::shared_ptr<CallTicket> ticket);
    // A reader thread: waits for the socket or a frame handed over, reads and decodes in turn, and runs
    // the multithreaded apartment's calls it decoded.
    void reader_loop();
    // Starts a reader thread; readLock_ held (it is counted as idle from now on).
    void start_reader_locked();
    // Takes the reading when nobody reads (the socket leaves the readers' wait); readLock_ held.
    bool take_reading_locked();
    // Gives the reading back: the socket rejoins the readers' wait (or, with bytes read ahead, a reader
    // thread goes on with them); readLock_ held.
    void release_reading_locked();
    // Reads one frame (length, budget, payload): false when the connection is to end.
    bool read_one_frame(std::vector<uint8_t>& frame, uint64_t& charge);
    // Reads as the caller of p until p's reply is here, or hands the reading to a reader thread.
    void read_for(const std::shared_ptr<Pending>& p);
    // Hands a reply frame's bytes to its waiting caller (frame is left empty).
    void deliver_reply(std::vector<uint8_t>& frame);
    void handle_frame(std::vector<uint8_t>& frame, uint64_t& charge);
    // admitted: a place among the calls in flight taken already (else the request waits for one).
    void handle_request(WireReader& r, uint64_t& charge, std::shared_ptr<CallTicket> admitted = nullptr);
    // A place among the calls in flight if one is free now; null otherwise.
    std::shared_ptr<CallTicket> try_admit();
    // Takes the reading as the calling thread's watch (or finds it taken so already); readLock_ held.
    bool watch_locked();
    // The watching thread reads what the socket holds now and decodes the frames it may take: false
    // when the connection is to end. run receives a call into the watching apartment to run there.
    bool read_in_apartment(std::function<void()>& run);
    // A whole request frame (its bytes after the length) that runs in the calling thread's apartment.
    bool runs_here(const uint8_t* frame, uint32_t len);
    void watch_from(const vodid::com::ApartmentPtr& apt);
    void handle_release(WireReader& r);
    // Waits until another request of this peer may be in flight; null when the connection ended. The
    // ticket takes over charge (frame bytes counted against the budget).
    std::shared_ptr<CallTicket> admit_call(uint64_t& charge);
    void end_call(uint64_t charge);
    // Queues a frame for the peer: written now as far as the socket takes it, the rest by the writer.
    // False when the connection has ended (or ends now). The ticket goes when the frame is written.
    bool send(std::vector<uint8_t>&& frame, std::shared_ptr<CallTicket> ticket = nullptr);
    bool write_some(OutFrame& f);
    void drain_backlog();
    // Runs fn on the thread of an STA, else on a worker thread; a call that cannot run is answered.
    void dispatch(const vodid::com::ApartmentPtr& apt, std::function<void()> fn, uint32_t callId,
                  const std::shared_ptr<CallTicket>& ticket);
    void send_reply(uint32_t callId, HRESULT hr, const WireWriter* body, std::shared_ptr<CallTicket> ticket);
    void release_exports();
    void drop_export(const Export& e);
    void lock_module_for(IUnknown* classObject);
    bool find_export(uint64_t oid, IUnknown** identity, vodid::com::ApartmentPtr* apt);

    const int fd_;
    int epollFd_ = -1; // the socket (one-shot) and wakeFd_, waited on by the reader threads
    int wakeFd_ = -1;  // an eventfd: a frame handed over, or the end of the connection
    const Role role_;
    const Endpoint endpoint_;
    const vodid::com::ApartmentPtr activationApt_;
    std::atomic<bool> alive_{true};
    std::atomic<int> serverLocks_{0};

    std::mutex readLock_;
    bool reading_ = false; // a thread reads the socket (or decodes what it read): nobody else does
    struct HandedFrame {
        std::vector<uint8_t> bytes;
        uint64_t charge = 0;
    };
    std::unique_ptr<HandedFrame> handed_; // read by a caller, to be decoded by a reader thread
    bool handOverBuffered_ = false;       // the reading handed to a reader thread to go on with inbuf_
    int idleReaders_ = 0;                 // reader threads not running a call (and not parked)
    int parkedReaders_ = 0;               // reader threads that returned from a call beyond those needed
    int unparked_ = 0;                    // parked readers asked back (counted idle already)
    std::condition_variable parkCv_;
    std::thread::id watcher_; // the apartment thread whose wait holds the reading, if any
    std::atomic<const vodid::com::Apartment*> watchedFrom_{nullptr}; // last apartment told to watch
    // Bytes read from the socket ahead of the frame being decoded (one read takes what is there, up to
    // kUncountedFrameBytes): only the thread that reads uses them.
    std::vector<uint8_t> inbuf_;
    size_t inPos_ = 0, inEnd_ = 0;
    bool buffered() const { return inPos_ < inEnd_; }
    // Makes n bytes (at most inbuf_'s size) ready at inPos_; false when the connection is to end.
    bool fill(size_t n, int stallMs);

    std::mutex writeLock_; // frames go out whole and in order
    std::deque<OutFrame> backlog_;
    bool draining_ = false; // a writer thread owns the socket's writes until the backlog is empty

    std::mutex flowLock_;
    std::condition_variable flowCv_;
    int callsInFlight_ = 0; // the peer's requests admitted whose replies are not written yet
    int waitingOnPeer_ = 0; // our calls on this connection waiting for the peer's reply

    std::mutex callLock_;
    uint32_t nextCall_ = 1;
    std::unordered_map<uint32_t, std::shared_ptr<Pending>> pending_;

    // An object is exported once per apartment it is handed out from: calls on it run in that apartment,
    // whichever other exports of it the peer still holds.
    struct ExportKey {
        IUnknown* identity;
        const vodid::com::Apartment* apt;
        bool operator==(const ExportKey&) const = default;
    };
    struct ExportKeyHash {
        size_t operator()(const ExportKey& k) const {
            return std::hash<const void*>()(k.identity) * 31 + std::hash<const void*>()(k.apt);
        }
    };
    static ExportKey export_key(const Export& e) { return {e.identity, e.apt.get()}; }

    std::mutex exportLock_;
    uint64_t nextOid_ = 1;
    std::unordered_map<uint64_t, Export> exports_;
    std::unordered_map<ExportKey, uint64_t, ExportKeyHash> exportIds_;

    std::mutex proxyLock_;
    std::unordered_map<uint64_t, RemoteObject*> proxies_;
};

// Runs fn on a worker thread of the multithreaded apartment.
void run_on_worker(std::function<void()> fn);
// Worker threads of the process, idle ones included (for tests and diagnostics).
size_t worker_thread_count();

// A request decoded on the reader thread (in order, so that object references resolve as they were
// sent), run later in the target's apartment.
class PreparedCall {
public:
    virtual ~PreparedCall() = default;
    // Calls target (a reference to the interface of the request) and writes the reply body.
    virtual HRESULT run(IUnknown* target, WireWriter& out) = 0;
};
// Throws WireError for a malformed body.
std::unique_ptr<PreparedCall> prepare_call(Connection& c, Op op, REFIID iid, WireReader& r);

// The proxy of the peer's object oid (a new reference to its IUnknown), adding one remote reference.
IUnknown* proxy_for(Connection& c, uint64_t oid, REFIID announcedIid,
                    std::unordered_map<uint64_t, RemoteObject*>& table);
// True when identity is a proxy of connection c; *oid is then the peer's id of the object.
bool proxy_oid_of(Connection& c, IUnknown* identity, uint64_t* oid);
// True when identity is a proxy of any connection: *conn and *oid are then its connection and the id.
bool proxy_origin(IUnknown* identity, std::shared_ptr<Connection>* conn, uint64_t* oid);
// The connection to a class's socket of a server (made when there is none alive): local_server.cpp.
HRESULT connect_to_endpoint(const Endpoint& ep, std::shared_ptr<Connection>& out);
// The interface a request's target is asked for: fixed by the operation, or the request's iid.
IID target_iid(Op op, REFIID iid);
// True while this thread resolves a class object for a peer (activation stays in the process then).
bool serving_activation();
// A face of the proxy for iid (a new reference) or null when the interface cannot be given.
void* proxy_face(IUnknown* proxyIdentity, REFIID iid);

} // namespace vodid::rpc
