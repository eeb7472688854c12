// vornlisten: the network listener of the thin client. Accepts connections
// on a port (or on the socket systemd passes), checks each LOGIN against the
// USER file of the data root and starts the engine on every accepted
// connection (login_gate.h). docs/thin-client-listener.md shows how to run
// it; listener_settings.h lists its options.
//
// Exit status: 0 after a stop by signal, 1 when it cannot listen, 2 for a
// wrong command line.
#include <cstdio>
#include <set>
#include <string>

#include "platform/session_process.h"
#include "platform/sockets.h"
#include "platform/tcp_listener.h"
#include "vornlisten/listener_log.h"
#include "vornlisten/listener_settings.h"
#include "vornlisten/login_gate.h"

namespace {

using namespace vorn;
using namespace vorn::listen;

// How long one wait for a connection lasts before ended sessions are
// collected again.
constexpr int kAcceptWaitMs = 500;

int listening_socket(const ListenerSettings& settings, ListenerLog& log) {
  std::string error;
  int fd = -1;
  if (settings.port_given) {
    fd = tcp_listen(settings.bind, settings.port, &error);
  } else {
    fd = systemd_listen_socket(&error);
    if (fd == -1) error = "no --port given and no socket passed by systemd";
  }
  if (fd < 0) log.line("cannot listen: " + error);
  return fd;
}

void note_ended(std::set<pid_t>& live, ListenerLog& log) {
  for (const auto& [pid, status] : collect_ended_children())
    if (live.erase(pid)) log.line("process " + std::to_string(pid) + " ended with status " + std::to_string(status));
}

int serve(const ListenerSettings& settings, ListenerLog& log) {
  const int listen_fd = listening_socket(settings, log);
  if (listen_fd < 0) return 1;
  install_listener_signals();
  const std::string where = "port " + std::to_string(tcp_local_port(listen_fd));
  log.line("listening on " + where + " for data root " + settings.root);
  std::printf("vornlisten: listening on %s\n", where.c_str());
  std::fflush(stdout);
  std::set<pid_t> live;
  while (!stop_requested()) {
    note_ended(live, log);
    std::string peer;
    const int fd = tcp_accept(listen_fd, kAcceptWaitMs, &peer);
    if (fd == -2) {
      log.line("the listening socket failed; stopping");
      return 1;
    }
    if (fd < 0) continue;
    note_ended(live, log);
    if (static_cast<int>(live.size()) >= settings.max_sessions) {
      log.line("connection from " + peer + " closed: " + std::to_string(live.size()) + " sessions running, the limit");
      socket_close(fd);
      continue;
    }
    const pid_t pid = fork_process();
    if (pid == 0) {
      socket_close(listen_fd);
      serve_connection(fd, peer, settings, log);
    }
    if (pid < 0) log.line("connection from " + peer + " closed: cannot start a process for it");
    else live.insert(pid);
    socket_close(fd);
  }
  log.line("stopping; " + std::to_string(live.size()) + " sessions go on by themselves");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ListenerSettings settings;
  std::string error;
  if (!parse_listener_args(argc, argv, &settings, &error)) {
    std::fprintf(stderr, "vornlisten: %s\n%s", error.c_str(), kListenerUsage);
    return 2;
  }
  if (settings.help) {
    std::fputs(kListenerUsage, stdout);
    return 0;
  }
  ListenerLog log;
  if (!log.open(settings.log_path)) {
    std::fprintf(stderr, "vornlisten: cannot open the log %s\n", settings.log_path.c_str());
    return 2;
  }
  return serve(settings, log);
}
