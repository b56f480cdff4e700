/*
 * Builds request frames byte by byte and moves them over a plain socket, without the proxy layer.
 * request_header makes a payload, frame_of puts its length in front and send_all writes the
 * result; open_raw uses all three after connecting and reading the greeting.
 */
#include "platform/rpc/tests/helpers/raw_peer.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/rpc/connection.h"
#include "platform/rpc/tests/helpers/test_types.h"
#include "platform/rpc/transport.h"

namespace {

void put_bytes(std::vector<uint8_t>& b, const void* p, size_t n) {
    const size_t at = b.size();
    b.resize(at + n);
    // An empty vector may give a null data pointer, which memcpy must not get even for 0 bytes.
    if (n) std::memcpy(b.data() + at, p, n);
}
template <class T> void put(std::vector<uint8_t>& b, const T& v) {
    put_bytes(b, &v, sizeof v);
}

} // namespace

std::vector<uint8_t> frame_of(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f;
    put(f, static_cast<uint32_t>(payload.size()));
    put_bytes(f, payload.data(), payload.size());
    return f;
}

std::vector<uint8_t> request_header(uint32_t callId, uint8_t op, uint64_t oid, const IID& iid) {
    // Fields follow each other without padding, in host byte order: 1 + 4 + 1 + 8 + 16 = 30 bytes.
    std::vector<uint8_t> b = {vodid::rpc::kRequest};
    put(b, callId);
    b.push_back(op);
    put(b, oid);
    put(b, iid);
    return b;
}

std::vector<uint8_t> query_burst(int count) {
    std::vector<uint8_t> burst;
    for (int i = 0; i < count; ++i) {
        // Call id 1 is taken by open_raw's class object request, so a count of 4 uses ids 2 to 5.
        auto f = frame_of(
            request_header(static_cast<uint32_t>(i + 2), vodid::rpc::kOpQueryInterface, 1, IID_IUnknown));
        put_bytes(burst, f.data(), f.size());
    }
    return burst;
}

int open_raw(const std::string& socketPath, bool withClassObject) {
    int fd = -1;
    if (FAILED(vodid::rpc::connect_unix(socketPath, fd))) return -1;
    std::vector<uint8_t> hello;
    if (!vodid::rpc::read_frame(fd, hello, 64)) {
        close(fd);
        return -1;
    }
    if (!withClassObject) return fd;
    std::vector<uint8_t> get = request_header(1, vodid::rpc::kOpGetClassObject, 0, IID_IUnknown);
    put(get, CLSID_RpcTest);
    const auto f = frame_of(get);
    std::vector<uint8_t> reply;
    // The reply: type, call id, HRESULT, ran, then the object reference (kind 1, object id 1).
    if (!send_all(fd, f.data(), f.size()) || !vodid::rpc::read_frame(fd, reply, 4096) || reply.size() < 20 ||
        reply[0] != vodid::rpc::kReply || reply[11] != 1) {
        close(fd);
        return -1;
    }
    return fd;
}

bool send_all(int fd, const uint8_t* b, size_t n) {
    while (n) {
        // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE and end the process instead of
        // returning EPIPE.
        const ssize_t w = send(fd, b, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        b += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool closed_by_server(int fd) {
    for (;;) {
        char buf[4096];
        // Does not block: an open connection with nothing to read fails with EAGAIN, which counts
        // as not closed.
        const ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (r == 0) return true;
        if (r < 0) return errno == ECONNRESET || errno == EPIPE;
    }
}
