// Time-zone helpers for tests that need a zone other than the test run's UTC.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>

namespace zone_test {

// Whether the zone database has the named zone (without it the C library silently uses UTC).
inline bool haveZone(const char* name) {
    return access((std::string("/usr/share/zoneinfo/") + name).c_str(), R_OK) == 0;
}

// Pins the process' time zone for one test and restores the previous setting.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace zone_test
