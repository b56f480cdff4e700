// The manager's configuration: the clusters with their servers by priority, the configuration folder it
// hands its clients, and the timing of its checks and events. Read once at start from an ini file.
//
//   [Manager]
//   ConfigPath=/srv/plant/config        folder of the host's configuration files
//   [Cluster Plant]                     one section per cluster, in the order clients list them
//   Server1=PRIMARY;;{B3C554D0-B6FA-11D3-8FFC-00105A8B4212};   name;endpoint;class id;third string
//   Server2=BACKUP;;{...};               Server<n>: lower n, higher priority
#pragma once

#include "platform/base/guid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace clustermgr {

struct ServerEntry {
    std::u16string name;
    std::u16string endpoint; // machine or endpoint name; empty: this machine's default
    std::u16string classIdText;
    std::u16string third;
    CLSID classId{};
    bool classIdValid = false;
};

struct ClusterEntry {
    std::u16string name;
    std::vector<ServerEntry> servers; // highest priority first
};

struct ManagerConfig {
    std::u16string configPath;
    std::vector<ClusterEntry> clusters;
    uint32_t checkIntervalMs = 1000;    // each server's status call
    uint32_t answerTimeoutMs = 3000;    // a call unanswered this long counts as failed
    uint32_t eventSpacingMs = 5000;     // at most one event per client in this time
    uint32_t failureHoldMs = 30000;     // a reported server is not chosen again before this
    uint32_t firstChoiceWaitMs = 10000; // how long a client's first question waits for the first checks
};

// Reads the file; a missing file gives no clusters. Server lines without a valid class id are kept (they
// are listed) but never contacted.
ManagerConfig readManagerConfig(const std::u16string& iniPath);

// The cluster a client's name selects: equal ignoring case, or the only one for an empty name; -1: none.
int findCluster(const ManagerConfig& config, const std::u16string& name);

} // namespace clustermgr
