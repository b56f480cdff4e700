/*
 * Turns each server's repeated status checks into one active choice per cluster and delivers
 * changes of that choice to clients. Checker threads record health under their own locks; the
 * monitor thread copies those records in evaluate, picks a server and passes the token to each
 * ClientState, whose own thread calls the sinks. Locks are taken from the monitor's to a checker's
 * or a client's, and no COM call to a server or sink is made while the monitor's lock is held.
 * demand starts a cluster's threads, and stop must see them end before the monitor is destroyed.
 */
#include "host/cluster_manager/cluster_monitor.h"

#include "platform/base/debug_trace.h"
#include "platform/base/text_convert.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "trend/cluster_manager_interfaces.h"
#include "server/contract/dastrell_contract.h"

#include <algorithm>
#include <cstdio>

namespace clustermgr {

namespace {

// Failed keeps the connection and asks it again; Lost means there is no usable connection, so the
// next check has to reach the class anew.
enum class Health { Unknown, Healthy, Failed, Lost };

// Answers that mean the server process is gone or was never reached, as against a server that answered
// (or did not answer in time) that it is unwell.
bool contactLost(HRESULT hr) {
    // HRESULT is signed, so the cast lets these codes with the top bit set match the unsigned case
    // labels.
    switch (static_cast<uint32_t>(hr)) {
    case 0x80010108: // RPC_E_DISCONNECTED
    case 0x800706BA: // the RPC server is unavailable
    case 0x800706BE: // the remote procedure call failed
    case 0x800706BF: // the remote procedure call failed and did not execute
    case 0x800401FD: // CO_E_OBJNOTCONNECTED
        return true;
    default:
        return false;
    }
}

} // namespace

// One server's checker: written by its thread, read by the monitor, both under `lock`.
struct ClusterMonitor::Checker {
    ServerEntry entry;
    std::chrono::milliseconds interval;
    std::function<void()> notify; // wakes the monitor

    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    CComPtr<IUnknown> object;
    // The first connection is number 1. A restarted server gets the next number, so its token
    // differs although its position is the same.
    uint32_t connection = 0; // counts the connections made; the current one's number
    Health health = Health::Unknown;
    // Counts only established connections that broke. A failed activation leaves it alone.
    uint64_t losses = 0; // how often a connection was lost
    // Set around the status query but not around activation, so only the query is measured against
    // the answer timeout.
    bool inCall = false;
    Clock::time_point callStarted{};
    bool checked = false; // one attempt has ended

    void set(Health h) {
        std::lock_guard g(lock);
        health = h;
        checked = true;
    }
    static void run(const std::shared_ptr<Checker>& self, const std::shared_ptr<ThreadCount>& running);
    void checkOnce();
};

// The shared pointer keeps the checker's state alive for as long as this thread may write it, even
// when a call returns very late.
void ClusterMonitor::Checker::run(const std::shared_ptr<Checker>& self,
                                  const std::shared_ptr<ThreadCount>& running) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (;;) {
        {
            std::lock_guard g(self->lock);
            if (self->stop) break;
        }
        self->checkOnce();
        self->notify();
        std::unique_lock g(self->lock);
        // The predicate keeps a spurious wake from shortening the interval, while stop ends the
        // wait at once.
        self->wake.wait_for(g, self->interval, [&] { return self->stop; });
        if (self->stop) break;
    }
    {
        // The server's object has to be released while COM is still initialized on this thread.
        std::lock_guard g(self->lock);
        self->object.Release();
    }
    CoUninitialize();
    running->leave();
}

