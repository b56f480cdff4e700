#include "platform/rpc/connection.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <deque>

#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/module.h"
#include "platform/rpc/transport.h"

namespace vodid::rpc {

// ---- worker threads of the multithreaded apartment ------------------------------------------------------

namespace {

class WorkerPool {
public:
    void post(std::function<void()> fn) {
        bool spawn = false;
        {
            std::lock_guard g(m_);
            q_.push_back(std::move(fn));
            // Every queued call gets a thread of its own: calls that wait on each other must not queue
            // behind each other.
            if (q_.size() > static_cast<size_t>(idle_) && threads_ < kMaxThreads) {
                ++threads_;
                spawn = true;
            }
        }
        if (spawn)
            std::thread([this] { run(); }).detach();
        else
            cv_.notify_one();
    }
    size_t threads() {
        std::lock_guard g(m_);
        return static_cast<size_t>(threads_);
    }

private:
    // Calls that wait on each other each hold a thread; the bound only stops a runaway (a peer holds at
    // most kMaxCallsPerConnection of them).
    static constexpr int kMaxThreads = 256;
    // A thread idle this long ends; a burst of calls costs a thread start per call beyond the idle ones.
    static constexpr auto kIdle = std::chrono::seconds(5);

    void run() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::unique_lock g(m_);
        for (;;) {
            ++idle_;
            const bool work = cv_.wait_for(g, kIdle, [&] { return !q_.empty(); });
            --idle_;
            if (!work) break;
            std::function<void()> fn = std::move(q_.front());
            q_.pop_front();
            g.unlock();
            fn();
            fn = nullptr;
            g.lock();
        }
        --threads_;
        g.unlock();
        CoUninitialize();
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
    int idle_ = 0;
    int threads_ = 0;
};

WorkerPool& pool() {
    static auto* p = new WorkerPool(); // lives for the process, as its threads do
    return *p;
}

// Incoming frame bytes held by all connections (frames above kUncountedFrameBytes only).
std::atomic<uint64_t> g_incomingBytes{0};

bool charge_incoming(uint64_t n) {
    uint64_t held = g_incomingBytes.load();
    do {
        if (held + n > kIncomingFrameBudget) return false;
    } while (!g_incomingBytes.compare_exchange_weak(held, held + n));
    return true;
}

void uncharge_incoming(uint64_t& n) {
    if (n) g_incomingBytes -= n;
    n = 0;
}

// Sends RPC_E_DISCONNECTED for a call that was queued for an apartment but never ran (the apartment
// was left); the reply is sent at most once.
class ReplyGuard {
public:
    explicit ReplyGuard(std::function<void(HRESULT)> fail) : fail_(std::move(fail)) {}
    ~ReplyGuard() {
        if (!done_ && fail_) fail_(RPC_E_DISCONNECTED);
    }
    void done() { done_ = true; }

private:
    std::function<void(HRESULT)> fail_;
    bool done_ = false;
};

// Set while this thread resolves a class object for a peer: activation then stays in this process.
thread_local bool t_servingActivation = false;
// Set while a thread decodes what it read from a connection: it must never wait for a reply there (it
// is the one to read it).
thread_local bool t_readerThread = false;
// Where a reader thread collects a call into the multithreaded apartment it decoded, to run it itself
// once it has given up the reading (null elsewhere: such calls go to a worker thread).
thread_local std::function<void()>* t_runHere = nullptr;
// Where a single-threaded apartment's thread that reads in its wait collects a call into its own
// apartment it decoded, to run once it has given up the reading (null elsewhere).
thread_local std::function<void()>* t_staRunHere = nullptr;

// Reader threads a connection keeps waiting for the socket; one more that returns from a call parks
// (without waiting for the socket) until a reader is needed again, and ends when none was for this
// long: calls that overlap neither start a thread each time nor keep extra threads waking in turn.
constexpr int kMaxIdleReaders = 2;
constexpr auto kParkedReaderLifetime = std::chrono::seconds(5);
// Calls reader threads of all connections run themselves at once; beyond it they go to worker threads,
// whose number is bounded, so that many peers' calls do not start threads without bound.
constexpr int kMaxCallsOnReaders = 64;
std::atomic<int> g_callsOnReaders{0};

void wake_fd(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

void write_error_info(WireWriter& w, HRESULT hr) {
    IErrorInfo* info = nullptr;
    if (FAILED(hr) && GetErrorInfo(0, &info) == S_OK && info) {
        w.put_u8(1);
        GUID g{};
        info->GetGUID(&g);
        w.put_guid(g);
        BSTR s = nullptr;
        info->GetSource(&s);
        w.put_bstr(s);
        SysFreeString(s);
        s = nullptr;
        info->GetDescription(&s);
        w.put_bstr(s);
        SysFreeString(s);
        s = nullptr;
        info->GetHelpFile(&s);
        w.put_bstr(s);
        SysFreeString(s);
        DWORD ctx = 0;
        info->GetHelpContext(&ctx);
        w.put_u32(ctx);
        info->Release();
    } else {
        w.put_u8(0);
    }
}

// The last reference to an object goes in its apartment (in place when that has been left).
void release_in_apartment(IUnknown* identity, const vodid::com::ApartmentPtr& apt, bool unlockModule) {
    auto release = [identity, unlockModule] {
        identity->Release();
        if (unlockModule) vodid::com::module_unlock();
    };
    if (vodid::com::apartment_kind(apt) != vodid::com::ApartmentKind::SingleThreaded ||
        !vodid::com::post_to_apartment_or_on_leave(apt, release))
        release();
}

// Grants of this process's objects for references passed on, each holding one reference until it is
// claimed or expires (a sweeper thread runs while there are any).
struct Grant {
    IUnknown* identity = nullptr;
    vodid::com::ApartmentPtr apt;
    std::chrono::steady_clock::time_point expires;
};
struct GrantTable {
    std::mutex m;
    std::condition_variable cv;
    std::map<GrantToken, Grant> grants;
    bool sweeping = false;
};
GrantTable& grant_table() {
    static auto* t = new GrantTable(); // lives for the process, as its sweeper does
    return *t;
}

void sweep_grants() {
    GrantTable& t = grant_table();
    std::unique_lock g(t.m);
    while (!t.grants.empty()) {
        auto next = std::chrono::steady_clock::time_point::max();
        for (auto& [k, v] : t.grants)
            next = std::min(next, v.expires);
        t.cv.wait_until(g, next);
        const auto now = std::chrono::steady_clock::now();
        std::vector<Grant> gone;
        for (auto it = t.grants.begin(); it != t.grants.end();) {
            if (it->second.expires <= now) {
                gone.push_back(std::move(it->second));
                it = t.grants.erase(it);
            } else {
                ++it;
            }
        }
        g.unlock();
        for (Grant& e : gone)
            release_in_apartment(e.identity, e.apt, false);
        g.lock();
    }
    t.sweeping = false;
}

bool add_grant(IUnknown* identity, vodid::com::ApartmentPtr apt, GrantToken& token) {
    if (getrandom(token.data(), token.size(), 0) != static_cast<ssize_t>(token.size())) return false;
    GrantTable& t = grant_table();
    bool start = false;
    {
        std::lock_guard g(t.m);
        Grant e;
        e.identity = identity;
        e.apt = std::move(apt);
        e.expires = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGrantLifetimeMs);
        t.grants[token] = std::move(e);
        if (!t.sweeping) t.sweeping = start = true;
    }
    if (start) std::thread(sweep_grants).detach();
    return true;
}

bool take_grant(const GrantToken& token, Grant& out) {
    GrantTable& t = grant_table();
    std::lock_guard g(t.m);
    auto it = t.grants.find(token);
    if (it == t.grants.end()) return false;
    out = std::move(it->second);
    t.grants.erase(it);
    return true;
}

} // namespace

bool serving_activation() {
    return t_servingActivation;
}

void run_on_worker(std::function<void()> fn) {
    pool().post(std::move(fn));
}

size_t worker_thread_count() {
    return pool().threads();
}

// One admitted request of the peer: its place among the connection's calls in flight and the frame bytes
// it holds, both given back when its reply has been written or dropped.
struct Connection::CallTicket {
    CallTicket(std::shared_ptr<Connection> conn, uint64_t bytes) : c(std::move(conn)), charge(bytes) {}
    ~CallTicket() { c->end_call(charge); }
    CallTicket(const CallTicket&) = delete;
    CallTicket& operator=(const CallTicket&) = delete;

