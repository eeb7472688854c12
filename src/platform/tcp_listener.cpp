/*
 * Gets a listening stream socket, either the one inherited through systemd's environment variables
 * or one bound here, and takes connections from it. Both routes yield a plain descriptor that the
 * caller owns and can pass on to the port look-up and to the timed accept. Nothing is kept between
 * calls except the process environment, which the systemd route changes, so a second call there
 * finds no socket.
 */
#include "platform/tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"

namespace vorn {

namespace {

constexpr int kFirstPassedDescriptor = 3;  // SD_LISTEN_FDS_START
constexpr int kBacklog = 64;

bool parse_decimal(const char* text, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // strtol reports overflow through errno and leaves it alone on success, so an old error must be
  // cleared first.
  errno = 0;
  *out = std::strtol(text, &end, 10);
  // The whole text must be consumed: "3" passes, while "3x" stops at the x and is refused.
  return errno == 0 && *end == '\0';
}

bool is_listening_stream(int fd) {
  int type = 0, listening = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM) return false;
  len = sizeof listening;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening;
}

std::string numeric_address(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (addr.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  else if (addr.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text, sizeof text);
  return text;
}

}  // namespace

int systemd_listen_socket(std::string* error) {
  long pid = 0, count = 0;
  // The variables can be inherited from a parent they were meant for, so they count only when the
  // pid is our own.
  const bool for_us = parse_decimal(env_value(EnvVar::listen_pid), &pid) && pid == static_cast<long>(getpid());
  const bool counted = parse_decimal(env_value(EnvVar::listen_fds), &count);
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  // The reading of the environment forgets them too: a listener started
  // again in this process is not handed the same socket.
  env_reread();
  // A missing, unreadable or zero count means no activation (-1), while a count of 2 is an error
  // (-2).
  if (!for_us || !counted || count == 0) return -1;
  if (count != 1) {
    *error = "systemd passed " + std::to_string(count) + " sockets; the listener takes one";
    return -2;
  }
  const int fd = kFirstPassedDescriptor;
  if (!is_listening_stream(fd)) {
    *error = "the descriptor systemd passed is not a listening stream socket (use Accept=no)";
    return -2;
  }
  // The descriptor had to survive exec to get here; from now on it must not leak into children.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

int tcp_listen(const std::string& address, uint16_t port, std::string* error) {
  addrinfo hints{};
  // Without an address, AF_UNSPEC could also return the IPv6 wildcard; AF_INET keeps the result to
  // 0.0.0.0.
  hints.ai_family = address.empty() ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found); rc != 0) {
    *error = "cannot resolve " + address + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // Stops at the first address that both binds and listens; a failed one is closed and fd goes
  // back to -1 so that the next is tried.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    // Must precede bind: otherwise old connections in TIME_WAIT could block a restart on the same
    // port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
      *error = std::string("cannot listen on port ") + service + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

uint16_t tcp_local_port(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(addr).sin6_port);
  return 0;
}

int tcp_accept(int listen_fd, int timeout_ms, std::string* peer) {
  pollfd p{listen_fd, POLLIN, 0};
  const int ready = poll(&p, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? -1 : -2;
  if (ready == 0) return -1;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
  if (fd < 0) {
    // A connection that went away before it was taken is no failure of ours.
    return errno == EINTR || errno == EAGAIN || errno == ECONNABORTED || errno == EPROTO || errno == EMFILE ||
                   errno == ENFILE
               ? -1
               : -2;
  }
  *peer = numeric_address(addr);
  return fd;
}

}  // namespace vorn
