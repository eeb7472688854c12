/*
 * Keeps one entry per connection process, keyed by pid, and moves it from login to session or
 * ended by what its channel delivers. refusal() takes in that news through update() before it
 * counts states against the limits. An entry goes only when note_ended() collects its process.
 */
#include "vornlisten/connections.h"

#include "platform/sockets.h"
#include "vornlisten/login_gate.h"

namespace vorn::listen {

void Connections::add(pid_t pid, int channel) { children_[pid] = Child{channel, State::login}; }

void Connections::update() {
  for (auto& [pid, child] : children_) {
    if (child.state != State::login || socket_wait_readable(child.channel, 0) != 1) continue;
    char said = 0;
    // A channel closed by the process also wakes the wait but yields no byte, so that login counts
    // as ended.
    child.state = socket_recv(child.channel, &said, 1) == 1 && said == kBecomesSession ? State::session : State::ended;
    socket_close(child.channel);
    child.channel = -1;
  }
}

void Connections::note_ended(ListenerLog& log) {
  for (const auto& [pid, status] : collect_ended_children()) {
    const auto found = children_.find(pid);
    if (found == children_.end()) continue;
    const char* what = found->second.state == State::session ? "session process " : "login process ";
    log.line(what + std::to_string(pid) + " ended with status " + std::to_string(status));
    // Still open when the process ended before update() read its channel; the -1 set there
    // prevents a second close.
    if (found->second.channel >= 0) socket_close(found->second.channel);
    children_.erase(found);
  }
}

std::string Connections::refusal(const ListenerSettings& settings) {
  update();
  if (logins() >= settings.max_logins) return std::to_string(logins()) + " logins in progress, the limit";
  if (sessions() >= settings.max_sessions) return std::to_string(sessions()) + " sessions running, the limit";
  return {};
}

int Connections::count(State state) const {
  int n = 0;
  for (const auto& [pid, child] : children_) n += child.state == state;
  return n;
}

}  // namespace vorn::listen