    const std::shared_ptr<Connection> c;
    uint64_t charge;
};

// ---- connection -------------------------------------------------------------------------------------------

Connection::Connection(int fd, Role role, vodid::com::ApartmentPtr activationApt, Endpoint endpoint)
    : fd_(fd), role_(role), endpoint_(std::move(endpoint)), activationApt_(std::move(activationApt)) {}

Connection::~Connection() {
    if (handed_) uncharge_incoming(handed_->charge);
    if (epollFd_ >= 0) close(epollFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    if (fd_ >= 0) close(fd_);
}

std::shared_ptr<Connection> Connection::disconnected() {
    std::shared_ptr<Connection> c(new Connection(-1, Role::Client, nullptr, {}));
    c->alive_ = false;
    return c;
}

std::shared_ptr<Connection::CallTicket> Connection::admit_call(uint64_t& charge) {
    {
        std::unique_lock g(flowLock_);
        flowCv_.wait(g, [&] {
            return !alive_.load() || (callsInFlight_ - waitingOnPeer_ < kMaxActiveCallsPerConnection &&
                                      callsInFlight_ < kMaxCallsPerConnection);
        });
        if (!alive_.load()) return nullptr;
        ++callsInFlight_;
    }
    auto t = std::make_shared<CallTicket>(shared_from_this(), charge);
    charge = 0;
    return t;
}

std::shared_ptr<Connection::CallTicket> Connection::try_admit() {
    {
        std::lock_guard g(flowLock_);
        if (!alive_.load() || callsInFlight_ - waitingOnPeer_ >= kMaxActiveCallsPerConnection ||
            callsInFlight_ >= kMaxCallsPerConnection)
            return nullptr;
        ++callsInFlight_;
    }
    return std::make_shared<CallTicket>(shared_from_this(), 0);
}

void Connection::end_call(uint64_t charge) {
    uncharge_incoming(charge);
    {
        std::lock_guard g(flowLock_);
        --callsInFlight_;
    }
    flowCv_.notify_all();
}

std::shared_ptr<Connection> Connection::start(int fd, Role role, vodid::com::ApartmentPtr activationApt,
                                              Endpoint endpoint) {
    std::shared_ptr<Connection> c(new Connection(fd, role, std::move(activationApt), std::move(endpoint)));
    c->epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    c->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event sock{};
    sock.events = EPOLLIN | EPOLLONESHOT;
    sock.data.fd = fd;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = c->wakeFd_;
    if (c->epollFd_ < 0 || c->wakeFd_ < 0 || epoll_ctl(c->epollFd_, EPOLL_CTL_ADD, fd, &sock) != 0 ||
        epoll_ctl(c->epollFd_, EPOLL_CTL_ADD, c->wakeFd_, &wake) != 0) {
        c->alive_ = false; // without its wait the connection cannot be read: it has ended
        return c;
    }
    {
        std::lock_guard g(c->readLock_);
        c->start_reader_locked();
    }
    c->watch_from(c->activationApt_);
    return c;
}

void Connection::watch_from(const vodid::com::ApartmentPtr& apt) {
    if (vodid::com::apartment_kind(apt) != vodid::com::ApartmentKind::SingleThreaded) return;
    if (watchedFrom_.exchange(apt.get()) == apt.get()) return;
    vodid::com::watch_in_apartment(apt, shared_from_this());
}

bool Connection::watch_locked() {
    if (reading_) return watcher_ == std::this_thread::get_id();
    if (!take_reading_locked()) return false;
    watcher_ = std::this_thread::get_id();
    return true;
}

int Connection::begin_watch() {
    if (epollFd_ < 0) return -1;
    std::lock_guard g(readLock_);
    return watch_locked() ? fd_ : -1;
}

std::function<void()> Connection::end_watch(bool readable) {
    {
        std::lock_guard g(readLock_);
        if (!reading_ || watcher_ != std::this_thread::get_id()) return {};
    }
    std::function<void()> run;
    if (readable && !read_in_apartment(run)) {
        run = nullptr;
        kill();
    }
    std::lock_guard g(readLock_);
    watcher_ = {};
    release_reading_locked(); // bytes read ahead go to a reader thread
    return run;
}

bool Connection::runs_here(const uint8_t* frame, uint32_t len) {
    WireReader r(frame, len);
    if (len < 1 + 4 + 1 + 8 + sizeof(GUID) || r.get_u8() != kRequest) return false;
    r.get_u32();
    const uint8_t op = r.get_u8();
    const uint64_t oid = r.get_u64();
    if (op == kOpGetClassObject)
        return role_ == Role::Server && vodid::com::is_current_apartment(activationApt_);
    if (op == 0 || op > kOpLast || op == kOpShare || op == kOpClaim) return false;
    std::lock_guard g(exportLock_);
    auto it = exports_.find(oid);
    return it != exports_.end() && vodid::com::is_current_apartment(it->second.apt);
}

bool Connection::read_in_apartment(std::function<void()>& run) {
    if (inbuf_.empty()) inbuf_.resize(kUncountedFrameBytes);
    if (inPos_ > 0) {
        std::memmove(inbuf_.data(), inbuf_.data() + inPos_, inEnd_ - inPos_);
        inEnd_ -= inPos_;
        inPos_ = 0;
    }
    if (inEnd_ < inbuf_.size()) {
        ssize_t got;
        do {
            got = recv(fd_, inbuf_.data() + inEnd_, inbuf_.size() - inEnd_, MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got == 0) return false; // the peer closed
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (got > 0) inEnd_ += static_cast<size_t>(got);
    }
    std::vector<uint8_t> frame;
    while (!run) {
        uint32_t len = 0;
        if (inEnd_ - inPos_ < sizeof len) return true;
        std::memcpy(&len, inbuf_.data() + inPos_, sizeof len);
        if (len > kMaxMessageBytes) return false;
        // A frame not here whole (or too large for the buffer) is read on by a reader thread.
        if (sizeof len + len > inEnd_ - inPos_) return true;
        const uint8_t* at = inbuf_.data() + inPos_ + sizeof len;
        const bool reply = len > 0 && at[0] == kReply;
        std::shared_ptr<CallTicket> ticket;
        if (!reply) {
            if (!runs_here(at, len)) return true; // releases and others' calls: a reader thread's
            ticket = try_admit();
            if (!ticket) return true; // the peer has its share of calls in flight: it waits, unread
        }
        frame.assign(at, at + len);
        inPos_ += sizeof len + len;
        uint64_t charge = 0; // frames that fit the buffer are not counted
        t_readerThread = true;
        t_staRunHere = &run;
        bool ok = true;
        try {
            if (reply) {
                deliver_reply(frame);
            } else {
                WireReader r(frame.data(), frame.size());
                r.get_u8();
                handle_request(r, charge, std::move(ticket));
            }
        } catch (const WireError&) {
            ok = false; // malformed: this connection ends
        }
        t_staRunHere = nullptr;
        t_readerThread = false;
        if (!ok) return false;
    }
    return true;
}

void Connection::start_reader_locked() {
    ++idleReaders_;
    if (parkedReaders_ > 0) {
        --parkedReaders_;
        ++unparked_;
        parkCv_.notify_one();
        return;
    }
    std::thread([self = shared_from_this()] { self->reader_loop(); }).detach();
}

bool Connection::take_reading_locked() {
    if (reading_ || !alive_.load()) return false;
    reading_ = true;
    epoll_event ev{};
    ev.data.fd = fd_;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd_, &ev); // no events: no reader thread wakes for our reply
    return true;
}

void Connection::release_reading_locked() {
    if (alive_.load() && buffered()) {
        // The socket may hold nothing more: a reader thread is told instead, and reading_ stays set.
        handOverBuffered_ = true;
        if (idleReaders_ == 0) start_reader_locked();
        wake_fd(wakeFd_);
        return;
    }
    reading_ = false;
    if (!alive_.load()) return;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.fd = fd_;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd_, &ev); // a frame waiting already wakes a reader thread now
}

bool Connection::fill(size_t n, int stallMs) {
    if (inEnd_ - inPos_ >= n) return true;
    if (inbuf_.empty()) inbuf_.resize(kUncountedFrameBytes);
    if (inPos_ > 0) {
        std::memmove(inbuf_.data(), inbuf_.data() + inPos_, inEnd_ - inPos_);
        inEnd_ -= inPos_;
        inPos_ = 0;
    }
    while (inEnd_ < n) {
        size_t got = 0;
        if (!recv_some(fd_, inbuf_.data() + inEnd_, inbuf_.size() - inEnd_, got, stallMs)) return false;
        inEnd_ += got;
    }
    return true;
}

bool Connection::read_one_frame(std::vector<uint8_t>& frame, uint64_t& charge) {
    charge = 0;
    uint32_t len = 0;
    if (!fill(sizeof len, -1)) return false; // between frames the peer may be quiet as long as it likes
    std::memcpy(&len, inbuf_.data() + inPos_, sizeof len);
    if (len > kMaxMessageBytes) return false;
    // Beyond the budget a frame is refused: this connection ends, the process goes on.
    charge = len > kUncountedFrameBytes ? len : 0;
    if (charge && !charge_incoming(charge)) {
        charge = 0;
        return false;
    }
    if (sizeof len + len <= inbuf_.size()) {
        // The bytes of a frame must keep coming: a pause longer than kFrameStallMs ends the connection.
        if (!fill(sizeof len + len, kFrameStallMs)) return false;
        const uint8_t* at = inbuf_.data() + inPos_ + sizeof len;
        frame.assign(at, at + len);
        inPos_ += sizeof len + len;
        return true;
    }
    // A large frame: what was read ahead, then the rest straight into the frame as it arrives.
    inPos_ += sizeof len;
    const size_t ahead = std::min<size_t>(len, inEnd_ - inPos_);
    frame.reserve(len); // address space; pages are touched only as the bytes arrive
    frame.assign(inbuf_.data() + inPos_, inbuf_.data() + inPos_ + ahead);
    inPos_ += ahead;
    constexpr size_t kChunk = 256 * 1024;
    while (frame.size() < len) {
        size_t at = frame.size();
        const size_t end = at + std::min<size_t>(len - at, kChunk);
        frame.resize(end);
        while (at < end) {
            size_t got = 0;
            if (!recv_some(fd_, frame.data() + at, end - at, got, kFrameStallMs)) return false;
            at += got;
        }
    }
    return true;
}

void Connection::reader_loop() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED); // the calls it runs itself are the apartment's
    std::vector<uint8_t> frame;
    for (;;) {
        epoll_event ev[2];
        const int n = epoll_wait(epollFd_, ev, 2, -1);
        if (n < 0 && errno != EINTR) kill();
        if (!alive_.load()) break;
        bool socketReady = false;
        for (int i = 0; i < n; ++i) {
            if (ev[i].data.fd == fd_) {
                socketReady = true;
            } else {
                // A frame handed over (set before the wake-up, so it is seen below) or a stale wake-up.
                uint64_t count;
                [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
            }
        }
        uint64_t charge = 0;
        bool mine = false, handedOver = false;
        {
            std::lock_guard g(readLock_);
            if (handed_) {
                // The reading comes with the frame: reading_ stays set.
                frame.swap(handed_->bytes);
                charge = handed_->charge;
                handed_.reset();
                mine = handedOver = true;
            } else if (handOverBuffered_) {
                handOverBuffered_ = false; // the reading comes with the bytes read ahead
                mine = true;
            } else if (socketReady && !reading_) {
                reading_ = mine = true; // the one-shot wait took the socket out already
            }
            // Else a caller reads now: it gives the socket back to the wait when it is done.
        }
        if (!mine) continue;
        std::function<void()> runHere;
        bool ok = true;
        for (bool first = true; ok; first = false) {
            ok = (first && handedOver) || read_one_frame(frame, charge);
            if (ok) {
                t_readerThread = true;
                t_runHere = &runHere;
                try {
                    handle_frame(frame, charge); // a request takes the charge with it
                } catch (const WireError&) {
                    ok = false; // malformed: this connection ends, the process goes on
                }
                t_runHere = nullptr;
                t_readerThread = false;
            }
            uncharge_incoming(charge);
            if (frame.capacity() > kUncountedFrameBytes) std::vector<uint8_t>().swap(frame);
            // Frames read ahead are decoded in turn, until a call is to run here.
            if (runHere || !buffered()) break;
        }
        if (!ok) {
            kill();
            break;
        }
        {
            std::lock_guard g(readLock_);
            release_reading_locked();
            // While this thread runs the call another one waits for the socket.
            if (runHere && --idleReaders_ == 0) start_reader_locked();
        }
        if (!runHere) continue;
        runHere();
        runHere = nullptr;
        std::unique_lock g(readLock_);
        if (idleReaders_ < kMaxIdleReaders) {
            ++idleReaders_;
            continue;
        }
        // Enough wait for the socket: this one parks until start_reader_locked needs it (counted idle
        // again by then), and ends when it was not needed for a while or the connection ended.
        ++parkedReaders_;
        parkCv_.wait_for(g, kParkedReaderLifetime, [&] { return unparked_ > 0 || !alive_.load(); });
        if (unparked_ > 0) {
            --unparked_;
            continue;
        }
        --parkedReaders_;
        g.unlock();
        CoUninitialize();
        return;
    }
    {
        std::lock_guard g(readLock_);
        --idleReaders_;
    }
    wake_fd(wakeFd_); // the next reader thread sees the end too
    CoUninitialize();
}

