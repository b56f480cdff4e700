// Text form of a hive file.
//
//   vodid-registry 1
//   key <last-write> "Name" "Sub"          one line per key, its full path as quoted names
//   val "Name" sz "text"                   values of the key above, in their order
//
// Value forms: sz, expand_sz "text"; multi_sz "a" "b" ...; dword N; qword N; binary <hex>;
// hex(<type>) <hex> for any data that the readable forms would not give back byte for byte (odd sizes,
// strings without their terminator, other types). Quoted text is UTF-8 with \\ \" \n \r \t and \uXXXX
// (control characters, lone surrogates), so every UTF-16 name and value comes back exactly.
#pragma once

#include "platform/registry/key_node.h"

#include <string>
#include <string_view>

namespace vodid::registry {

std::string serializeHive(const KeyNode& root);
// Replaces root's contents; false (root left empty) on a malformed file, with a reason in *error.
bool parseHive(std::string_view text, KeyNode& root, std::string* error);

} // namespace vodid::registry
