// In-memory tree of one hive: keys with case-preserving names, looked up ignoring case, and their values.
#pragma once

#include "platform/registry/reg_types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vodid::registry {

// Folds a key or value name for comparison ignoring case (ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters; other characters compare exactly).
std::u16string foldName(std::u16string_view name);

struct RegValue {
    std::u16string name; // empty: the key's default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Current time as a FILETIME count (100 ns since 1601).
uint64_t fileTimeNow();

class KeyNode {
public:
    std::u16string name;
    uint64_t lastWrite = 0;
    std::vector<RegValue> values;                               // in the order they were first set
    std::map<std::u16string, std::unique_ptr<KeyNode>> subkeys; // by folded name: enumeration order

    KeyNode* child(std::u16string_view childName) const;
    // Finds or creates a direct subkey; *created tells which.
    KeyNode& ensureChild(std::u16string_view childName, bool* created = nullptr);
    bool removeChild(std::u16string_view childName);

    const RegValue* value(std::u16string_view valueName) const;
    void setValue(std::u16string_view valueName, DWORD type, const BYTE* data, size_t size);
    bool removeValue(std::u16string_view valueName);

    void touch() { lastWrite = fileTimeNow(); }
};

} // namespace vodid::registry