void Connection::deliver_reply(std::vector<uint8_t>& frame) {
    WireReader r(frame.data(), frame.size());
    r.get_u8();
    const uint32_t callId = r.get_u32();
    std::shared_ptr<Pending> p;
    {
        std::lock_guard g(callLock_);
        auto it = pending_.find(callId);
        if (it == pending_.end()) throw WireError("reply to no call");
        p = it->second;
        pending_.erase(it);
    }
    {
        std::lock_guard g(p->m);
        frame.erase(frame.begin(), frame.begin() + 5); // after type and call id
        p->reply.swap(frame);
        frame.clear();
        p->done = true;
    }
    p->cv.notify_all();
    if (p->waiter) vodid::com::wake_apartment(p->waiter);
}

void Connection::read_for(const std::shared_ptr<Pending>& p) {
    std::vector<uint8_t> frame;
    for (;;) {
        {
            std::lock_guard g(p->m);
            if (p->done) break;
        }
        uint64_t charge = 0;
        bool ok = read_one_frame(frame, charge);
        if (ok && !frame.empty() && frame[0] == kReply) {
            try {
                deliver_reply(frame);
            } catch (const WireError&) {
                ok = false;
            }
            uncharge_incoming(charge);
        } else if (ok) {
            // A request or a release: decoded by a reader thread, which takes the reading with it.
            {
                std::lock_guard g(readLock_);
                if (alive_.load()) {
                    handed_ = std::make_unique<HandedFrame>();
                    handed_->bytes.swap(frame);
                    handed_->charge = charge;
                    charge = 0;
                    if (idleReaders_ == 0) start_reader_locked();
                }
            }
            uncharge_incoming(charge); // the connection ended meanwhile
            wake_fd(wakeFd_);
            return;
        }
        if (!ok) {
            uncharge_incoming(charge);
            kill(); // waiting callers, this one too, are told
            break;
        }
    }
    std::lock_guard g(readLock_);
    release_reading_locked();
}

