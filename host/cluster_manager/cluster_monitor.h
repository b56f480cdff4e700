// The watch over the clusters' servers and the choice of each cluster's active server.
//
// Every server of a cluster that a client has asked for has a checker thread of its own: it connects
// (starting the server program on demand), calls GetStatusEx every check interval and holds the server's
// object, which keeps an otherwise idle server running. A call that is not answered within the answer
// time counts as failed; the thread is left in its call (threads are never terminated) and owns, with the
// monitor, the state it writes, so that it can come back at any time, or never.
//
// The monitor thread reads what the checkers found and chooses each cluster's active server: the
// highest-priority healthy one, moving away from a server that was lost (reason 0) or failed (reason 3)
// and back to a higher-priority one that is healthy again (reason 1). Each change is handed to the
// cluster's clients, which pace and hold their events themselves (ClientState).
#pragma once

#include "host/cluster_manager/cluster_config.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clustermgr {

using Clock = std::chrono::steady_clock;

// The identity of one connection to one server of a cluster: which server (position + 1) and which
// time it was reached (a restarted server is a new connection). 0: none.
using ServerToken = uint64_t;
inline ServerToken makeToken(size_t index, uint32_t connection) {
    return (uint64_t(index + 1) << 32) | connection;
}
inline int tokenIndex(ServerToken t) {
    return t ? int((t >> 32) - 1) : -1;
}

class ClientState;

// The manager's threads still running, so that the program ends the process only once none of them can
// touch what it frees, or ends it without freeing when one is stuck in a call.
class ThreadCount {
public:
    void enter();
    void leave();
    // True when no thread runs, waiting at most `wait` for the last ones.
    bool waitIdle(std::chrono::milliseconds wait);

private:
    std::mutex lock_;
    std::condition_variable done_;
    int count_ = 0;
};

class ClusterMonitor {
public:
    explicit ClusterMonitor(ManagerConfig config);
    ~ClusterMonitor();
    ClusterMonitor(const ClusterMonitor&) = delete;
    ClusterMonitor& operator=(const ClusterMonitor&) = delete;

    const ManagerConfig& config() const { return config_; }

    // Starts watching the cluster (its checkers and the monitor thread) when nobody has asked for it yet.
    void demand(int cluster);
    // The cluster's active server: its token and object (null when none is chosen). Waits, the first
    // time a cluster is asked for, until each of its servers has been checked once or the wait ends.
    ServerToken active(int cluster, CComPtr<IUnknown>* object);
    // The client gave up the active server after a failure: it is not chosen again for a while, another
    // one is chosen when there is one, and the change (reason 3) goes to every client of the cluster.
    void reportFailure(int cluster, ClientState& reporter);

    void attach(int cluster, const std::shared_ptr<ClientState>& client);
    void detach(int cluster, const ClientState* client);

    // Asks every thread to end (checkers, the monitor, and through their owners the clients' delivery
    // threads); true when all have ended within `wait`, a thread stuck in a call may not.
    bool stop(std::chrono::milliseconds wait);
    // Shared with every thread of the manager.
    const std::shared_ptr<ThreadCount>& threads() const { return running_; }

private:
    struct Checker;
    struct Cluster;
    void monitorLoop();
    void evaluate(Cluster& c);
    void choose(Cluster& c, int exclude, LONG reason, Clock::time_point now);

    ManagerConfig config_;
    std::vector<std::unique_ptr<Cluster>> clusters_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread monitor_;
    std::shared_ptr<ThreadCount> running_ = std::make_shared<ThreadCount>();
};

// What the manager keeps of one client: its cluster, its suspension and the event it has not had yet.
// Its delivery thread fires the events on DISPID 1 to the sinks that `collect` hands it (referenced
// copies, taken while the owner is there), at most once per event spacing, never while suspended, and only
// while the cluster's choice differs from what the client last learned. A sink that does not answer
// holds up only this client's thread.
class ClientState : public std::enable_shared_from_this<ClientState> {
public:
    using Collect = std::function<std::vector<CComPtr<IUnknown>>()>;
    ClientState(std::chrono::milliseconds spacing, Collect collect, std::shared_ptr<ThreadCount> threads);
    ~ClientState();

    void start(); // the delivery thread
    // The owner is going: no further event is fired; a call under way ends on its own.
    void close();

    void suspend();
    void resume();
    // The client learned the cluster's current choice (through ActiveServer or ActiveServerName).
    void learned(ServerToken t);
    // The cluster's choice changed for the given reason; `current` is the new choice.
    void changed(LONG reason, ServerToken current);
    // The client let go of its server (ReportFailure): whatever is chosen next is news to it.
    void forget();

private:
    void loop();

    const std::chrono::milliseconds spacing_;
    std::shared_ptr<ThreadCount> threads_;
    std::mutex ownerLock_; // held while collecting sinks, so that close() waits for no call
    Collect collect_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool closed_ = false;
    bool suspended_ = false;
    bool pending_ = false;
    LONG reason_ = 0;
    ServerToken known_ = 0;
    ServerToken current_ = 0;
    bool asked_ = false; // the client has asked for the active server (or given it up) at least once
    bool fired_ = false;
    Clock::time_point lastFired_{};
};

} // namespace clustermgr
