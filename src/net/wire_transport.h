// The transport of the wire protocol: exact-length sends and receives over
// one stream socket, and messages framed with or without the 8-byte header
// (net/wire_format.h). Every call takes the socket first.
//
// The host limits its reads (tmnet_set_read_limit): a client that sent part
// of a message and then nothing must not hold an engine, and its record
// locks, for ever. Only the wait for the start of an answer the user gives
// (tmnet_recv_answer) has no limit: a user may leave a screen for hours.
//
// A receive that meets a header of type 23 (an option request of the
// client) answers it at once (srv_get_opt, net/host_side.h) and goes on
// reading: option requests interleave with whatever the reader waits for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/wire_format.h"

namespace vorn {

// Network start-up of either end: the trace settings (net/wire_trace.h) and
// an empty buffer pool. (Sends to a closed peer fail instead of raising
// SIGPIPE: the platform layer sends with MSG_NOSIGNAL.)
void tmnet_init();

// The peer's name for the terminal identifier: its host name when a forward
// look-up of that name gives the peer's address back, else its dotted
// address. False, with name unchanged, when the peer has no IPv4 address.
bool tmnet_peer_name(int fd, std::string* name);

// The limit in milliseconds on every receive of this process (0, the
// default: none): all the bytes one receive asks for must come within it.
void tmnet_set_read_limit(int milliseconds);
// Whether the last receive ran out of time (and so failed).
bool tmnet_read_timed_out();

// Sends all n bytes: n, or 0 when a send moved nothing.
size_t writen(int fd, size_t n, const void* buffer);
// Receives until n bytes are in: the count received (fewer at the end of the
// stream), 0 on an error.
size_t readn(int fd, size_t n, void* buffer);

// Sends a message: the header when the type is flagged or header mode is on
// (and the type number is not 0), then the body when there is one.
bool tmnet_send_msg(int fd, uint16_t type, uint32_t length, const void* body);

// Receives a message of the type asked for into buffer.
// Without a header (unflagged type outside header mode, or type number 0):
// exactly length bytes. With one: the header first; then
//   - asked type 4 (any): the header's type byte into buffer[0], the body
//     left for the next receive;
//   - another type than asked: false (traced);
//   - asked length 0: the header's length, as a host-order u16, into buffer;
//   - else exactly length bytes of body.
bool tmnet_recv_msg(int fd, uint16_t type, uint32_t length, void* buffer);

// The same for the answer of a user: waits without limit for its first
// byte (and again after each option request in front of it), then reads it
// as tmnet_recv_msg does.
bool tmnet_recv_answer(int fd, uint16_t type, uint32_t length, void* buffer);

// The header of the next command, whatever its type (option requests in
// front of it answered); its body is left for the next receives.
bool tmnet_recv_command(int fd, NetHeader* header);

// The body of a part whose header was already read: always bare.
bool tmnet_recv_body(int fd, uint32_t length, void* buffer);

// One PAIR message: two numbers, network order on the wire.
bool tmnet_send_pair(int fd, uint32_t first, uint32_t second);
bool tmnet_recv_pair(int fd, uint32_t* first, uint32_t* second);

}  // namespace vorn