void Connection::handle_frame(std::vector<uint8_t>& frame, uint64_t& charge) {
    WireReader r(frame.data(), frame.size());
    const uint8_t type = r.get_u8();
    switch (type) {
    case kRequest:
        handle_request(r, charge);
        return;
    case kReply:
        deliver_reply(frame);
        return;
    case kRelease:
        handle_release(r);
        return;
    default:
        throw WireError("unknown frame type");
    }
}

bool Connection::find_export(uint64_t oid, IUnknown** identity, vodid::com::ApartmentPtr* apt) {
    std::lock_guard g(exportLock_);
    auto it = exports_.find(oid);
    if (it == exports_.end()) return false;
    it->second.identity->AddRef();
    *identity = it->second.identity;
    if (apt) *apt = it->second.apt;
    return true;
}

void Connection::handle_request(WireReader& r, uint64_t& charge, std::shared_ptr<CallTicket> admitted) {
    // Waits, unread, while the peer has its share of calls in flight; the reply gives the place back.
    std::shared_ptr<CallTicket> ticket = admitted ? std::move(admitted) : admit_call(charge);
    if (!ticket) return; // the connection ended meanwhile
    const uint32_t callId = r.get_u32();
    const uint8_t op = r.get_u8();
    const uint64_t oid = r.get_u64();
    const GUID iid = r.get_guid();
    if (op == 0 || op > kOpLast) throw WireError("unknown operation");
    auto self = shared_from_this();

    if (op == kOpShare) {
        r.expect_end();
        handle_share(callId, oid, std::move(ticket));
        return;
    }
    if (op == kOpClaim) {
        if (oid != 0) throw WireError("claim of an object id");
        GrantToken grant;
        std::memcpy(grant.data(), r.take(grant.size()), grant.size());
        r.expect_end();
        handle_claim(callId, grant, std::move(ticket));
        return;
    }

    if (op == kOpGetClassObject) {
        if (role_ != Role::Server || oid != 0) throw WireError("class object request to a client");
        const GUID clsid = r.get_guid();
        r.expect_end();
        dispatch(
            activationApt_,
            [self, callId, clsid, iid, ticket] {
                IUnknown* obj = nullptr;
                t_servingActivation = true;
                HRESULT hr = CoGetClassObject(clsid, CLSCTX_LOCAL_SERVER, nullptr, iid,
                                              reinterpret_cast<void**>(&obj));
                t_servingActivation = false;
                WireWriter body;
                if (SUCCEEDED(hr)) {
                    try {
                        self->write_object(body, obj, iid);
                        self->lock_module_for(obj);
                    } catch (const WireError&) {
                        hr = E_UNEXPECTED;
                    }
                }
                if (obj) obj->Release();
                self->send_reply(callId, hr, SUCCEEDED(hr) ? &body : nullptr, ticket);
            },
            callId, ticket);
        return;
    }

    IUnknown* identity = nullptr;
    vodid::com::ApartmentPtr apt;
    if (!find_export(oid, &identity, &apt)) {
        // Not an object of ours (or no longer): the body is not read.
        send_reply(callId, CO_E_OBJNOTCONNECTED, nullptr, ticket);
        return;
    }
    // Released with the call, also when it never runs (its apartment was left).
    std::shared_ptr<IUnknown> object(identity, [](IUnknown* p) { p->Release(); });
    std::shared_ptr<PreparedCall> call = prepare_call(*this, static_cast<Op>(op), iid, r);
    r.expect_end();
    dispatch(
        apt,
        [self, callId, object, iid, call, op, ticket] {
            WireWriter body;
            IUnknown* target = nullptr;
            HRESULT hr = object->QueryInterface(target_iid(static_cast<Op>(op), iid),
                                                reinterpret_cast<void**>(&target));
            const bool ran = SUCCEEDED(hr);
            if (ran && op != kOpQueryInterface) {
                SetErrorInfo(0, nullptr);
                hr = call->run(target, body);
            }
            if (target) target->Release();
            self->send_reply(callId, hr, ran ? &body : nullptr, ticket);
        },
        callId, ticket);
}