// Makes at most one connection attempt and one status query. The calls run without the lock, so
// evaluate can read the record and notice a call that hangs.
void ClusterMonitor::Checker::checkOnce() {
    CComPtr<IUnknown> current;
    {
        std::lock_guard g(lock);
        current = object;
    }
    if (!current) {
        // Without a usable class ID there is nothing to activate. Recording Lost still marks the
        // attempt as ended, so this server does not hold up the first round.
        if (!entry.classIdValid) {
            set(Health::Lost);
            return;
        }
        // Reaching the class starts its program when none runs.
        COSERVERINFO info{};
        // pwszName wants a writable pointer, hence the local copy, which must outlive the
        // activation call.
        std::u16string endpoint = entry.endpoint;
        info.pwszName = endpoint.data();
        MULTI_QI qi{&IID_IUnknown, nullptr, S_OK};
        const bool remote = !endpoint.empty();
        HRESULT hr = CoCreateInstanceEx(entry.classId, nullptr,
                                        CLSCTX_LOCAL_SERVER | (remote ? CLSCTX_REMOTE_SERVER : 0),
                                        remote ? &info : nullptr, 1, &qi);
        // The call can succeed as a whole while the one requested interface failed; that result is
        // in qi.hr.
        if (SUCCEEDED(hr)) hr = qi.hr;
        if (FAILED(hr)) {
            if (qi.pItf) qi.pItf->Release();
            if (vodid::traceEnabled()) {
                char code[16];
                std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
                OutputDebugStringA(("ClusterManager: cannot reach server \"" + vodid::toUtf8(entry.name) +
                                    "\": " + code + "\n")
                                       .c_str());
            }
            set(Health::Lost);
            return;
        }
        // Attach takes over the reference returned by the activation, without adding another.
        current.Attach(qi.pItf);
        std::lock_guard g(lock);
        // Object and number change under one lock, so evaluate sees them together. Health still
        // holds its earlier value here, so a reconnected server is not eligible until it has
        // answered the status query.
        object = current;
        ++connection;
    }
    CComPtr<IStatusInfo> status;
    {
        std::lock_guard g(lock);
        inCall = true;
        callStarted = Clock::now();
    }
    // The interface query may itself go to the server, so it lies inside the timed stretch too.
    HRESULT hr = current->QueryInterface(IID_IStatusInfo, reinterpret_cast<void**>(&status.p));
    if (SUCCEEDED(hr)) hr = status->GetStatusEx(0);
    // Released before the lock is taken, as releasing a remote interface may also involve a call.
    status.Release();
    std::lock_guard g(lock);
    inCall = false;
    checked = true;
    if (SUCCEEDED(hr)) {
        health = Health::Healthy;
    } else if (contactLost(hr)) {
        health = Health::Lost;
        ++losses;
        // The local reference in current outlives the guard, so this thread's last release happens
        // after the lock is dropped.
        object.Release(); // the next check reaches the class again, restarting its program
    } else {
        // The object and connection number stay, so a server that recovers keeps its token.
        health = Health::Failed;
    }
}

// Guarded by the monitor's lock_. Checkers, heldUntil and the configured servers share one index,
// and that index is the priority: 0 is the highest.
struct ClusterMonitor::Cluster {
    std::vector<std::shared_ptr<Checker>> checkers;
    bool demanded = false;
    Clock::time_point demandedAt{};
    bool firstRoundDone = false;
    std::condition_variable firstRound;
    ServerToken current = 0;
    // The server's loss count when it was chosen; a different count later means the connection
    // broke in between, even if it has been restored.
    uint64_t currentLosses = 0;
    LONG pendingReason = -1; // reason of the next choice while none is current
    std::vector<Clock::time_point> heldUntil;
    std::vector<std::weak_ptr<ClientState>> clients;

    // Drops clients that no longer exist along the way. changed only stores state and wakes a
    // thread, so a slow sink cannot block the monitor here.
    void tell(LONG reason) {
        for (auto it = clients.begin(); it != clients.end();) {
            if (auto c = it->lock()) {
                c->changed(reason, current);
                ++it;
            } else {
                it = clients.erase(it);
            }
        }
    }
};

namespace {

struct Snapshot {
    bool healthy = false;
    bool failed = false;
    uint64_t losses = 0;
    uint32_t connection = 0;
};

} // namespace

// One Cluster per configured entry keeps the indexes of both lists equal. No thread starts until a
// cluster is demanded.
ClusterMonitor::ClusterMonitor(ManagerConfig config) : config_(std::move(config)) {
    for (size_t i = 0; i < config_.clusters.size(); ++i)
        clusters_.push_back(std::make_unique<Cluster>());
}

ClusterMonitor::~ClusterMonitor() {
    // A zero wait does not wait for checkers, which call back into this object; an owner must
    // first have had true from stop.
    stop(std::chrono::milliseconds(0));
}

