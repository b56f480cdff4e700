/*
 * Finds or makes the folders for Unix-domain sockets, opens sockets there and moves
 * length-prefixed frames over them. A path is built from the runtime folder, an optional server
 * name and a class id; listen_unix and connect_unix then turn it into a descriptor that the caller
 * owns and closes. A frame is a 32-bit length in the machine's own byte order followed by that
 * many bytes. Blocking helpers loop until all bytes have moved, while send_some and recv_some
 * report partial progress. Nothing is kept between calls, so callers must keep the writers of one
 * descriptor from interleaving.
 */
#include "platform/rpc/transport.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vodid::rpc {
namespace {

// The Win32 code that listen_unix wraps in an HRESULT when a live server already holds the path.
constexpr DWORD kErrorAlreadyExists = 183;

// Makes dir and its missing parents (mode for the ones made), then checks that it is safe to use.
HRESULT ensure_dir(const std::string& dir, mode_t mode) {
    if (dir.empty() || dir[0] != '/') return E_INVALIDARG;
    // Stops at each slash and at the end: "/run/vodid" makes "/run", then "/run/vodid". A part
    // that already exists is accepted and keeps its mode.
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return E_ACCESSDENIED;
    }
    struct stat st {};
    // lstat does not follow a link in the last component, so a symbolic link is seen as a link and
    // fails the directory test.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return E_ACCESSDENIED;
    if (st.st_uid != geteuid() && st.st_uid != 0) return E_ACCESSDENIED;
    // Nobody else may place sockets here; a root-owned folder may be shared with a service's group.
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_uid != 0)) return E_ACCESSDENIED;
    return S_OK;
}

bool make_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The terminating zero has to fit too, hence >=. With the 108 bytes Linux has, the longest
    // path is 107.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Sends all buffers, however the kernel splits them. The local array has two slots, so n must not
// exceed 2; copies are used because the entries are moved forward after a partial send.
bool write_all(int fd, const iovec* iov, int n) {
    iovec v[2];
    for (int i = 0; i < n; ++i)
        v[i] = iov[i];
    int first = 0;
    while (first < n) {
        msghdr msg{};
        msg.msg_iov = v + first;
        msg.msg_iovlen = static_cast<size_t>(n - first);
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error; otherwise SIGPIPE could end the
        // process.
        ssize_t w = sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        size_t done = static_cast<size_t>(w);
        // Skips the buffers sent in full. With lengths 4 and 10 and 6 bytes sent, the first is
        // dropped and the second continues at offset 2 with 8 left.
        while (first < n && done >= v[first].iov_len) {
            done -= v[first].iov_len;
            ++first;
        }
        if (first < n) {
            v[first].iov_base = static_cast<char*>(v[first].iov_base) + done;
            v[first].iov_len -= done;
        }
    }
    return true;
}

