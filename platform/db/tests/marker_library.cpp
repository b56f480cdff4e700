// A library that tells when it has been loaded: its constructor leaves an empty file named as the
// library with ".loaded" appended. Tests hand it to every path that could load a library and check
// that the file never appears. It also has the entry point of a SQLite extension, so that a load that
// did happen succeeds and cannot hide behind an error.
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

__attribute__((constructor)) void markLoaded() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&markLoaded), &info) || !info.dli_fname) return;
    const std::string path = std::string(info.dli_fname) + ".loaded";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(void*, char**, const void*) {
    return 0;
}
