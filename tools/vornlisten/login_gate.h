// One connection to the listener, in a child process of its own: the LOGIN
// block read within the time limit, the user and password checked against
// the USER file by the same check as the login dialog, the REPLY, and for
// an accepted login the engine started on the connection.
//
// The session runs under the account the user name names: a listener
// running as root switches to that account (and refuses a name that has
// none); any other listener starts sessions only for its own account and
// refuses every other name. The engine then finds the same name as its
// operating-system user, which the USER file matches again at start-up.
//
// A root listener checks the login as the owner of the data root: files
// the check opens or makes there stay that owner's.
//
// A listener refuses every login while its USER file is missing or holds
// no user: over the network no login may go unchecked.
#pragma once

#include <string>

#include "vornlisten/listener_log.h"
#include "vornlisten/listener_settings.h"

namespace vorn::listen {

// What a connection's process tells the listener on its channel (a socket
// of its own, closed when the process starts the engine or ends): this one
// byte just before it becomes the session.
constexpr char kBecomesSession = 'S';

// Serves the connection fd from peer and ends the process: it becomes the
// session, or exits (0 after a refusal, 1 after a failure).
[[noreturn]] void serve_connection(int fd, const std::string& peer, const ListenerSettings& settings,
                                   ListenerLog& log, int channel);

}  // namespace vorn::listen
