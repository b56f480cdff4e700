// Readiness and status messages to systemd over the socket that NOTIFY_SOCKET names (a Unix datagram
// socket; a leading '@' names an abstract socket).
#pragma once

#include <string_view>

namespace vodid::service {

// Sends one message such as "READY=1\nSTATUS=Running". False when NOTIFY_SOCKET is not set or the
// message could not be sent.
bool notifySystemd(std::string_view message);

} // namespace vodid::service