void ClusterMonitor::demand(int cluster) {
    if (cluster < 0 || size_t(cluster) >= clusters_.size()) return;
    std::lock_guard g(lock_);
    // Once stopping, no thread may start, because stop has already collected the checkers it will
    // end.
    if (stopping_) return;
    Cluster& c = *clusters_[size_t(cluster)];
    if (c.demanded) return;
    c.demanded = true;
    c.demandedAt = Clock::now();
    const ClusterEntry& clusterEntry = config_.clusters[size_t(cluster)];
    c.heldUntil.assign(clusterEntry.servers.size(), Clock::time_point{});
    for (const ServerEntry& s : clusterEntry.servers) {
        auto checker = std::make_shared<Checker>();
        checker->entry = s;
        checker->interval = std::chrono::milliseconds(config_.checkIntervalMs);
        // Captures the monitor itself, which therefore has to outlive its checkers.
        checker->notify = [this] { wake_.notify_all(); };
        c.checkers.push_back(checker);
        // Counted before the thread exists, so waitIdle cannot see zero while one is about to
        // start.
        running_->enter();
        std::thread([checker, running = running_] { Checker::run(checker, running); }).detach();
    }
    if (!monitor_.joinable()) {
        running_->enter();
        monitor_ = std::thread([this] { monitorLoop(); });
    }
    if (clusterEntry.servers.empty()) c.firstRoundDone = true;
}

void ClusterMonitor::monitorLoop() {
    std::unique_lock g(lock_);
    while (!stopping_) {
        for (auto& c : clusters_)
            if (c->demanded) evaluate(*c);
        // The timed wait also catches calls that hang, since those send no notification. An
        // interval of 1000 ms gives a pass every 200 ms; 50 ms would give 10, raised to 20.
        wake_.wait_for(g, std::chrono::milliseconds(std::max<uint32_t>(20, config_.checkIntervalMs / 5)));
    }
    g.unlock();
    running_->leave();
}

// The caller holds lock_. Each checker is copied under its own lock first, and the decision is
// then made on the copies.
void ClusterMonitor::evaluate(Cluster& c) {
    const Clock::time_point now = Clock::now();
    const auto timeout = std::chrono::milliseconds(config_.answerTimeoutMs);
    std::vector<Snapshot> snap(c.checkers.size());
    bool allChecked = true;
    for (size_t i = 0; i < c.checkers.size(); ++i) {
        Checker& k = *c.checkers[i];
        std::lock_guard g(k.lock);
        // With a timeout of 2000 ms, a call begun 2500 ms ago is stuck: it overrides an earlier
        // Healthy and also counts as checked, so a hanging server cannot delay the first round.
        const bool stuck = k.inCall && now - k.callStarted > timeout;
        snap[i].healthy = k.health == Health::Healthy && k.object && !stuck;
        snap[i].failed = k.health == Health::Failed || stuck;
        snap[i].losses = k.losses;
        snap[i].connection = k.connection;
        allChecked = allChecked && (k.checked || stuck);
    }
    // The best healthy server; a held one only when no other is healthy.
    auto best = [&](int exclude) {
        // If servers 0 and 1 are healthy and 0 is held, 1 wins; if only 0 is healthy, it is
        // returned despite the hold.
        int held = -1;
        for (size_t i = 0; i < snap.size(); ++i) {
            if (int(i) == exclude || !snap[i].healthy) continue;
            if (c.heldUntil[i] <= now) return int(i);
            if (held < 0) held = int(i);
        }
        return held;
    };
    auto take = [&](int i, LONG reason) {
        if (i < 0) {
            c.current = 0;
            // With no server to offer, clients are not told yet. The reason is kept for the next
            // choice, and a return to higher priority does not replace a loss or failure.
            if (reason >= 0 && (c.pendingReason < 0 || reason != kReasonHigherPriority))
                c.pendingReason = reason;
            return;
        }
        c.current = makeToken(size_t(i), snap[size_t(i)].connection);
        c.currentLosses = snap[size_t(i)].losses;
        c.pendingReason = -1;
        c.tell(reason);
    };
    if (c.current) {
        const int i = tokenIndex(c.current);
        const Snapshot& s = snap[size_t(i)];
        // Catches a server that broke and came back between passes: at position 0, connection 1 is
        // token 0x100000001 and connection 2 is 0x100000002.
        if (s.losses != c.currentLosses || makeToken(size_t(i), s.connection) != c.current) {
            // The lost server is left out of this pass. If it is the only one, it can be chosen in
            // a later pass under its new token.
            take(best(i), kReasonContactLost);
        } else if (s.failed) {
            take(best(i), kReasonServerFailed);
        } else {
            const int b = best(-1);
            // best may fall back to a held server, so the hold is tested again before leaving one
            // that still works.
            if (b >= 0 && b < i && c.heldUntil[size_t(b)] <= now) take(b, kReasonHigherPriority);
        }
    } else {
        const int b = best(-1);
        if (b >= 0) take(b, c.pendingReason >= 0 ? c.pendingReason : kReasonContactLost);
    }
    // Set after the choice, so a caller woken in active finds the result of the round.
    if (allChecked && !c.firstRoundDone) {
        c.firstRoundDone = true;
        c.firstRound.notify_all();
    }
}

