/*
 * Keeps one parsed tree per hive for the whole process and ties each to a text file that is
 * replaced, not edited. A Transaction takes the store mutex; its open() takes the hive's lock file
 * when writing and then lets refresh() reuse or reparse the tree. Callers reach the tree through
 * root(), call markDirty() after changing it, and finish with commit(), which skips hives not
 * marked. The caches are shared by all transactions, so they are touched only with the mutex held.
 */
#include "platform/registry/hive_store.h"

#include "platform/registry/hive_format.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vodid::registry {

namespace {

// Indexed by the numeric value of Hive, so the order must match the enum.
const char* const kHiveNames[kHiveCount] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

// Three states: not loaded; loaded and absent, with an empty tree and no descriptor; loaded from a
// file, with fd, dev and ino describing the file that root matches.
struct CachedHive {
    std::string path;
    bool loaded = false;
    bool absent = false; // no file: empty tree
    int fd = -1;         // the parsed file, kept open so its inode stays ours
    dev_t dev = 0;
    ino_t ino = 0;
    KeyNode root;

    // dev and ino may stay stale here because refresh() compares them only while loaded is true.
    void drop() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        loaded = false;
        absent = false;
        root = KeyNode();
    }
};

// Not recursive: a thread that already has a Transaction must not start another or call
// dropCachedHives().
std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}

CachedHive& cacheOf(Hive h) {
    static CachedHive caches[kHiveCount];
    return caches[static_cast<int>(h)];
}

LONG errnoToError(int e, LONG fallback) {
    return (e == EACCES || e == EPERM || e == EROFS) ? static_cast<LONG>(ERROR_ACCESS_DENIED) : fallback;
}

// Creates each prefix in turn: "/a/b" gives "/a", then "/a/b". Searching from pos + 1 steps over
// the leading slash, and EEXIST counts as success, so a folder made by another process meanwhile
// does no harm.
bool makeFolders(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// A write may accept only part of the data, so the loop continues from done. On failure errno is
// left for commit() to translate.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Brings the cache of a hive up to the file now at its path.
LONG refresh(CachedHive& c, const std::string& path) {
    // The folder is worked out anew for each transaction, so a changed environment can point the
    // same hive at another file.
    if (c.path != path) {
        c.drop();
        c.path = path;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file is an empty hive, not an error; any other stat failure is reported and
        // leaves the cached tree alone.
        if (errno != ENOENT) return errnoToError(errno, ERROR_CANTOPEN);
        if (!(c.loaded && c.absent)) {
            c.drop();
            c.loaded = c.absent = true;
        }
        return ERROR_SUCCESS;
    }
    // Only device and inode are compared, not size or time, so a hive file has to be replaced by
    // rename for a change to be noticed.
    if (c.loaded && !c.absent && st.st_dev == c.dev && st.st_ino == c.ino) return ERROR_SUCCESS;

    c.drop();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The file vanished between stat and open; starting over ends in the absent branch unless a
    // new file has appeared.
    if (fd < 0) return errno == ENOENT ? refresh(c, path) : errnoToError(errno, ERROR_CANTOPEN);
    struct stat fst {};
    std::string text;
    // Size and identity come from the open descriptor, since a rename may have put another file at
    // the path after the stat.
    bool ok = ::fstat(fd, &fst) == 0;
    if (ok) {
        text.resize(static_cast<size_t>(fst.st_size));
        size_t done = 0;
        while (ok && done < text.size()) {
            ssize_t n = ::read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // End of file before the expected size is a failure, so a partial text never reaches
            // the parser.
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
    }
    if (!ok) {
        ::close(fd);
        return ERROR_CANTREAD;
    }
    // loaded is still false here, so the next access tries the file again.
    if (!parseHive(text, c.root, nullptr)) {
        ::close(fd);
        return ERROR_BADDB;
    }
    c.fd = fd;
    c.dev = fst.st_dev;
    c.ino = fst.st_ino;
    c.loaded = true;
    return ERROR_SUCCESS;
}

} // namespace

bool predefinedKeyPath(HKEY key, KeyPath& out) {
    if (key == HKEY_CLASSES_ROOT) {
        out = {Hive::Machine, {u"SOFTWARE", u"Classes"}};
    } else if (key == HKEY_LOCAL_MACHINE) {
        out = {Hive::Machine, {}};
    } else if (key == HKEY_CURRENT_USER) {
        out = {Hive::User, {}};
    } else {
        return false;
    }
    return true;
}

// An empty path yields root itself.
KeyNode* findPath(KeyNode& root, const std::vector<std::u16string>& parts) {
    KeyNode* node = &root;
    for (const auto& part : parts) {
        node = node->child(part);
        if (!node) return nullptr;
    }
    return node;
}

std::string registryFolder() {
    if (const char* env = std::getenv("VODID_REGISTRY"); env && *env) return env;
    if (::geteuid() == 0) return "/var/lib/vodid/registry";
    // A relative XDG_DATA_HOME is ignored and the home folder is used instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/vodid/registry";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    return home + "/.local/share/vodid/registry";
}

void dropCachedHives() {
    std::lock_guard<std::mutex> lock(storeMutex());
    for (int i = 0; i < kHiveCount; ++i)
        cacheOf(static_cast<Hive>(i)).drop();
}

// guard_ is declared first, so the mutex is held before the environment is read. folder_ then
// stays fixed, which keeps lock and hive files in one folder.
Transaction::Transaction(bool write) : guard_(storeMutex()), write_(write), folder_(registryFolder()) {}

// guard_ is released only after this body, so the caches are dropped under the mutex.
Transaction::~Transaction() {
    for (int i = 0; i < kHiveCount; ++i) {
        // The tree may have been changed without reaching the file: reload next time.
        if (write_ && opened_[i] && dirty_[i]) cacheOf(static_cast<Hive>(i)).drop();
        if (lockFd_[i] >= 0) ::close(lockFd_[i]); // releases the flock
    }
}

LONG Transaction::open(Hive hive) {
    int i = static_cast<int>(hive);
    if (opened_[i]) return ERROR_SUCCESS;
    std::string path = folder_ + "/" + kHiveNames[i] + ".hive";
    if (write_) {
        if (!makeFolders(folder_)) return errnoToError(errno, ERROR_CANTWRITE);
        std::string lockPath = folder_ + "/." + kHiveNames[i] + ".lock";
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); // only writers may hold it
        if (fd < 0) return errnoToError(errno, ERROR_CANTWRITE);
        // The lock sits on a separate file because commit() replaces the hive's inode. It is taken
        // before refresh(), so no other locking writer can replace the hive between the reload and
        // the commit.
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd);
                return ERROR_CANTWRITE;
            }
        }
        lockFd_[i] = fd;
    }
    LONG rc = refresh(cacheOf(hive), path);
    if (rc != ERROR_SUCCESS) return rc;
    opened_[i] = true;
    return ERROR_SUCCESS;
}

