// The listener's table of connection processes: each logs its connection
// in and then becomes the session or ends. Logins in progress and running
// sessions have bounds of their own (--max-logins, --max-sessions), so that
// connections that never log in cannot keep sessions out.
//
// A process tells the listener that it becomes the session on a channel of
// its own (login_gate.h); the listener reads the channels without waiting.
#pragma once

#include <map>
#include <string>

#include "platform/session_process.h"
#include "vornlisten/listener_log.h"
#include "vornlisten/listener_settings.h"

namespace vorn::listen {

class Connections {
 public:
  int logins() const { return count(State::login); }
  int sessions() const { return count(State::session); }

  // A new connection's process and the listener's end of its channel.
  void add(pid_t pid, int channel);

  // Reads what the channels say: a process that has become the session, or
  // one whose login ended without one (it ends by itself).
  void update();

  // Collects the processes that ended and logs each with its status.
  void note_ended(ListenerLog& log);

  // Why a new connection is not taken now, or empty when it is.
  std::string refusal(const ListenerSettings& settings);

 private:
  enum class State { login, session, ended };
  struct Child {
    int channel = -1;
    State state = State::login;
  };
  int count(State state) const;
  std::map<pid_t, Child> children_;
};

}  // namespace vorn::listen
