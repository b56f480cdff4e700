/*
 * Sends one datagram per call to the socket that NOTIFY_SOCKET names, with a fresh descriptor each
 * time, so no state is kept between calls.
 */
#include "platform/service/systemd_notify.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vodid::service {

bool notifySystemd(std::string_view message) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || !*path) return false;
    size_t len = std::strlen(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A name as long as sun_path is refused, which leaves room for the ending null.
    if (len >= sizeof(addr.sun_path) || (path[0] != '/' && path[0] != '@')) return false;
    std::memcpy(addr.sun_path, path, len);
    if (path[0] == '@') addr.sun_path[0] = '\0';
    // An abstract name is exactly as long as stated, while a path also counts its null.
    socklen_t addrLen = socklen_t(offsetof(sockaddr_un, sun_path) + len + (path[0] == '@' ? 0 : 1));

    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ssize_t n;
    do {
        n = ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                     addrLen);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n == ssize_t(message.size());
}

} // namespace vodid::service
