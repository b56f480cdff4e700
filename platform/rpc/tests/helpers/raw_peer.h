// A peer that speaks the call layer's frames by hand, for tests and benchmarks that play a hostile
// client: malformed or huge frames, requests sent without reading a reply.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/guid.h"

// The frame around payload: its length word, then the bytes.
std::vector<uint8_t> frame_of(const std::vector<uint8_t>& payload);
// A request header as a client writes it: type, call id, operation, object id, interface.
std::vector<uint8_t> request_header(uint32_t callId, uint8_t op, uint64_t oid, const IID& iid);
// count framed QueryInterface requests on object 1 (the class object open_raw asked for).
std::vector<uint8_t> query_burst(int count);

// A connection of our own to the server's socket, past its greeting; with the class object of
// CLSID_RpcTest asked for as a client does (it is then object 1 of the connection). -1 on failure.
int open_raw(const std::string& socketPath, bool withClassObject);
// Sends all of b; false when the peer closed (or a send timed out).
bool send_all(int fd, const uint8_t* b, size_t n);
// True once the server has closed fd (end of stream or reset); bytes still unread are discarded.
bool closed_by_server(int fd);
