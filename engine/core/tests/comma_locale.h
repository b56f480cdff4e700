// Puts the process into a locale whose decimal point is ",", for tests of locale-free number text.
#pragma once

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// An installed German or French locale, or else de_DE compiled with localedef into the artifacts
// folder (LOCPATH). False when neither is possible; the locale is then unchanged.
inline bool useCommaLocale() {
    auto hasComma = [] { return std::localeconv()->decimal_point[0] == ','; };
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name) && hasComma()) return true;
    }
    namespace fs = std::filesystem;
    const fs::path root = fs::path(VODID_ARTIFACTS_DIR) / "locales";
    const fs::path target = root / "de_DE.UTF-8";
    std::error_code ec;
    if (!fs::exists(target / "LC_NUMERIC", ec)) {
        // Built beside the target and renamed into place, so parallel test processes never see half a locale.
        const fs::path staging = root / ("staging-" + std::to_string(getpid()));
        fs::create_directories(staging, ec);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (staging / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) fs::rename(staging / "de_DE.UTF-8", target, ec);
        fs::remove_all(staging, ec);
    }
    setenv("LOCPATH", root.c_str(), 1);
    const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") && hasComma();
    if (!ok) std::setlocale(LC_ALL, "C");
    return ok;
}