void Connection::dispatch(const vodid::com::ApartmentPtr& apt, std::function<void()> fn, uint32_t callId,
                          const std::shared_ptr<CallTicket>& ticket) {
    auto self = shared_from_this();
    if (t_staRunHere && !*t_staRunHere && vodid::com::is_current_apartment(apt)) {
        // Decoded by the apartment's own thread in its wait: it runs the call once it gave up the reading.
        *t_staRunHere = std::move(fn);
        return;
    }
    if (vodid::com::apartment_kind(apt) == vodid::com::ApartmentKind::SingleThreaded) {
        auto guard = std::make_shared<ReplyGuard>(
            [self, callId, ticket](HRESULT hr) { self->send_reply(callId, hr, nullptr, ticket); });
        bool posted = vodid::com::post_to_apartment(apt, [fn = std::move(fn), guard] {
            guard->done();
            fn();
        });
        if (!posted) {
            guard->done();
            send_reply(callId, RPC_E_DISCONNECTED, nullptr, ticket);
        }
        return;
    }
    if (t_runHere && !*t_runHere && ++g_callsOnReaders <= kMaxCallsOnReaders) {
        // The reader thread runs it once it has given up the reading.
        *t_runHere = [fn = std::move(fn)] {
            fn();
            --g_callsOnReaders;
        };
        return;
    }
    if (t_runHere && !*t_runHere) --g_callsOnReaders;
    run_on_worker(std::move(fn));
}

void Connection::send_reply(uint32_t callId, HRESULT hr, const WireWriter* body,
                            std::shared_ptr<CallTicket> ticket) {
    WireWriter w;
    w.put_u8(kReply);
    w.put_u32(callId);
    w.put_i32(hr);
    if (body && body->buf.size() + 64 > kMaxMessageBytes) {
        body = nullptr; // a result too large to send: the caller gets the failure instead
        hr = E_OUTOFMEMORY;
    }
    w.put_u8(body ? 1 : 0); // 0: the call did not run (hr says why)
    if (body) w.put_bytes(body->buf.data(), body->buf.size());
    write_error_info(w, hr);
    send(std::move(w.buf), std::move(ticket));
}

void Connection::handle_release(WireReader& r) {
    const uint64_t oid = r.get_u64();
    const uint32_t count = r.get_u32();
    r.expect_end();
    Export gone;
    {
        std::lock_guard g(exportLock_);
        auto it = exports_.find(oid);
        if (it == exports_.end() || count == 0 || count > it->second.peerRefs)
            throw WireError("release of references not held");
        it->second.peerRefs -= count;
        if (it->second.peerRefs != 0) return;
        gone = it->second;
        exportIds_.erase(export_key(gone));
        exports_.erase(it);
    }
    drop_export(gone);
}

void Connection::lock_module_for(IUnknown* classObject) {
    IUnknown* id = nullptr;
    if (FAILED(classObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id))) || !id) return;
    bool lock = false;
    {
        std::lock_guard g(exportLock_);
        // Exported just now by this thread (write_object), so in its apartment.
        auto it = exportIds_.find({id, vodid::com::current_apartment().get()});
        if (it != exportIds_.end() && !exports_[it->second].moduleLock) {
            exports_[it->second].moduleLock = true;
            lock = true;
        }
    }
    id->Release();
    if (lock) vodid::com::module_lock();
}

