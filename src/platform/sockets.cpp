/*
 * Wraps the system's stream socket calls, retrying sends, receives, polls and accepts that a
 * signal interrupts. For a client, socket_host_address and socket_service_port give values in
 * network byte order that go unchanged into socket_connect; socket_listen_loopback takes and
 * returns its port in host order. Sockets are made close-on-exec, and socket_set_inherited lifts
 * that for one a started program is to keep. No state is held between calls.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorn {

// May send fewer than n bytes, so the caller goes on from the count returned. A closed peer gives
// -1 with EPIPE instead of a SIGPIPE.
long socket_send(int fd, const void* buffer, size_t n) {
  ssize_t sent;
  do {
    sent = ::send(fd, buffer, n, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return static_cast<long>(sent);
}

// For n above 0, a result of 0 means the peer has finished sending.
long socket_recv(int fd, void* buffer, size_t n) {
  ssize_t got;
  do {
    got = ::recv(fd, buffer, n, 0);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

// A negative time waits without limit. Hang-up and error also count as ready, so 1 means that a
// receive will not block, not that data is there.
int socket_wait_readable(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return -1;
  return ready > 0 ? 1 : 0;
}

uint32_t socket_host_address(const char* host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  uint32_t address = 0;
  if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return address;
  }
  in_addr dotted{};
  return ::inet_aton(host, &dotted) ? dotted.s_addr : 0;
}

uint16_t socket_service_port(const char* name) {
  servent entry{};
  servent* result = nullptr;
  char buffer[1024];
  if (::getservbyname_r(name, "tcp", &entry, buffer, sizeof buffer, &result) != 0 || !result) return 0;
  // s_port is already in network order: port 80 reads as 20480 on a little-endian machine, and
  // must not go through htons again.
  return static_cast<uint16_t>(result->s_port);
}

// stage is written only on failure and names the call that failed.
int socket_connect(uint32_t address, uint16_t port, const char** stage) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *stage = "socket";
    return -1;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = port;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    ::close(fd);
    *stage = "connect";
    return -1;
  }
  return fd;
}

int socket_listen_loopback(uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Set before bind, where it counts: the port can be bound again while old connections on it
  // linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(*port);
  socklen_t len = sizeof at;
  // With *port 0 the system picks a free port at bind, and getsockname reads back which one for
  // the caller.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) < 0 || ::listen(fd, 16) < 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) < 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(at.sin_port);
  return fd;
}

int socket_accept(int fd) {
  int accepted;
  do {
    // The flag is set in the same call, so no fork and exec in another thread can slip in before
    // it and leak the connection.
    accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  return accepted;
}

bool socket_pair(int fds[2]) { return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0; }

// Only the close-on-exec bit changes; the descriptor's other flags are read first and written
// back.
bool socket_set_inherited(int fd, bool inherited) {
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFD, inherited ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC) == 0;
}

namespace {

// Whether the name service lists address among the IPv4 addresses of name.
bool name_lists_address(const char* name, uint32_t address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return false;
  bool listed = false;
  for (const addrinfo* a = found; a && !listed; a = a->ai_next)
    listed = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == address;
  ::freeaddrinfo(found);
  return listed;
}

}  // namespace

// A host name is believed only if it resolves back to the peer's address, because whoever runs the
// reverse zone can enter any name there; otherwise the dotted address is given. An end of a
// socket_pair is not IPv4 and gives false.
bool socket_peer_name(int fd, std::string* name) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) < 0 || peer.sin_family != AF_INET) return false;
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&peer), len, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0 &&
      name_lists_address(host, peer.sin_addr.s_addr)) {
    *name = host;
    return true;
  }
  char dotted[INET_ADDRSTRLEN];
  if (!::inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted)) return false;
  *name = dotted;
  return true;
}

// Ends only the sending side: the peer reads to the end and can still answer.
bool socket_shutdown_send(int fd) { return ::shutdown(fd, SHUT_WR) == 0; }

// Ignores a negative fd, so the result of a failed connect or accept can be passed in.
void socket_close(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace vorn
