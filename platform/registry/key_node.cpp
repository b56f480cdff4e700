/*
 * Implements the in-memory key tree: name folding, timestamps, and lookup and change of subkeys
 * and values. Subkeys are found in a map by their folded name, while values are scanned in order
 * and compared character by character with the same folding. Each successful change stamps the
 * node it was made on, but not the nodes above it.
 */
#include "platform/registry/key_node.h"

#include <algorithm>
#include <ctime>

namespace vodid::registry {

namespace {

// Maps lower case to upper case one UTF-16 unit at a time, so a folded name keeps its length,
// which equalFolded() relies on.
char16_t foldChar(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    // 0xF7 is the division sign, not a letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    // Here capitals are even and small letters odd, so 0x101 becomes 0x100. From 0x139 to 0x148
    // the parity is reversed: 0x13A becomes 0x139.
    if (c >= 0x100 && c <= 0x137 && (c & 1)) return static_cast<char16_t>(c - 1);
    if (c >= 0x139 && c <= 0x148 && !(c & 1)) return static_cast<char16_t>(c - 1);
    if (c >= 0x14A && c <= 0x177 && (c & 1)) return static_cast<char16_t>(c - 1);
    if ((c == 0x17A || c == 0x17C || c == 0x17E)) return static_cast<char16_t>(c - 1);
    // Final sigma, 0x3C2, is left out because 0x3A2 is not a letter.
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

bool equalFolded(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldChar(a[i]) != foldChar(b[i])) return false;
    return true;
}

} // namespace

std::u16string foldName(std::u16string_view name) {
    std::u16string out(name);
    for (auto& c : out)
        c = foldChar(c);
    return out;
}

uint64_t fileTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    constexpr uint64_t epochDelta = 116444736000000000ull; // 1601 to 1970 in 100 ns
    // Seconds become 100 ns units and the rest is cut: 1 s and 250 ns after 1970 adds 10000002.
    return epochDelta + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

KeyNode* KeyNode::child(std::u16string_view childName) const {
    auto it = subkeys.find(foldName(childName));
    return it == subkeys.end() ? nullptr : it->second.get();
}

// An existing child keeps its stored spelling and timestamp; a new one stamps both itself and this
// node.
KeyNode& KeyNode::ensureChild(std::u16string_view childName, bool* created) {
    auto folded = foldName(childName);
    auto it = subkeys.find(folded);
    if (it != subkeys.end()) {
        if (created) *created = false;
        return *it->second;
    }
    auto node = std::make_unique<KeyNode>();
    node->name = std::u16string(childName);
    node->touch();
    // Taken before the pointer is moved into the map; the node itself stays where it is on the
    // heap.
    KeyNode& ref = *node;
    subkeys.emplace(std::move(folded), std::move(node));
    touch();
    if (created) *created = true;
    return ref;
}

// The map owns the nodes, so the whole subtree goes and pointers into it become invalid.
bool KeyNode::removeChild(std::u16string_view childName) {
    if (subkeys.erase(foldName(childName)) == 0) return false;
    touch();
    return true;
}

// The pointer is good only until this node's values are next changed.
const RegValue* KeyNode::value(std::u16string_view valueName) const {
    for (const auto& v : values)
        if (equalFolded(v.name, valueName)) return &v;
    return nullptr;
}

// Overwriting keeps the value's position and first spelling. data must not point into the value
// being replaced.
void KeyNode::setValue(std::u16string_view valueName, DWORD type, const BYTE* data, size_t size) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const RegValue& v) { return equalFolded(v.name, valueName); });
    if (it == values.end()) {
        values.push_back({std::u16string(valueName), type, {}});
        // push_back may have moved the vector's storage, so the iterator is taken afresh.
        it = values.end() - 1;
    }
    it->type = type;
    it->data.assign(data, data + size);
    touch();
}

bool KeyNode::removeValue(std::u16string_view valueName) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const RegValue& v) { return equalFolded(v.name, valueName); });
    if (it == values.end()) return false;
    values.erase(it);
    touch();
    return true;
}

} // namespace vodid::registry
