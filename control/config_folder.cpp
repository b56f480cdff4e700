/*
 * Works out where the configuration database lies, checks whether it is there and how recent it
 * is, and builds the quality-set store once from such a path.
 */
#include "control/config_folder.h"

#include "platform/base/text_convert.h"
#include "platform/base/time_convert.h"
#include "trend/qual_sets.h"

#include <sys/stat.h>

CString GetFolder(const CString& path) {
    const size_t cut = path.str().find_last_of(u"/\\");
    // The separator stays: in "/plant/cfg/a.mdb" the last one is at 10, so 11 characters are kept.
    return cut == std::u16string::npos ? CString() : path.Left(int(cut + 1));
}

CString ConfigPathFolder(const CString& configPath) {
    if (configPath.IsEmpty()) return configPath;
    const char16_t last = configPath.GetAt(configPath.GetLength() - 1);
    return last == u'/' || last == u'\\' ? configPath : configPath + u'/';
}

void FindConfigDatabase(const CString& source, const CString& databaseName, CString& path, BOOL& exists,
                        FILETIME* lastWriteTime, BOOL* newer) {
    // Without a separator in source this is the bare name, which stat resolves against the current
    // directory.
    path = GetFolder(source) + databaseName;
    exists = FALSE;
    // Only this one name is looked for: no wildcards, and a folder of that name is no database.
    struct stat st {};
    FILETIME written{};
    if (!path.IsEmpty() && ::stat(vodid::toUtf8(path.str()).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        exists = TRUE;
        // FILETIME counts 100-nanosecond steps from 1601, so seconds are scaled, nanoseconds
        // divided by 100 and the offset of the 1970 epoch added.
        written = vodid::toFileTime(int64_t(st.st_mtim.tv_sec) * vodid::kFileTimePerSecond +
                                    st.st_mtim.tv_nsec / 100 + vodid::kFileTimeUnixEpoch);
    }
    if (!lastWriteTime || !newer) return;
    if (exists && written.dwHighDateTime != 0) {
        *newer = CompareFileTime(&written, lastWriteTime) > 0 ? TRUE : FALSE;
        *lastWriteTime = written;
    } else {
        *newer = TRUE;
    }
}

CQualSetsStore::CQualSetsStore() = default;

// Defined here, where CQualSets is complete, because unique_ptr must be able to delete it.
CQualSetsStore::~CQualSetsStore() = default;

CQualSets* CQualSetsStore::get() const {
    return m_building ? nullptr : m_store.get();
}

void CQualSetsStore::load(const std::function<bool()>& constructClusterMgr,
                          const std::function<CString()>& findDatabasePath) {
    if (m_store || m_building) return;
    // Set before the callback, which may call load again; otherwise the nested call would start a
    // second build.
    m_building = true;
    // The mark goes however the build ends, so a failed build can be tried again.
    struct Unmark {
        bool& building;
        ~Unmark() { building = false; }
    } unmark{m_building};
    if (!constructClusterMgr || !constructClusterMgr()) return;
    const CString path = findDatabasePath ? findDatabasePath() : CString();
    if (!path.IsEmpty()) m_store = std::make_unique<CQualSets>(path);
}
