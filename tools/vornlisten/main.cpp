// vornlisten: the network listener of the thin client. Accepts connections
// on a port (or on the socket systemd passes), checks each LOGIN against the
// USER file of the data root and starts the engine on every accepted
// connection (login_gate.h). docs/thin-client-listener.md shows how to run
// it; listener_settings.h lists its options.
//
// Exit status: 0 after a stop by signal, 1 when it cannot listen, 2 for a
// wrong command line.
#include <cstdio>
#include <string>

#include "platform/session_process.h"
#include "platform/sockets.h"
#include "platform/tcp_listener.h"
#include "vornlisten/connections.h"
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

// Starts the process of an accepted connection.
void start_connection(int listen_fd, int fd, const std::string& peer, const ListenerSettings& settings,
                      ListenerLog& log, Connections& connections) {
  int channel[2];
  if (!socket_pair(channel)) {
    log.line("connection from " + peer + " closed: no channel to its process");
    return;
  }
  const pid_t pid = fork_process();
  if (pid == 0) {
    socket_close(listen_fd);
    socket_close(channel[0]);
    serve_connection(fd, peer, settings, log, channel[1]);
  }
  socket_close(channel[1]);
  if (pid < 0) {
    log.line("connection from " + peer + " closed: cannot start a process for it");
    socket_close(channel[0]);
    return;
  }
  connections.add(pid, channel[0]);
}

int serve(const ListenerSettings& settings, ListenerLog& log) {
  const int listen_fd = listening_socket(settings, log);
  if (listen_fd < 0) return 1;
  install_listener_signals();
  const std::string where = "port " + std::to_string(tcp_local_port(listen_fd));
  log.line("listening on " + where + " for data root " + settings.root);
  std::printf("vornlisten: listening on %s\n", where.c_str());
  std::fflush(stdout);
  Connections connections;
  while (!stop_requested()) {
    connections.update();
    connections.note_ended(log);
    std::string peer;
    const int fd = tcp_accept(listen_fd, kAcceptWaitMs, &peer);
    if (fd == -2) {
      log.line("the listening socket failed; stopping");
      return 1;
    }
    if (fd < 0) continue;
    connections.note_ended(log);
    if (const std::string why = connections.refusal(settings); !why.empty()) {
      log.line("connection from " + peer + " closed: " + why);
      socket_close(fd);
      continue;
    }
    start_connection(listen_fd, fd, peer, settings, log, connections);
    socket_close(fd);
  }
  connections.update();
  log.line("stopping; " + std::to_string(connections.sessions()) + " sessions and " +
           std::to_string(connections.logins()) + " logins in progress go on by themselves");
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
