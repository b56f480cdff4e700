// Unix-domain sockets of the cross-process layer: the runtime folder, the socket of a class, framed
// sends and receives, and the peer's credentials.
//
// The runtime folder is VODID_RUNTIME when set, else $XDG_RUNTIME_DIR/vodid, else /run/vodid for root,
// else /tmp/vodid-<uid>. Services (AppID with LocalService) are reached in VODID_RUNTIME or /run/vodid.
// Folders are made owner-only (0700; /run/vodid 0770 so that a service's group may reach it) and are
// used only when they are not symbolic links, belong to this user or root, and nobody else may write
// into them. Socket files are made 0660.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/guid.h"
#include "platform/base/win_types.h"

#include "platform/rpc/rpc.h"

namespace vodid::rpc {

// The folder for sockets (made if missing). E_ACCESSDENIED when it is unsafe to use.
HRESULT runtime_dir(std::string& dir, bool forService = false);
// A server name (COSERVERINFO) names a folder of its own below the runtime folder, so it must be plain:
// 1 to kMaxServerNameLength ASCII letters, digits, '-', '_' and '.', not starting with '.'. The empty
// name is the local default (the runtime folder itself).
inline constexpr size_t kMaxServerNameLength = 32;
bool is_plain_server_name(const std::u16string& name);
// The folder of server `serverName` (made if missing): the runtime folder, or <runtime>/<serverName>.
// CO_E_BAD_SERVER_NAME for a name that is not plain.
HRESULT server_dir(const std::u16string& serverName, bool forService, std::string& dir);
// <server folder>/{CLSID} for a class's class objects.
HRESULT class_socket_path(REFCLSID clsid, bool forService, std::string& path,
                          const std::u16string& serverName = {});

// Listens on path (0660); a stale socket file whose owner is gone is replaced.
// HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) when a live server listens there.
HRESULT listen_unix(const std::string& path, int& fd);
// Connects to path: S_OK, or HRESULT for "nobody listens" (RPC_S_SERVER_UNAVAILABLE_HR) and others.
HRESULT connect_unix(const std::string& path, int& fd);

// Sends one frame (length, then the bytes), waiting as long as it takes; false when the peer is gone.
bool send_frame(int fd, const uint8_t* data, size_t n);
// Writes what the socket takes now of iov without waiting: false on an error (the peer is gone), else
// `written` holds the bytes sent (0 when the socket is full).
bool send_some(int fd, const iovec* iov, int n, size_t& written);
// Waits until fd takes bytes: false when it did not within timeoutMs or the peer is gone.
bool wait_writable(int fd, int timeoutMs);

// Reads one frame into out. False on end of stream, error, or a frame longer than maxBytes.
bool read_frame(int fd, std::vector<uint8_t>& out, uint32_t maxBytes);
// The two halves of read_frame: the length word (waits as long as it takes), then the payload, whose
// bytes must keep coming: a pause longer than stallMs ends the read (false). Resident memory grows
// only as bytes arrive.
bool read_frame_length(int fd, uint32_t& len);
bool read_frame_payload(int fd, std::vector<uint8_t>& out, uint32_t len, int stallMs);

// Reads what the socket holds, up to cap bytes, waiting for the first byte (stallMs < 0: as long as it
// takes; else at most stallMs). False on end of stream, an error, or the wait running out.
bool recv_some(int fd, uint8_t* p, size_t cap, size_t& got, int stallMs);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
bool peer_credentials(int fd, PeerCredentials& out);

} // namespace vodid::rpc