ServerToken ClusterMonitor::active(int cluster, CComPtr<IUnknown>* object) {
    if (object) object->Release();
    if (cluster < 0 || size_t(cluster) >= clusters_.size()) return 0;
    // Called before locking, because demand takes the same non-recursive mutex.
    demand(cluster);
    std::unique_lock g(lock_);
    Cluster& c = *clusters_[size_t(cluster)];
    // The deadline counts from the first demand, not from this call: with a 3000 ms limit, a
    // caller arriving 1000 ms later waits at most 2000 ms.
    c.firstRound.wait_until(g, c.demandedAt + std::chrono::milliseconds(config_.firstChoiceWaitMs),
                            [&] { return c.firstRoundDone || stopping_; });
    // When the wait ran out early, a server that has already answered can still be chosen now.
    if (!c.current) evaluate(c);
    if (c.current && object) {
        Checker& k = *c.checkers[size_t(tokenIndex(c.current))];
        std::lock_guard k_g(k.lock);
        *object = k.object;
    }
    return c.current;
}

void ClusterMonitor::reportFailure(int cluster, ClientState& reporter) {
    // Must precede the new choice: with known_ at 0, even the same server chosen again is news to
    // the reporter.
    reporter.forget();
    if (cluster < 0 || size_t(cluster) >= clusters_.size()) return;
    std::lock_guard g(lock_);
    Cluster& c = *clusters_[size_t(cluster)];
    if (!c.demanded) return;
    if (!c.current) {
        c.pendingReason = kReasonServerFailed;
        return;
    }
    const int i = tokenIndex(c.current);
    // A sole healthy server is still picked again by evaluate with the same token; other clients
    // that already know that token get no event.
    c.heldUntil[size_t(i)] = Clock::now() + std::chrono::milliseconds(config_.failureHoldMs);
    // Chosen again at once: evaluate picks the best, another one when there is one.
    c.current = 0;
    c.pendingReason = kReasonServerFailed;
    evaluate(c);
}

void ClusterMonitor::attach(int cluster, const std::shared_ptr<ClientState>& client) {
    if (cluster < 0 || size_t(cluster) >= clusters_.size()) return;
    demand(cluster);
    std::lock_guard g(lock_);
    clusters_[size_t(cluster)]->clients.push_back(client);
}

void ClusterMonitor::detach(int cluster, const ClientState* client) {
    if (cluster < 0 || size_t(cluster) >= clusters_.size()) return;
    std::lock_guard g(lock_);
    auto& list = clusters_[size_t(cluster)]->clients;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::weak_ptr<ClientState>& w) {
                                  // Expired entries go too. The given pointer is only compared,
                                  // not dereferenced.
                                  auto p = w.lock();
                                  return !p || p.get() == client;
                              }),
               list.end());
}

bool ClusterMonitor::stop(std::chrono::milliseconds wait) {
    std::vector<std::shared_ptr<Checker>> checkers;
    {
        // The checkers are copied out so that their locks are taken without holding lock_.
        std::lock_guard g(lock_);
        stopping_ = true;
        for (auto& c : clusters_) {
            c->firstRound.notify_all();
            for (auto& k : c->checkers)
                checkers.push_back(k);
        }
    }
    wake_.notify_all();
    for (auto& k : checkers) {
        std::lock_guard g(k->lock);
        k->stop = true;
        k->wake.notify_all();
    }
    // Joined without lock_, which the monitor thread needs in order to leave its wait.
    if (monitor_.joinable()) monitor_.join();
    return running_->waitIdle(wait);
}

void ThreadCount::enter() {
    std::lock_guard g(lock_);
    ++count_;
}

void ThreadCount::leave() {
    std::lock_guard g(lock_);
    --count_;
    done_.notify_all();
}

