// The configuration folder of a control: where its configuration database ("TSConfig.mdb") and its
// quality sets ("VodidQuality.dat") live, and the control's quality-set store built there once.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/win_types.h"

#include <functional>
#include <memory>

class CQualSets;

// The path up to and including its last "/" or "\"; empty when it has neither.
CString GetFolder(const CString& path);

// A folder as the cluster manager's ConfigPath names it, ended by "/" when it ends in no separator,
// so that GetFolder keeps its last folder ("/plant/cfg" -> "/plant/cfg/"). Empty stays empty.
CString ConfigPathFolder(const CString& configPath);

// The configuration database lookup. source: the cluster manager's ConfigPath passed through
// ConfigPathFolder, or, without a cluster manager, the ServerFileName. path := GetFolder(source) +
// databaseName; exists := whether that file is there. Only when both lastWriteTime and newer are
// given: for a file found whose last-write time has a non-zero high part, newer := (that time is later
// than *lastWriteTime) and *lastWriteTime := the file's time; otherwise newer := TRUE and the time is
// left as it was. The control makes the path its graph's CurrentGTSFile when the file exists.
void FindConfigDatabase(const CString& source, const CString& databaseName, CString& path, BOOL& exists,
                        FILETIME* lastWriteTime = nullptr, BOOL* newer = nullptr);

// The control's quality-set store: not built, being built, or built (and then owned here until the
// control goes).
class CQualSetsStore {
public:
    CQualSetsStore();
    CQualSetsStore(const CQualSetsStore&) = delete;
    CQualSetsStore& operator=(const CQualSetsStore&) = delete;
    ~CQualSetsStore();

    // The store; null before it is built, without a configuration database and while it is being built.
    CQualSets* get() const;
    bool isBuilding() const { return m_building; }

    // Builds the store once. Does nothing while built or being built (so the nested call from the
    // cluster manager's construction returns at once). constructClusterMgr makes sure the control has
    // its cluster manager and answers whether it has one; only then findDatabasePath gives the database
    // path (FindConfigDatabase without time), and for a non-empty path the store is made in that
    // path's folder. Any other outcome leaves no store, and a later call tries again.
    void load(const std::function<bool()>& constructClusterMgr,
              const std::function<CString()>& findDatabasePath);

private:
    std::unique_ptr<CQualSets> m_store;
    bool m_building = false;
};
