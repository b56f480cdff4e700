// The hive files: where they live, loading with a cache, and locked read-modify-write with atomic replace.
//
// Files under the registry folder (VODID_REGISTRY, else $XDG_DATA_HOME/vodid/registry, else
// ~/.local/share/vodid/registry, and /var/lib/vodid/registry for root):
//   HKEY_LOCAL_MACHINE.hive, HKEY_CURRENT_USER.hive   the hives (text, see hive_format.h)
//   .HKEY_LOCAL_MACHINE.lock, ...                     advisory locks (flock) held while modifying
// The machine hive is created readable by all (0644), the user hive and the lock files owner-only (0600);
// a replaced hive keeps the permissions of the file it replaces.
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes. A hive file is never changed in place: a writer
// takes the exclusive lock, reloads, changes, writes a temporary file, fsyncs it and renames it over the
// hive. Readers therefore need no lock; they reuse the parsed tree while the file at the path is still the
// inode they parsed (which they keep open, so it cannot be reused).
#pragma once

#include "platform/registry/key_node.h"

#include <mutex>
#include <string>
#include <vector>

namespace vodid::registry {

enum class Hive { Machine = 0, User = 1 };
constexpr int kHiveCount = 2;

// A key's place: its hive and the names from the hive's root.
struct KeyPath {
    Hive hive = Hive::Machine;
    std::vector<std::u16string> parts;
};

// The place of a predefined root (HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes); false for
// any other handle.
bool predefinedKeyPath(HKEY key, KeyPath& out);

// The node at a path below root, or null.
KeyNode* findPath(KeyNode& root, const std::vector<std::u16string>& parts);

// The registry folder as the environment names it now.
std::string registryFolder();

// Forgets the parsed trees of this process; the next access reads the files again.
void dropCachedHives();

// One access to the store. Holds the process-wide store mutex for its lifetime; a writing transaction
// also holds the file lock of every hive it opened. Changes are made on the cached trees and written by
// commit(); a write transaction that ends without a successful commit drops those trees from the cache.
class Transaction {
public:
    explicit Transaction(bool write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Loads (and for writing, locks) a hive. ERROR_SUCCESS, or ERROR_BADDB for a corrupt file,
    // ERROR_ACCESS_DENIED, ERROR_CANTOPEN/ERROR_CANTREAD for other failures.
    LONG open(Hive hive);
    KeyNode& root(Hive hive);
    void markDirty(Hive hive) { dirty_[static_cast<int>(hive)] = true; }
    // Writes every dirty hive. ERROR_SUCCESS or ERROR_CANTWRITE / ERROR_ACCESS_DENIED.
    LONG commit();

private:
    std::unique_lock<std::mutex> guard_;
    bool write_;
    bool opened_[kHiveCount] = {};
    bool dirty_[kHiveCount] = {};
    int lockFd_[kHiveCount] = {-1, -1};
    std::string folder_;
};

} // namespace vodid::registry