// Reads n bytes; with stallMs >= 0 each wait for more bytes lasts at most that long.
bool read_exact(int fd, void* p, size_t n, int stallMs = -1) {
    auto* b = static_cast<uint8_t*>(p);
    while (n) {
        // With a limit the call must not block by itself, so it returns at once and poll does the
        // waiting. The limit starts anew after each piece received; it does not cap the whole
        // read.
        ssize_t r = recv(fd, b, n, stallMs >= 0 ? MSG_DONTWAIT : 0);
        // The peer closed its end. This is a failure even after some of the n bytes have come.
        if (r == 0) return false;
        if (r < 0) {
            if (errno == EINTR) continue;
            if (stallMs < 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
            pollfd pfd{fd, POLLIN, 0};
            const int rc = poll(&pfd, 1, stallMs);
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) return false; // the sender stalled
            continue;
        }
        b += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

} // namespace

HRESULT runtime_dir(std::string& dir, bool forService) {
    const char* env = std::getenv("VODID_RUNTIME");
    if (env && *env) {
        dir = env;
        // Drops trailing slashes so that later joins give one separator, but keeps a lone "/".
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return ensure_dir(dir, 0700);
    }
    if (forService || geteuid() == 0) {
        dir = "/run/vodid";
        return ensure_dir(dir, geteuid() == 0 ? 0770 : 0700);
    }
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored and the /tmp folder is used instead.
    if (xdg && *xdg == '/') {
        dir = std::string(xdg) + "/vodid";
        return ensure_dir(dir, 0700);
    }
    dir = "/tmp/vodid-" + std::to_string(geteuid());
    return ensure_dir(dir, 0700);
}

bool is_plain_server_name(const std::u16string& name) {
    if (name.empty() || name.size() > kMaxServerNameLength || name[0] == u'.') return false;
    for (char16_t ch : name) {
        const bool ok = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                        (ch >= u'0' && ch <= u'9') || ch == u'-' || ch == u'_' || ch == u'.';
        if (!ok) return false;
    }
    // With slashes and a leading dot already ruled out, the name stays a single path component.
    // "a.b" passes and "a..b" does not.
    return name.find(u"..") == std::u16string::npos;
}

HRESULT server_dir(const std::u16string& serverName, bool forService, std::string& dir) {
    if (!serverName.empty() && !is_plain_server_name(serverName)) return CO_E_BAD_SERVER_NAME;
    // The parent must exist and pass its checks before the name is appended; dir holds the
    // parent's path from here on.
    HRESULT hr = runtime_dir(dir, forService);
    if (FAILED(hr) || serverName.empty()) return hr;
    // Plain ASCII, so its UTF-8 form is the same characters.
    dir += '/';
    for (char16_t ch : serverName)
        dir += static_cast<char>(ch);
    // Below root's /run/vodid a name's folder is shared with the services' group as /run/vodid is.
    const char* env = std::getenv("VODID_RUNTIME");
    // Mirrors the choice in runtime_dir, where VODID_RUNTIME comes first and gives an owner-only
    // folder even for root.
    const bool shared = !(env && *env) && geteuid() == 0;
    return ensure_dir(dir, shared ? 0770 : 0700);
}

HRESULT class_socket_path(REFCLSID clsid, bool forService, std::string& path,
                          const std::u16string& serverName) {
    std::string dir;
    HRESULT hr = server_dir(serverName, forService, dir);
    if (FAILED(hr)) return hr;
    path = dir + "/" + vodid::guidToUtf8(clsid);
    sockaddr_un addr;
    // The address is built just to test the length, so a path too long for a socket is reported
    // here and not at bind or connect.
    return make_address(path, addr) ? S_OK : E_INVALIDARG;
}

HRESULT listen_unix(const std::string& path, int& fd) {
    fd = -1;
    sockaddr_un addr;
    if (!make_address(path, addr)) return E_INVALIDARG;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return E_FAIL;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EADDRINUSE) {
            close(s);
            return E_ACCESSDENIED;
        }
        // The file exists, but that does not tell whether anyone listens. A successful connection
        // means a live server; otherwise the file is treated as a leftover.
        int probe = -1;
        if (SUCCEEDED(connect_unix(path, probe))) {
            close(probe);
            close(s);
            return HRESULT_FROM_WIN32(kErrorAlreadyExists);
        }
        struct stat st {};
        // Removes the path only if it is a socket, so an ordinary file there is left alone, then
        // binds a second time.
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || unlink(path.c_str()) != 0 ||
            bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(s);
            return E_ACCESSDENIED;
        }
    }
    // bind creates the file under the process's umask, so the mode is set explicitly, before the
    // socket starts to listen.
    chmod(path.c_str(), 0660);
    if (listen(s, 64) != 0) {
        close(s);
        // Without this the bound file would stay behind with nobody listening.
        unlink(path.c_str());
        return E_FAIL;
    }
    fd = s;
    return S_OK;
}

HRESULT connect_unix(const std::string& path, int& fd) {
    fd = -1;
    sockaddr_un addr;
    if (!make_address(path, addr)) return E_INVALIDARG;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return E_FAIL;
    for (;;) {
        if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        if (errno == EINTR) continue;
        // Saved first because close may change errno.
        const int e = errno;
        close(s);
        if (e == EACCES || e == EPERM) return E_ACCESSDENIED;
        // Covers a missing file as well as a refused connection, both of which mean that no server
        // is there.
        return RPC_S_SERVER_UNAVAILABLE_HR;
    }
    fd = s;
    return S_OK;
}