void Connection::drop_export(const Export& e) {
    release_in_apartment(e.identity, e.apt, e.moduleLock);
}

void Connection::handle_share(uint32_t callId, uint64_t oid, std::shared_ptr<CallTicket> ticket) {
    IUnknown* identity = nullptr;
    vodid::com::ApartmentPtr apt;
    if (!find_export(oid, &identity, &apt)) {
        send_reply(callId, CO_E_OBJNOTCONNECTED, nullptr, std::move(ticket));
        return;
    }
    GrantToken token;
    if (!add_grant(identity, apt, token)) {
        release_in_apartment(identity, apt, false);
        send_reply(callId, E_OUTOFMEMORY, nullptr, std::move(ticket));
        return;
    }
    WireWriter body;
    body.put_bytes(token.data(), token.size());
    send_reply(callId, S_OK, &body, std::move(ticket));
}

void Connection::handle_claim(uint32_t callId, const GrantToken& grant, std::shared_ptr<CallTicket> ticket) {
    Grant g;
    if (!take_grant(grant, g)) {
        send_reply(callId, CO_E_OBJNOTCONNECTED, nullptr, std::move(ticket));
        return;
    }
    if (!alive_.load()) {
        release_in_apartment(g.identity, g.apt, false);
        return;
    }
    WireWriter body;
    body.put_u64(export_object(g.identity, std::move(g.apt)));
    send_reply(callId, S_OK, &body, std::move(ticket));
}

uint64_t Connection::export_object(IUnknown* identity, vodid::com::ApartmentPtr apt) {
    uint64_t oid;
    bool extra = false;
    {
        std::lock_guard g(exportLock_);
        auto it = exportIds_.find({identity, apt.get()});
        if (!alive_.load()) {
            // Ended (release_exports has run or waits for this lock): nothing is kept for the peer.
            oid = 0;
            extra = true;
        } else if (it != exportIds_.end()) {
            oid = it->second;
            exports_[oid].peerRefs += 1;
            extra = true; // the export holds its own reference already
        } else {
            oid = nextOid_++;
            Export e;
            e.identity = identity;
            e.apt = apt;
            e.peerRefs = 1;
            exportIds_.emplace(export_key(e), oid);
            exports_.emplace(oid, std::move(e));
        }
    }
    if (extra) identity->Release();
    if (oid) watch_from(apt); // calls on it may be read by its apartment's thread

    return oid;
}

HRESULT Connection::share(uint64_t oid, REFIID iid, GrantToken& grant) {
    WireWriter w = begin_request(kOpShare, oid, iid);
    std::vector<uint8_t> reply;
    HRESULT hr = S_OK;
    HRESULT thr = transact(w, reply, hr);
    if (FAILED(thr)) return thr;
    try {
        WireReader r(reply.data(), reply.size());
        if (SUCCEEDED(hr)) std::memcpy(grant.data(), r.take(grant.size()), grant.size());
        read_error_info(r);
        r.expect_end();
    } catch (const WireError&) {
        kill();
        return RPC_E_INVALID_DATA;
    }
    return hr;
}

HRESULT Connection::claim(const GrantToken& grant, REFIID iid, uint64_t* oid) {
    WireWriter w = begin_request(kOpClaim, 0, iid);
    w.put_bytes(grant.data(), grant.size());
    std::vector<uint8_t> reply;
    HRESULT hr = S_OK;
    HRESULT thr = transact(w, reply, hr);
    if (FAILED(thr)) return thr;
    try {
        WireReader r(reply.data(), reply.size());
        if (SUCCEEDED(hr)) *oid = r.get_u64();
        read_error_info(r);
        r.expect_end();
    } catch (const WireError&) {
        kill();
        return RPC_E_INVALID_DATA;
    }
    return hr;
}

bool Connection::note_server_lock(bool lock) {
    if (lock) {
        ++serverLocks_;
        return true;
    }
    int n = serverLocks_.load();
    while (n > 0)
        if (serverLocks_.compare_exchange_weak(n, n - 1)) return true;
    return false;
}

void Connection::release_exports() {
    // LockServer calls of a peer that is gone are undone.
    for (int n = serverLocks_.exchange(0); n > 0; --n)
        vodid::com::module_unlock();
    std::unordered_map<uint64_t, Export> gone;
    {
        std::lock_guard g(exportLock_);
        gone.swap(exports_);
        exportIds_.clear();
    }
    for (auto& [oid, e] : gone)
        drop_export(e);
}

void Connection::kill() {
    if (!alive_.exchange(false)) return;
    shutdown(fd_, SHUT_RDWR);           // also ends a writer waiting for the socket and a caller reading it
    if (wakeFd_ >= 0) wake_fd(wakeFd_); // and the reader threads' wait
    {
        std::lock_guard g(flowLock_); // the reader may wait to admit a request
    }
    flowCv_.notify_all();
    {
        std::lock_guard g(readLock_); // and parked readers end
    }
    parkCv_.notify_all();
    std::unordered_map<uint32_t, std::shared_ptr<Pending>> waiting;
    {
        std::lock_guard g(callLock_);
        waiting.swap(pending_);
    }
    for (auto& [id, p] : waiting) {
        {
            std::lock_guard g(p->m);
            p->transportHr = RPC_E_DISCONNECTED;
            p->done = true;
        }
        p->cv.notify_all();
        if (p->waiter) vodid::com::wake_apartment(p->waiter);
    }
    release_exports();
}

bool Connection::write_some(OutFrame& f) {
    iovec iov[2];
    int n = 0;
    const size_t body = f.sent > sizeof f.len ? f.sent - sizeof f.len : 0;
    if (f.sent < sizeof f.len)
        iov[n++] = {reinterpret_cast<uint8_t*>(&f.len) + f.sent, sizeof f.len - f.sent};
    iov[n++] = {f.bytes.data() + body, f.bytes.size() - body};
    size_t written = 0;
    if (!send_some(fd_, iov, n, written)) return false;
    f.sent += written;
    return true;
}

