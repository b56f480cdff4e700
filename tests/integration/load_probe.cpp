// A library that records being loaded: on loading it creates a file beside itself, named after it with
// ".loaded" appended. It also has the entry point an SQLite extension needs, so that a loader that
// looks for one gets that far. The hostile-definition tests point their load attempts at a copy of it.
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

__attribute__((constructor)) void recordLoad() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&recordLoad), &info) || !info.dli_fname) return;
    const std::string marker = std::string(info.dli_fname) + ".loaded";
    int fd = open(marker.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
}

} // namespace

extern "C" int sqlite3_extension_init(void*, char**, const void*) {
    return 0;
}
