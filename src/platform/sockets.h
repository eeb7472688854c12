// Sockets: the TCP connection between a thin client and its host.
//
// Everything is IPv4 and stream sockets, as the wire protocol knows them.
// Sends never raise SIGPIPE (MSG_NOSIGNAL): a peer that went away shows up as
// a failed send. Interrupted calls are retried here, so callers only ever see
// a result or a real failure. Every descriptor opened here is close-on-exec;
// the one a host engine inherits is handed over on purpose with
// socket_set_inherited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

// One send or receive of at most n bytes: the bytes moved, 0 at the end of
// the stream (receive), or -1 on failure.
long socket_send(int fd, const void* buffer, size_t n);
long socket_recv(int fd, void* buffer, size_t n);

// Waits up to milliseconds for fd to become readable: 1 readable, 0 timed
// out, -1 failure. A negative wait waits for ever.
int socket_wait_readable(int fd, int milliseconds);

// The IPv4 address of a host, in network order: the first address the name
// service gives for the name, else the text read as a dotted address. 0 when
// neither gives one.
uint32_t socket_host_address(const char* host);

// The port of a TCP service named in the system's services database, in
// network order; 0 when the database does not know the name.
uint16_t socket_service_port(const char* name);

// A stream socket connected to address:port (both in network order); -1
// when no socket could be had (*stage "socket") or the connection failed
// (*stage "connect").
int socket_connect(uint32_t address, uint16_t port, const char** stage);

// A stream socket listening on 127.0.0.1 at port (0: any free one, the
// port taken written back in host order); -1 on failure.
int socket_listen_loopback(uint16_t* port);
// The next connection on a listening socket; -1 on failure.
int socket_accept(int fd);

// A connected pair of local stream sockets (tests, child processes).
bool socket_pair(int fds[2]);

// Whether fd survives into programs started from here.
bool socket_set_inherited(int fd, bool inherited);

// The peer's IPv4 address as a host name, taken only when a forward look-up
// of that name lists the same address, else as a dotted address. False when
// the peer has no IPv4 address (a local socket pair) or none can be had.
bool socket_peer_name(int fd, std::string* name);

// Ends the sending half of a connection: the peer sees the end of the
// stream and can still answer.
bool socket_shutdown_send(int fd);

void socket_close(int fd);

}  // namespace vorn
