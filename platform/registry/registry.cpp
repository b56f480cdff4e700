/*
 * Implements the Win32 registry calls on top of the hive store. A handle is a number that the
 * handle table maps to a key path, not to a node, so each call looks the path up afresh inside its
 * own transaction. Reads go through resolveForRead; most writes go through resolveForWrite, mark
 * the hive dirty and commit. The table and the handle counter are shared by all threads under
 * handleMutex. QueryString and SetString offer the same access for whole strings.
 */
#include "platform/registry/registry.h"

#include "platform/registry/hive_store.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

using namespace vodid::registry;

namespace {

// Both limits count characters without a terminator.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

// The predefined flag decides what a missing key means: for a root it is merely not there yet, for
// any other handle the key has been deleted since it was opened.
struct OpenKey {
    KeyPath path;
    bool predefined = false;
};

// The mutex and the table are function statics, so they are ready even when static initialisers
// elsewhere make registry calls.
std::mutex& handleMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<uintptr_t, KeyPath>& handleTable() {
    static std::unordered_map<uintptr_t, KeyPath> table;
    return table;
}
// Guarded by handleMutex. Values run 0x1000, 0x1004, 0x1008 and so on and are not handed out again
// after a close, so a stale handle does not come to mean another key.
uintptr_t nextHandleValue = 0x1000;

// Copies the path out while the lock is held, so another thread may close the handle during the
// call without harm to the copy. Predefined roots are not in the table and need no lock.
bool lookupHandle(HKEY key, OpenKey& out) {
    if (predefinedKeyPath(key, out.path)) {
        out.predefined = true;
        return true;
    }
    std::lock_guard<std::mutex> lock(handleMutex());
    auto it = handleTable().find(reinterpret_cast<uintptr_t>(key));
    if (it == handleTable().end()) return false;
    out.path = it->second;
    out.predefined = false;
    return true;
}

HKEY newHandle(KeyPath path) {
    std::lock_guard<std::mutex> lock(handleMutex());
    uintptr_t value = nextHandleValue;
    nextHandleValue += 4;
    handleTable().emplace(value, std::move(path));
    return reinterpret_cast<HKEY>(value);
}

size_t textLength(LPCWSTR s) {
    size_t n = 0;
    if (s)
        while (s[n])
            ++n;
    return n;
}

// A null name becomes the empty name, which is the default value. The view points into the
// caller's string and must not outlive it.
std::u16string_view nameOf(LPCWSTR s) {
    return s ? std::u16string_view(s, textLength(s)) : std::u16string_view();
}

// Splits a subkey path at backslashes. A single trailing backslash is ignored; a leading one or an empty
// name inside is an error.
LONG splitPath(LPCWSTR subKey, std::vector<std::u16string>& parts) {
    auto text = nameOf(subKey);
    // "A\B\" gives A, B. With two trailing backslashes one is left over, which makes an empty last
    // part and fails.
    if (!text.empty() && text.back() == u'\\') text.remove_suffix(1);
    // Null, empty and a lone backslash all succeed with no parts, which callers take as the
    // handle's own key.
    if (text.empty()) return ERROR_SUCCESS;
    size_t pos = 0;
    while (true) {
        size_t end = text.find(u'\\', pos);
        auto part =
            text.substr(pos, end == std::u16string_view::npos ? std::u16string_view::npos : end - pos);
        if (part.empty()) return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        parts.emplace_back(part);
        if (end == std::u16string_view::npos) break;
        pos = end + 1;
    }
    return ERROR_SUCCESS;
}

// The node of an open key in a read transaction. A predefined root that has no key yet reads as empty.
LONG resolveForRead(Transaction& tx, HKEY key, OpenKey& ref, const KeyNode*& node) {
    // Shared by all calls and static, so the returned pointer stays valid; it is const, so no call
    // can add to it.
    static const KeyNode emptyNode;
    if (!lookupHandle(key, ref)) return ERROR_INVALID_HANDLE;
    if (LONG rc = tx.open(ref.path.hive); rc != ERROR_SUCCESS) return rc;
    node = findPath(tx.root(ref.path.hive), ref.path.parts);
    if (!node) {
        // The path of an ordinary handle existed when it was opened. If the key is later created
        // again under the same path, the handle works again.
        if (!ref.predefined) return ERROR_KEY_DELETED;
        node = &emptyNode;
    }
    return ERROR_SUCCESS;
}

// The node of an open key in a write transaction; a predefined root's key is created when missing.
LONG resolveForWrite(Transaction& tx, HKEY key, OpenKey& ref, KeyNode*& node) {
    if (!lookupHandle(key, ref)) return ERROR_INVALID_HANDLE;
    if (LONG rc = tx.open(ref.path.hive); rc != ERROR_SUCCESS) return rc;
    KeyNode& root = tx.root(ref.path.hive);
    node = findPath(root, ref.path.parts);
    if (!node) {
        if (!ref.predefined) return ERROR_KEY_DELETED;
        node = &root;
        for (const auto& part : ref.path.parts)
            node = &node->ensureChild(part);
        // The new root keys are a change of their own, so the hive is marked here and not left to
        // the caller.
        tx.markDirty(ref.path.hive);
    }
    return ERROR_SUCCESS;
}

// Splits the 64-bit time into halves: 0x0000000100000002 gives low 2 and high 1.
void setFileTime(PFILETIME ft, uint64_t t) {
    if (!ft) return;
    ft->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
    ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

// Key classes are not stored, and RegCreateKeyExW ignores the one it is given, so queries report
// an empty class. Without a size pointer the buffer is left alone, as its capacity is unknown.
void clearClass(LPWSTR cls, LPDWORD cchClass) {
    if (!cchClass) return;
    if (cls && *cchClass > 0) cls[0] = 0;
    *cchClass = 0;
}

// Copies a name with its terminator when the buffer (size in characters, terminator included) holds it.
LONG copyName(const std::u16string& name, LPWSTR buffer, LPDWORD cch) {
    // The size goes in with the terminator and comes out without it: "abc" needs at least 4 and
    // returns 3. On failure the buffer and the size stay unchanged, so the caller does not learn
    // the size needed.
    if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Hands out value data by the Win32 size rules.
LONG copyData(const RegValue& v, LPDWORD type, LPBYTE data, LPDWORD cbData) {
    // The type is reported even when the buffer turns out to be too small.
    if (type) *type = v.type;
    auto size = static_cast<DWORD>(v.data.size());
    if (!cbData) return ERROR_SUCCESS;
    // A null buffer is a successful size query. With 10 bytes stored and room for 4, the size
    // becomes 10, nothing is copied and the result is ERROR_MORE_DATA. The bytes go out as stored,
    // with no terminator added.
    if (data) {
        if (*cbData < size) {
            *cbData = size;
            return ERROR_MORE_DATA;
        }
        std::copy(v.data.begin(), v.data.end(), data);
    }
    *cbData = size;
    return ERROR_SUCCESS;
}

} // namespace

// Options and access mask are ignored. An empty subkey gives a second, independent handle to the
// same key, which needs its own RegCloseKey.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::u16string> parts;
    // A malformed path is reported as a missing key here, whereas RegCreateKeyExW passes on
    // ERROR_BAD_PATHNAME.
    if (LONG rc = splitPath(lpSubKey, parts); rc != ERROR_SUCCESS)
        return rc == ERROR_BAD_PATHNAME ? ERROR_FILE_NOT_FOUND : rc;
    Transaction tx(false);
    OpenKey ref;
    const KeyNode* node = nullptr;
    if (LONG rc = resolveForRead(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    KeyPath path = ref.path;
    for (const auto& part : parts) {
        node = node->child(part);
        if (!node) return ERROR_FILE_NOT_FOUND;
        // Takes the stored spelling of the name and not the caller's.
        path.parts.push_back(node->name);
    }
    *phkResult = newHandle(std::move(path));
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM, const void*,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::vector<std::u16string> parts;
    if (LONG rc = splitPath(lpSubKey, parts); rc != ERROR_SUCCESS) return rc;
    Transaction tx(true);
    OpenKey ref;
    KeyNode* node = nullptr;
    if (LONG rc = resolveForWrite(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    KeyPath path = ref.path;
    bool created = false;
    for (const auto& part : parts) {
        node = &node->ensureChild(part, &created);
        // Marked only when a key was added, so opening an existing path does not count as a
        // change.
        if (created) tx.markDirty(path.hive);
        path.parts.push_back(node->name);
    }
    // The handle and the disposition are given out after the commit, so a failed write leaves the
    // caller with a null handle and nothing to close.
    if (LONG rc = tx.commit(); rc != ERROR_SUCCESS) return rc;
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = newHandle(std::move(path));
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY hKey) {
    KeyPath ignored;
    // Predefined roots are not table entries; closing one succeeds and does nothing, and it stays
    // usable.
    if (predefinedKeyPath(hKey, ignored)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(handleMutex());
    // erase() returns the number of entries removed, so closing the same handle twice gives
    // ERROR_INVALID_HANDLE the second time.
    return handleTable().erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    // A buffer without a size is refused, because its capacity could not be checked.
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    Transaction tx(false);
    OpenKey ref;
    const KeyNode* node = nullptr;
    if (LONG rc = resolveForRead(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    const RegValue* v = node->value(nameOf(lpValueName));
    if (!v) return ERROR_FILE_NOT_FOUND;
    return copyData(*v, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                       DWORD cbData) {
    // Null data with size zero is allowed and stores an empty value. The data is not checked
    // against the type, so a string's terminator is stored only if cbData covers it.
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    if (textLength(lpValueName) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
    Transaction tx(true);
    OpenKey ref;
    KeyNode* node = nullptr;
    if (LONG rc = resolveForWrite(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    node->setValue(nameOf(lpValueName), dwType, lpData, cbData);
    tx.markDirty(ref.path.hive);
    return tx.commit();
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    Transaction tx(true);
    OpenKey ref;
    KeyNode* node = nullptr;
    if (LONG rc = resolveForWrite(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    if (!node->removeValue(nameOf(lpValueName))) return ERROR_FILE_NOT_FOUND;
    tx.markDirty(ref.path.hive);
    return tx.commit();
}

namespace {

// Deletes hKey\lpSubKey; `recursive` allows subkeys. An empty path means hKey's own key.
LONG deleteKey(HKEY hKey, LPCWSTR lpSubKey, bool recursive) {
    std::vector<std::u16string> parts;
    if (LONG rc = splitPath(lpSubKey, parts); rc != ERROR_SUCCESS)
        return rc == ERROR_BAD_PATHNAME ? ERROR_FILE_NOT_FOUND : rc;
    Transaction tx(true);
    OpenKey ref;
    if (!lookupHandle(hKey, ref)) return ERROR_INVALID_HANDLE;
    // Works on the full path because a key is removed through its parent. For a handle on A and
    // the subkey B\C, the parent is A\B and the child to remove is C.
    KeyPath full = ref.path;
    full.parts.insert(full.parts.end(), parts.begin(), parts.end());
    // Without this check the end() - 1 below would be undefined for an empty path.
    if (full.parts.empty() || (ref.predefined && parts.empty())) return ERROR_ACCESS_DENIED; // a root
    if (LONG rc = tx.open(full.hive); rc != ERROR_SUCCESS) return rc;
    KeyNode& root = tx.root(full.hive);
    std::vector<std::u16string> parentPath(full.parts.begin(), full.parts.end() - 1);
    KeyNode* parent = findPath(root, parentPath);
    KeyNode* target = parent ? parent->child(full.parts.back()) : nullptr;
    // Tells two cases apart: the key behind the handle is gone, or it exists and only the subkey
    // is missing.
    if (!target)
        return (!ref.predefined && !findPath(root, ref.path.parts)) ? ERROR_KEY_DELETED
                                                                    : ERROR_FILE_NOT_FOUND;
    // Values do not prevent a plain delete; subkeys do.
    if (!recursive && !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
    parent->removeChild(full.parts.back());
    tx.markDirty(full.hive);
    return tx.commit();
}

} // namespace

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    // Null is refused, but an empty string passes and deletes the handle's own key.
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return deleteKey(hKey, lpSubKey, false);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
    // With a subkey name that key goes too; with none, the key itself stays and just its values
    // and subkeys are removed.
    if (textLength(lpSubKey) > 0) return deleteKey(hKey, lpSubKey, true);
    Transaction tx(true);
    OpenKey ref;
    KeyNode* node = nullptr;
    if (LONG rc = resolveForWrite(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    if (node->values.empty() && node->subkeys.empty()) return ERROR_SUCCESS;
    node->values.clear();
    node->subkeys.clear();
    // The containers were cleared directly and not through the node's own methods, so touch() is
    // called here.
    node->touch();
    tx.markDirty(ref.path.hive);
    return tx.commit();
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    Transaction tx(false);
    OpenKey ref;
    const KeyNode* node = nullptr;
    if (LONG rc = resolveForRead(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    if (dwIndex >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // The index is a position in the current container, and every call is a separate transaction.
    // Deleting a subkey moves the later ones down, so a loop that deletes as it goes should keep
    // asking for index 0.
    const KeyNode& sub = *std::next(node->subkeys.begin(), dwIndex)->second;
    if (LONG rc = copyName(sub.name, lpName, lpcchName); rc != ERROR_SUCCESS) return rc;
    clearClass(lpClass, lpcchClass);
    setFileTime(lpftLastWriteTime, sub.lastWrite);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    Transaction tx(false);
    OpenKey ref;
    const KeyNode* node = nullptr;
    if (LONG rc = resolveForRead(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    if (dwIndex >= node->values.size()) return ERROR_NO_MORE_ITEMS;
    const RegValue& v = node->values[dwIndex];
    // The name is delivered before the data is checked. If the data then does not fit, the name
    // size has already been overwritten: for "abc" a 4 has become 3, and a retry must set it back
    // to 4 or the name no longer fits.
    if (LONG rc = copyName(v.name, lpValueName, lpcchValueName); rc != ERROR_SUCCESS) return rc;
    return copyData(v, lpType, lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
    Transaction tx(false);
    OpenKey ref;
    const KeyNode* node = nullptr;
    if (LONG rc = resolveForRead(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    clearClass(lpClass, lpcchClass);
    // Name lengths are in characters without the terminator and data lengths in bytes. With
    // subkeys "A" and "Files" the maximum is 5, so RegEnumKeyExW needs a buffer of 6.
    size_t maxSub = 0, maxName = 0, maxData = 0;
    for (const auto& [folded, sub] : node->subkeys)
        maxSub = std::max(maxSub, sub->name.size());
    for (const auto& v : node->values) {
        maxName = std::max(maxName, v.name.size());
        maxData = std::max(maxData, v.data.size());
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(node->subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSub);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(node->values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxData);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    setFileTime(lpftLastWriteTime, node->lastWrite);
    return ERROR_SUCCESS;
}

namespace vodid::registry {

// Leaves out empty on every error. Text of type REG_EXPAND_SZ is returned as stored, with its
// variables not expanded.
LSTATUS QueryString(HKEY hKey, LPCWSTR subKey, LPCWSTR valueName, std::u16string& out) {
    out.clear();
    Transaction tx(false);
    OpenKey ref;
    const KeyNode* node = nullptr;
    if (LONG rc = resolveForRead(tx, hKey, ref, node); rc != ERROR_SUCCESS) return rc;
    std::vector<std::u16string> parts;
    if (splitPath(subKey, parts) != ERROR_SUCCESS) return ERROR_FILE_NOT_FOUND;
    for (const auto& part : parts)
        if (!(node = node->child(part))) return ERROR_FILE_NOT_FOUND;
    const RegValue* v = node->value(nameOf(valueName));
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (v->type != REG_SZ && v->type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // Two bytes make one character, low byte first; an odd last byte is dropped, so 5 bytes give 2
    // characters.
    out.resize(v->data.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(v->data[2 * i] | (v->data[2 * i + 1] << 8));
    // Data may have been stored with or without a terminator, so trailing nulls are cut off. Nulls
    // inside the text stay.
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return ERROR_SUCCESS;
}

// Creates the subkey if needed and sets the value in a second, separate transaction. If that
// second step fails, a newly created key remains without the value.
LSTATUS SetString(HKEY hKey, LPCWSTR subKey, LPCWSTR valueName, const std::u16string& value) {
    HKEY key = nullptr;
    LONG rc =
        RegCreateKeyExW(hKey, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The size includes the terminator: "ab" is written as 6 bytes.
    rc = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    // Closed before the result is looked at, so the handle leaves the table on failure too.
    RegCloseKey(key);
    return rc;
}

} // namespace vodid::registry
