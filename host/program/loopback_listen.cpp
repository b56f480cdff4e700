// Served over VNC (a session without a display), the host's window is reached on the loopback interface
// only. Qt's VNC server listens on every interface and asks for no password, so while the host runs on
// that platform its binds to the any-address are turned into binds to loopback: 127.0.0.1 for IPv4, and
// a dual-stack IPv6 socket becomes an IPv4 socket on 127.0.0.1 at the same port (the descriptor, its
// flags and its address reuse kept), where a viewer of "localhost" finds it. The executable's bind comes
// before the C library's for every library the process loads.
#include "host/program/loopback_listen.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

std::atomic<bool> loopbackOnly{false};

using BindFunction = int (*)(int, const sockaddr*, socklen_t);

BindFunction realBind() {
    static const BindFunction real = reinterpret_cast<BindFunction>(dlsym(RTLD_NEXT, "bind"));
    return real;
}

// The dual-stack socket fd replaced by an IPv4 socket of its type bound to 127.0.0.1:port.
int bindIPv4LoopbackInstead(int fd, in_port_t port) {
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0) return -1;
    const int statusFlags = fcntl(fd, F_GETFL);
    const int descriptorFlags = fcntl(fd, F_GETFD);
    int reuse = 0;
    size = sizeof reuse;
    getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &size);

    const int replacement = socket(AF_INET, type, 0);
    if (replacement < 0) return -1;
    if (reuse) setsockopt(replacement, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = port;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = realBind()(replacement, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc == 0) {
        rc = dup3(replacement, fd, (descriptorFlags >= 0 && (descriptorFlags & FD_CLOEXEC)) ? O_CLOEXEC : 0);
        if (rc >= 0) {
            rc = 0;
            if (statusFlags >= 0) fcntl(fd, F_SETFL, statusFlags);
        }
    }
    const int saved = errno;
    close(replacement);
    errno = saved;
    return rc;
}

} // namespace

extern "C" int bind(int fd, const sockaddr* addr, socklen_t len) {
    if (loopbackOnly.load() && addr) {
        if (addr->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
            sockaddr_in address;
            std::memcpy(&address, addr, sizeof address);
            if (address.sin_addr.s_addr == htonl(INADDR_ANY)) {
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                return realBind()(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            }
        } else if (addr->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
            sockaddr_in6 address;
            std::memcpy(&address, addr, sizeof address);
            if (IN6_IS_ADDR_UNSPECIFIED(&address.sin6_addr))
                return bindIPv4LoopbackInstead(fd, address.sin6_port);
        }
    }
    return realBind()(fd, addr, len);
}

namespace vodid::host {

void listenOnLoopbackOnlyWhenServedOverVnc(int argc, char** argv) {
    std::string_view platform;
    if (const char* env = std::getenv("QT_QPA_PLATFORM")) platform = env;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if ((a == "-platform" || a == "--platform") && i + 1 < argc)
            platform = argv[i + 1];
        else if (a.starts_with("-platform=") || a.starts_with("--platform="))
            platform = a.substr(a.find('=') + 1);
    }
    loopbackOnly = platform.starts_with("vnc");
}

} // namespace vodid::host
