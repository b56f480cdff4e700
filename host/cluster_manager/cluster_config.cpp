/*
 * Builds a ManagerConfig from the ini file in two passes. The first walks the sections and
 * collects the configuration folder and the clusters with their servers; the second asks the
 * profile API for the numeric timings in [Manager]. Sections and keys with other names are skipped
 * without a message. A cluster's position in the result is the number findCluster returns and the
 * rest of the manager works with.
 */
#include "host/cluster_manager/cluster_config.h"

#include "platform/base/cstring.h"
#include "platform/base/ini_file.h"

#include <algorithm>
#include <map>

namespace clustermgr {

namespace {

bool startsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return CString(text.substr(0, prefix.size())).CompareNoCase(CString(std::u16string(prefix))) == 0;
}

std::u16string trimmed(const std::u16string& s) {
    CString c(s);
    c.Trim();
    return std::u16string(c.GetString());
}

// Gives four strings for any input, so the caller can index f[0] to f[3] unchecked.
// "PRIMARY;;{id};" becomes "PRIMARY", "", "{id}", ""; a bare "BACKUP" gets three empty strings
// after it.
std::vector<std::u16string> splitFields(const std::u16string& value) {
    std::vector<std::u16string> out;
    size_t start = 0;
    while (out.size() < 3) {
        size_t at = value.find(u';', start);
        if (at == std::u16string::npos) break;
        out.push_back(trimmed(value.substr(start, at - start)));
        start = at + 1;
    }
    out.push_back(trimmed(value.substr(start))); // the third string keeps any further ';'
    out.resize(4);
    return out;
}

uint32_t number(const std::u16string& ini, const char16_t* key, uint32_t fallback) {
    return GetPrivateProfileIntW(u"Manager", key, static_cast<INT>(fallback), ini.c_str());
}

} // namespace

ManagerConfig readManagerConfig(const std::u16string& iniPath) {
    ManagerConfig config;
    for (const vodid::ProfileSection& section : vodid::readProfileSections(iniPath.c_str())) {
        if (CString(section.name).CompareNoCase(u"Manager") == 0) {
            for (const std::u16string& line : section.lines) {
                size_t eq = line.find(u'=');
                if (eq == std::u16string::npos) continue;
                // A repeated ConfigPath overwrites the earlier one, so the last line wins; for
                // servers the first wins.
                if (CString(trimmed(line.substr(0, eq))).CompareNoCase(u"ConfigPath") == 0)
                    config.configPath = trimmed(line.substr(eq + 1));
            }
            continue;
        }
        if (!startsWithNoCase(section.name, u"Cluster ")) continue;
        ClusterEntry cluster;
        // 8 is the length of "Cluster " with its space, as 6 below is that of "Server".
        cluster.name = trimmed(section.name.substr(8));
        if (cluster.name.empty()) continue;
        // Sorts the servers by number whatever their order in the file: Server10 comes after
        // Server2, and gaps do no harm.
        std::map<int, ServerEntry> byPriority;
        for (const std::u16string& line : section.lines) {
            size_t eq = line.find(u'=');
            if (eq == std::u16string::npos) continue;
            const std::u16string key = trimmed(line.substr(0, eq));
            if (!startsWithNoCase(key, u"Server")) continue;
            const std::u16string digits = key.substr(6);
            // Passes over "Server" alone and keys such as "ServerName", on which std::stoi would
            // throw.
            if (digits.empty() ||
                !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
                continue;
            const int priority = std::stoi(std::string(digits.begin(), digits.end()));
            const std::vector<std::u16string> f = splitFields(line.substr(eq + 1));
            ServerEntry s{f[0], f[1], f[2], f[3]};
            if (s.name.empty()) continue;
            s.classIdValid = vodid::parseGuid(s.classIdText, s.classId);
            // emplace keeps the entry already there: with Server1 and Server01, both priority 1,
            // the later line is dropped.
            byPriority.emplace(priority, std::move(s));
        }
        for (auto& [priority, server] : byPriority)
            cluster.servers.push_back(std::move(server));
        config.clusters.push_back(std::move(cluster));
    }
    // These two have a lower limit: CheckIntervalMs=10 gives 50. The other timings are taken as
    // they stand, zero included.
    config.checkIntervalMs =
        std::max<uint32_t>(50, number(iniPath, u"CheckIntervalMs", config.checkIntervalMs));
    config.answerTimeoutMs =
        std::max<uint32_t>(100, number(iniPath, u"AnswerTimeoutMs", config.answerTimeoutMs));
    config.eventSpacingMs = number(iniPath, u"EventSpacingMs", config.eventSpacingMs);
    config.failureHoldMs = number(iniPath, u"FailureHoldMs", config.failureHoldMs);
    config.firstChoiceWaitMs = number(iniPath, u"FirstChoiceWaitMs", config.firstChoiceWaitMs);
    return config;
}

// An empty name gives -1 as soon as there are two clusters. Of names that differ only in case, the
// first is found.
int findCluster(const ManagerConfig& config, const std::u16string& name) {
    if (name.empty()) return config.clusters.size() == 1 ? 0 : -1;
    for (size_t i = 0; i < config.clusters.size(); ++i)
        if (CString(config.clusters[i].name).CompareNoCase(CString(name)) == 0) return static_cast<int>(i);
    return -1;
}

} // namespace clustermgr