bool Connection::send(std::vector<uint8_t>&& frame, std::shared_ptr<CallTicket> ticket) {
    if (frame.size() > kMaxMessageBytes) return false; // the peer would refuse it; callers report it
    OutFrame f;
    f.len = static_cast<uint32_t>(frame.size());
    f.bytes = std::move(frame);
    f.ticket = std::move(ticket);
    bool ok = true, startWriter = false;
    {
        std::lock_guard g(writeLock_);
        if (!alive_.load()) {
            ok = false;
        } else if (draining_) {
            backlog_.push_back(std::move(f));
        } else if (!write_some(f)) {
            ok = false;
        } else if (!f.done()) {
            // The peer does not take it all now: no caller waits on a slow peer, the writer finishes it.
            backlog_.push_back(std::move(f));
            draining_ = startWriter = true;
        }
    }
    if (startWriter) std::thread([self = shared_from_this()] { self->drain_backlog(); }).detach();
    if (!ok) kill();
    return ok; // f (and a ticket not queued) go outside the lock: the last reference may end the connection
}

void Connection::drain_backlog() {
    for (;;) {
        OutFrame* f = nullptr;
        std::deque<OutFrame> dropped;
        {
            std::lock_guard g(writeLock_);
            if (backlog_.empty() || !alive_.load()) {
                dropped.swap(backlog_);
                draining_ = false;
            } else {
                f = &backlog_.front(); // only this thread takes frames off; others append
            }
        }
        if (!f) return;
        bool ok = true;
        while (ok && !f->done())
            ok = wait_writable(fd_, kWriteTimeoutMs) && write_some(*f);
        if (!ok) {
            kill(); // the peer stopped reading (or went): its connection closes, nobody else waits
            continue;
        }
        OutFrame written;
        {
            std::lock_guard g(writeLock_);
            written = std::move(backlog_.front());
            backlog_.pop_front();
        }
    }
}

WireWriter Connection::begin_request(Op op, uint64_t oid, REFIID iid) {
    WireWriter w;
    w.buf.reserve(64);
    w.put_u8(kRequest);
    w.put_u32(0); // call id, set by transact
    w.put_u8(op);
    w.put_u64(oid);
    w.put_guid(iid);
    return w;
}

HRESULT Connection::transact(WireWriter& request, std::vector<uint8_t>& reply, HRESULT& replyHr) {
    replyHr = E_UNEXPECTED;
    if (!alive_.load()) return RPC_E_DISCONNECTED;
    auto p = std::make_shared<Pending>();
    vodid::com::ApartmentPtr apt = vodid::com::current_apartment();
    // An STA's thread that decodes a request it read (a reference passed on being claimed) waits as a
    // reader thread does: it holds the reading of another connection and must not serve meanwhile.
    const bool sta =
        vodid::com::apartment_kind(apt) == vodid::com::ApartmentKind::SingleThreaded && !t_readerThread;
    if (sta) p->waiter = apt;
    uint32_t callId;
    {
        std::lock_guard g(callLock_);
        callId = nextCall_++;
        if (nextCall_ == 0) nextCall_ = 1;
        pending_.emplace(callId, p);
    }
    request.patch_u32(1, callId);
    if (request.buf.size() > kMaxMessageBytes) {
        std::lock_guard g(callLock_);
        pending_.erase(callId);
        return RPC_E_INVALID_DATA; // larger than any peer accepts; the connection stays
    }
    if (!alive_.load()) {
        // kill() may have run between the check above and the registration.
        std::lock_guard g(callLock_);
        pending_.erase(callId);
        return RPC_E_DISCONNECTED;
    }
    // Outside a single-threaded apartment (which must go on serving its calls) the caller reads its reply
    // itself when nobody else reads: taken before the request goes, so that no reader thread wakes for it.
    // A single-threaded apartment's thread takes it as its wait's first watch: it serves its calls
    // meanwhile, and reads the socket only while it has nothing else to do.
    bool readsItself = false, watching = false;
    if (sta) watch_from(apt);
    if (epollFd_ >= 0) {
        std::lock_guard g(readLock_);
        if (sta)
            watching = watch_locked();
        else
            readsItself = take_reading_locked();
    }
    if (!send(std::move(request.buf))) {
        if (readsItself) {
            std::lock_guard g(readLock_);
            release_reading_locked();
        }
        if (watching) end_watch(false);
        std::lock_guard g(callLock_);
        pending_.erase(callId);
        return RPC_E_DISCONNECTED;
    }
    // While this thread waits on the peer, its call (if it serves one of the peer's) is not counted
    // against the peer's calls in flight: a nested callback chain never waits for a place.
    {
        std::lock_guard g(flowLock_);
        ++waitingOnPeer_;
    }
    flowCv_.notify_all();
    if (sta) {
        // Serves calls into this apartment (events, callbacks) until the reply is here.
        vodid::com::wait_in_apartment(
            [&] {
                std::lock_guard g(p->m);
                return p->done;
            },
            INFINITE, watching ? this : nullptr);
    } else {
        if (readsItself) read_for(p);
        std::unique_lock g(p->m);
        p->cv.wait(g, [&] { return p->done; });
    }
    {
        std::lock_guard g(flowLock_);
        --waitingOnPeer_;
    }
    std::lock_guard g(p->m);
    if (FAILED(p->transportHr)) return p->transportHr;
    if (p->reply.size() < 5 || p->reply[4] > 1) {
        kill();
        return RPC_E_INVALID_DATA;
    }
    std::memcpy(&replyHr, p->reply.data(), 4);
    if (p->reply[4] == 0) {
        // The call did not run: only the reason and its error info came back.
        try {
            WireReader r(p->reply.data() + 5, p->reply.size() - 5);
            read_error_info(r);
            r.expect_end();
        } catch (const WireError&) {
            kill();
            return RPC_E_INVALID_DATA;
        }
        return FAILED(replyHr) ? replyHr : RPC_E_INVALID_DATA;
    }
    p->reply.erase(p->reply.begin(), p->reply.begin() + 5);
    reply.swap(p->reply);
    return S_OK;
}