bool send_frame(int fd, const uint8_t* data, size_t n) {
    if (n > UINT32_MAX) return false;
    uint32_t len = static_cast<uint32_t>(n);
    iovec iov[2] = {{&len, sizeof len}, {const_cast<uint8_t*>(data), n}};
    // An empty frame is the length word alone. A payload of 5 bytes puts 9 on the stream.
    return write_all(fd, iov, n ? 2 : 1);
}

bool send_some(int fd, const iovec* iov, int n, size_t& written) {
    written = 0;
    msghdr msg{};
    // sendmsg does not change the buffers. The caller has to advance them by written before the
    // next call.
    msg.msg_iov = const_cast<iovec*>(iov);
    msg.msg_iovlen = static_cast<size_t>(n);
    for (;;) {
        ssize_t w = sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w >= 0) {
            written = static_cast<size_t>(w);
            return true;
        }
        if (errno == EINTR) continue;
        // A full socket counts as success with written at 0; other errors end the connection for
        // the caller.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool wait_writable(int fd, int timeoutMs) {
    pollfd pfd{fd, POLLOUT, 0};
    for (;;) {
        const int rc = poll(&pfd, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        // POLLOUT may come together with an error or hang-up, in which case a write would fail, so
        // those bits are tested as well.
        return rc > 0 && (pfd.revents & POLLOUT) && !(pfd.revents & (POLLERR | POLLHUP));
    }
}

bool read_frame_length(int fd, uint32_t& len) {
    return read_exact(fd, &len, sizeof len);
}

// len must already be limited by the caller, since reserve asks for all of it at once. On failure
// out holds an incomplete payload.
bool read_frame_payload(int fd, std::vector<uint8_t>& out, uint32_t len, int stallMs) {
    out.clear();
    // Address space for the whole frame, but pages are touched only as the bytes arrive.
    out.reserve(len);
    constexpr size_t kChunk = 256 * 1024;
    size_t have = 0;
    while (have < len) {
        // Growing in steps matters because resize writes zeros and so touches the pages. A frame
        // of 600000 bytes is read as 262144, 262144 and 75712.
        size_t step = std::min<size_t>(len - have, kChunk);
        out.resize(have + step);
        if (!read_exact(fd, out.data() + have, step, stallMs)) return false;
        have += step;
    }
    return true;
}

bool recv_some(int fd, uint8_t* p, size_t cap, size_t& got, int stallMs) {
    got = 0;
    for (;;) {
        const ssize_t r = recv(fd, p, cap, stallMs >= 0 ? MSG_DONTWAIT : 0);
        // Returns with the first bytes that come, unlike read_exact, which waits for a full count.
        if (r > 0) {
            got = static_cast<size_t>(r);
            return true;
        }
        if (r == 0) return false;
        if (errno == EINTR) continue;
        if (stallMs < 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        pollfd pfd{fd, POLLIN, 0};
        const int rc = poll(&pfd, 1, stallMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false; // the sender stalled
    }
}

bool read_frame(int fd, std::vector<uint8_t>& out, uint32_t maxBytes) {
    uint32_t len = 0;
    // An oversized length is refused before memory is reserved. Its payload stays unread, so the
    // stream is no longer at a frame boundary and cannot be used for further frames.
    if (!read_frame_length(fd, len) || len > maxBytes) return false;
    return read_frame_payload(fd, out, len, -1);
}

bool peer_credentials(int fd, PeerCredentials& out) {
    ucred c{};
    socklen_t n = sizeof c;
    // The kernel supplies these values for the connected peer; they do not come from bytes the
    // peer sends.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &n) != 0 || n != sizeof c) return false;
    out.pid = c.pid;
    out.uid = c.uid;
    out.gid = c.gid;
    return true;
}

} // namespace vodid::rpc
