// Whole files as bytes, for tests that check what is on disk.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace file_bytes {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace file_bytes
