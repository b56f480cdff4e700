// Test support: a private folder under /tmp (mode 0700, from mkdtemp), removed with all it holds when the
// object goes. path() is empty when the folder could not be made; tests check ok() before they use it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vodid::test {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "vodid-test") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace vodid::test
