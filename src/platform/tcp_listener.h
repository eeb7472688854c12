// Listening for thin clients anywhere, not only on loopback: a socket of our
// own on any address, or the one systemd hands over by socket activation,
// and connections taken with a limit on the wait and the peer's address.
// The connections themselves are used through platform/sockets.h.
//
// Every descriptor made here is close-on-exec.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// The listening socket systemd passed (the sd_listen_fds protocol:
// LISTEN_PID names this process and LISTEN_FDS counts descriptors from 3):
// descriptor 3, or -1 when the process was not started that way. The
// variables are removed so that no child takes them for its own. More than
// one descriptor, or one that is not a listening stream socket, is an error
// (-2, with *error set).
int systemd_listen_socket(std::string* error);

// A listening socket on an address (a name or a numeric IPv4 or IPv6
// address; empty: every IPv4 address) and port (0: one the system picks).
// -1 with *error set when it cannot be had.
int tcp_listen(const std::string& address, uint16_t port, std::string* error);

// The port a socket is bound to; 0 when unknown.
uint16_t tcp_local_port(int fd);

// Waits up to timeout_ms for a connection. Its descriptor with the peer's
// numeric address in *peer; -1 when none came in time, a signal interrupted
// the wait or the connection went away before it was taken; -2 on a
// failure of the listening socket.
int tcp_accept(int listen_fd, int timeout_ms, std::string* peer);

}  // namespace vorn
