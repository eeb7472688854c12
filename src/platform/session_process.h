// The processes of a network listener: one child per connection, which
// becomes the user's session by running the engine on that connection, the
// account it runs under, and the signals of the listening parent.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn {

// An account of this machine.
struct SystemAccount {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name, home;
};

// Looks an account up by name; false when there is none.
bool find_system_account(const std::string& name, SystemAccount* out);
// Whether this process may switch to another account (it runs as root).
bool may_switch_account();

// A root process takes on the owner of path (its user, its group as the
// only group) as its effective identity, so that what it creates there
// belongs to that owner and it may do there only what the owner may; a
// process that is not root, or a path root owns, stays as it is. False with
// the reason when the identity cannot be taken on. stop_acting_as_owner
// gives root back (the real and saved user stay root throughout), as the
// switch to another account needs.
bool act_as_owner_of(const std::string& path, std::string* error);
bool stop_acting_as_owner(std::string* error);

// Forks; 0 in the child, its id in the parent, -1 on failure.
pid_t fork_process();

// Replaces this process with program (argument vector, no shell; the
// descriptors to pass on are marked inherited beforehand). Standard input
// becomes /dev/null. With an account, the process takes its groups, group
// and user first (and gives up root for good) and HOME, USER and LOGNAME
// name it. env holds more variables to set. Returns only on failure, with
// the reason.
std::string exec_session(const std::string& program, const std::vector<std::string>& args,
                         const SystemAccount* account, const std::vector<std::pair<std::string, std::string>>& env);

// Children that have ended: their ids and exit statuses (128 + signal for
// one ended by a signal), without waiting.
std::vector<std::pair<pid_t, int>> collect_ended_children();

// The parent's signals: SIGPIPE ignored; SIGTERM, SIGINT and SIGHUP only
// set the flag that stop_requested reads (and interrupt a wait).
void install_listener_signals();
bool stop_requested();
// A child puts the default handlers back before it runs anything.
void restore_default_signals();

// Ends this process at once with a status (a child that must not run the
// parent's exit handlers).
[[noreturn]] void exit_process(int status);

}  // namespace vorn