bool ThreadCount::waitIdle(std::chrono::milliseconds wait) {
    std::unique_lock g(lock_);
    // With a wait of zero this just reports whether the count is zero now.
    return done_.wait_for(g, wait, [&] { return count_ == 0; });
}

// ---- ClientState ------------------------------------------------------------------------------------

ClientState::ClientState(std::chrono::milliseconds spacing, Collect collect,
                         std::shared_ptr<ThreadCount> threads)
    : spacing_(spacing), threads_(std::move(threads)), collect_(std::move(collect)) {}

ClientState::~ClientState() = default;

void ClientState::start() {
    threads_->enter();
    // The thread owns a reference to the state, so the object must already be held by a shared_ptr
    // when start is called.
    std::thread([self = shared_from_this()] { self->loop(); }).detach();
}

void ClientState::close() {
    {
        // Waits for a collection in progress; afterwards the owner is not called again. The two
        // locks are taken one after the other, not nested.
        std::lock_guard o(ownerLock_);
        collect_ = nullptr;
    }
    std::lock_guard g(lock_);
    closed_ = true;
    wake_.notify_all();
}

void ClientState::suspend() {
    std::lock_guard g(lock_);
    suspended_ = true;
}

void ClientState::resume() {
    std::lock_guard g(lock_);
    suspended_ = false;
    wake_.notify_all();
}

void ClientState::learned(ServerToken t) {
    std::lock_guard g(lock_);
    asked_ = true;
    known_ = t;
    // Having asked, the client already has the news, so the waiting event is dropped.
    if (t == current_) pending_ = false;
}

void ClientState::forget() {
    std::lock_guard g(lock_);
    asked_ = true;
    // Zero matches no real token, since those start at 1 << 32.
    known_ = 0;
    // Whoever reports a failure awaits the next choice: a held event may go.
    suspended_ = false;
    wake_.notify_all();
}

void ClientState::changed(LONG reason, ServerToken current) {
    std::lock_guard g(lock_);
    current_ = current;
    // A client that has not asked yet learns the choice when it asks: the first choice is no news to it.
    if (!asked_ || current == known_) {
        pending_ = false;
        return;
    }
    // A failure the client has not heard of outweighs a later return to a higher-priority server.
    if (!pending_ || reason != kReasonHigherPriority) reason_ = reason;
    pending_ = true;
    wake_.notify_all();
}

void ClientState::loop() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock g(lock_);
    while (!closed_) {
        // Tested afresh after each wake, so spurious wakes and changes made during a wait need no
        // special handling.
        const bool due = pending_ && !suspended_ && current_ != 0 && current_ != known_;
        if (!due) {
            wake_.wait(g);
            continue;
        }
        if (fired_) {
            // With a spacing of 1000 ms, a change 300 ms after the last event waits another 700
            // ms, and later changes in that time merge into one event.
            const Clock::time_point at = lastFired_ + spacing_;
            if (Clock::now() < at) {
                wake_.wait_until(g, at);
                continue;
            }
        }
        const LONG reason = reason_;
        // Recorded before unlocking, so a change that arrives while the sinks are being called
        // sets pending_ again and is not lost.
        pending_ = false;
        known_ = current_;
        fired_ = true;
        lastFired_ = Clock::now();
        g.unlock();
        std::vector<CComPtr<IUnknown>> sinks;
        {
            // Held just for the collection; the sinks are called afterwards on referenced copies.
            std::lock_guard o(ownerLock_);
            if (collect_) sinks = collect_();
        }
        for (CComPtr<IUnknown>& unknown : sinks) {
            CComPtr<IDispatch> sink;
            if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&sink.p)))) continue;
            VARIANT arg;
            VariantInit(&arg);
            arg.vt = VT_I4;
            arg.lVal = reason;
            DISPPARAMS dp{&arg, nullptr, 1, 0};
            VARIANT result;
            VariantInit(&result);
            // The result is not examined, so one failing sink does not keep the event from the
            // others.
            sink->Invoke(DISPID_ActiveServerChanged, IID_NULL, 0x0400, DISPATCH_METHOD, &dp, &result, nullptr,
                         nullptr);
            VariantClear(&result);
        }
        // Releases the sinks before relocking, as a release may call out to the client.
        sinks.clear();
        g.lock();
    }
    g.unlock();
    CoUninitialize();
    threads_->leave();
}

} // namespace clustermgr