KeyNode& Transaction::root(Hive hive) {
    return cacheOf(hive).root;
}

// Hives are written one after another: if the second fails, the first stays committed and its
// dirty flag is already clear.
LONG Transaction::commit() {
    static unsigned counter = 0;
    for (int i = 0; i < kHiveCount; ++i) {
        if (!write_ || !opened_[i] || !dirty_[i]) continue;
        CachedHive& c = cacheOf(static_cast<Hive>(i));
        std::string text = serializeHive(c.root);
        // The temporary file shares the hive's folder so that rename stays within one file system.
        // Process id and counter keep names apart.
        std::string tmp = c.path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++counter);
        // The machine hive is readable by every user; a user's own hive only by its owner.
        mode_t mode = static_cast<Hive>(i) == Hive::User ? 0600 : 0644;
        int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) return errnoToError(errno, ERROR_CANTWRITE);
        struct stat old {};
        // The mode given to open is cut by the umask; fchmod restores the old file's permission
        // bits exactly.
        if (c.fd >= 0 && ::fstat(c.fd, &old) == 0) ::fchmod(fd, old.st_mode & 07777);
        struct stat st {};
        // Syncing before the rename means the path never names a file whose data is not yet on
        // disk.
        if (!writeAll(fd, text) || ::fsync(fd) != 0 || ::fstat(fd, &st) != 0 ||
            ::rename(tmp.c_str(), c.path.c_str()) != 0) {
            // close and unlink may overwrite errno.
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return errnoToError(e, ERROR_CANTWRITE);
        }
        // Syncing the folder makes the rename itself durable. It is best effort, as the new file
        // is already in place.
        if (int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        // The cache adopts the new file's descriptor and identity, so the next refresh() matches
        // it and does not parse it again.
        if (c.fd >= 0) ::close(c.fd);
        c.fd = fd;
        c.dev = st.st_dev;
        c.ino = st.st_ino;
        c.absent = false;
        dirty_[i] = false;
    }
    return ERROR_SUCCESS;
}

} // namespace vodid::registry