void Connection::read_error_info(WireReader& r) {
    if (!r.get_bool()) return;
    const GUID g = r.get_guid();
    BSTR source = r.get_bstr();
    BSTR desc = nullptr;
    BSTR help = nullptr;
    try {
        desc = r.get_bstr();
        help = r.get_bstr();
    } catch (...) {
        SysFreeString(source);
        SysFreeString(desc);
        throw;
    }
    const DWORD ctx = r.get_u32();
    ICreateErrorInfo* cei = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&cei))) {
        cei->SetGUID(g);
        cei->SetSource(source);
        cei->SetDescription(desc);
        cei->SetHelpFile(help);
        cei->SetHelpContext(ctx);
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(cei->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            SetErrorInfo(0, info);
            info->Release();
        }
        cei->Release();
    }
    SysFreeString(source);
    SysFreeString(desc);
    SysFreeString(help);
}

HRESULT Connection::get_class_object(REFCLSID clsid, REFIID iid, void** ppv) {
    *ppv = nullptr;
    WireWriter w = begin_request(kOpGetClassObject, 0, iid);
    w.put_guid(clsid);
    std::vector<uint8_t> reply;
    HRESULT hr = S_OK;
    HRESULT thr = transact(w, reply, hr);
    if (FAILED(thr)) return thr == RPC_E_DISCONNECTED ? RPC_S_SERVER_UNAVAILABLE_HR : thr;
    try {
        WireReader r(reply.data(), reply.size());
        IUnknown* p = SUCCEEDED(hr) ? read_object(r, iid) : nullptr;
        read_error_info(r);
        r.expect_end();
        if (SUCCEEDED(hr) && !p) return E_NOINTERFACE;
        *ppv = p;
    } catch (const WireError&) {
        kill();
        return RPC_E_INVALID_DATA;
    }
    return hr;
}

void Connection::send_release(uint64_t oid, uint32_t count) {
    WireWriter w;
    w.put_u8(kRelease);
    w.put_u64(oid);
    w.put_u32(count);
    send(std::move(w.buf));
}

// ---- object references --------------------------------------------------------------------------------

namespace {

// The object of a reference passed on (a new reference to its identity): this process's own when the
// grant is one of ours, else a proxy on the connection to its owner, else (the owner cannot be reached or
// does not know the grant) a proxy whose calls answer RPC_E_DISCONNECTED.
IUnknown* claim_passed_on(const Endpoint& ep, const GrantToken& grant, REFIID sent, Connection* via) {
    Grant mine;
    if (take_grant(grant, mine)) {
        IUnknown* id = mine.identity; // the grant's reference becomes the caller's
        return id;
    }
    std::shared_ptr<Connection> owner;
    uint64_t oid = 0;
    HRESULT hr = connect_to_endpoint(ep, owner);
    if (SUCCEEDED(hr) && owner.get() == via) hr = RPC_E_INVALID_DATA;
    if (SUCCEEDED(hr)) hr = owner->claim(grant, sent, &oid);
    if (FAILED(hr)) {
        owner = Connection::disconnected();
        oid = 0;
    }
    return proxy_for(*owner, oid, sent, owner->proxies());
}

} // namespace

void Connection::write_object(WireWriter& w, IUnknown* p, REFIID iid) {
    if (!p) {
        w.put_u8(0);
        w.put_u64(0);
        w.put_guid(iid);
        return;
    }
    IUnknown* id = nullptr;
    if (FAILED(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id))) || !id)
        throw WireError("object without identity");
    // A proxy of this connection goes back as the peer's own object.
    uint64_t peerOid = 0;
    if (proxy_oid_of(*this, id, &peerOid)) {
        id->Release();
        w.put_u8(2);
        w.put_u64(peerOid);
        w.put_guid(iid);
        return;
    }
    // A proxy of a third process's object reached at a class socket: the receiver gets the owner's
    // endpoint and a grant, and talks to the owner directly.
    std::shared_ptr<Connection> owner;
    uint64_t ownerOid = 0;
    GrantToken grant;
    if (proxy_origin(id, &owner, &ownerOid) && owner.get() != this && owner->endpoint().known &&
        owner->alive() && SUCCEEDED(owner->share(ownerOid, iid, grant))) {
        id->Release();
        const Endpoint& ep = owner->endpoint();
        w.put_u8(3);
        w.put_u64(0);
        w.put_guid(iid);
        w.put_u8(ep.service ? 1 : 0);
        w.put_text(ep.server);
        w.put_guid(ep.clsid);
        w.put_bytes(grant.data(), grant.size());
        return;
    }
    // Calls on the object run in the apartment it is handed out from (an object handed out from
    // another apartment before has an export of its own there). The export keeps the reference taken
    // by QueryInterface.
    const uint64_t oid = export_object(id, vodid::com::current_apartment());
    w.put_u8(1);
    w.put_u64(oid);
    w.put_guid(iid);
}

IUnknown* Connection::read_object(WireReader& r, REFIID iid) {
    const uint8_t kind = r.get_u8();
    const uint64_t oid = r.get_u64();
    const GUID sent = r.get_guid();
    if (kind == 0) return nullptr;
    if (kind == 2) {
        IUnknown* id = nullptr;
        if (!find_export(oid, &id, nullptr)) throw WireError("reference to an object not exported");
        void* out = nullptr;
        id->QueryInterface(iid, &out);
        id->Release();
        return static_cast<IUnknown*>(out);
    }
    if (kind != 1 && kind != 3) throw WireError("bad object reference");
    // The reader thread cannot ask the peer whether the object has the interface: it must be the one sent.
    if (t_readerThread && !IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, sent))
        throw WireError("object reference for another interface");
    IUnknown* identity = nullptr;
    if (kind == 3) {
        if (oid != 0) throw WireError("bad object reference");
        Endpoint ep;
        ep.known = true;
        ep.service = r.get_bool();
        ep.server = r.get_text();
        ep.clsid = r.get_guid();
        GrantToken grant;
        std::memcpy(grant.data(), r.take(grant.size()), grant.size());
        if (!ep.server.empty() && !is_plain_server_name(ep.server)) throw WireError("bad server name");
        identity = claim_passed_on(ep, grant, sent, this);
    } else {
        identity = proxy_for(*this, oid, sent, proxies_);
    }
    if (IsEqualIID(iid, IID_IUnknown)) return identity;
    void* face = proxy_face(identity, iid);
    identity->Release();
    return static_cast<IUnknown*>(face);
}

} // namespace vodid::rpc
