#include "vornlisten/login_gate.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "session/user_passwords.h"
#include "net/wire_format.h"
#include "net/wire_transport.h"
#include "platform/host_info.h"
#include "platform/session_process.h"
#include "platform/sockets.h"
#include "vornseed/seed_sink.h"

namespace vorn::listen {

namespace {

// Why a login is refused, for the log (the client only hears "no").
const char* refusal_text(LoginCheck check) {
  switch (check) {
    case LoginCheck::accepted: return "";
    case LoginCheck::no_user_file: return "the USER file cannot be opened";
    case LoginCheck::unknown_user: return "no such user in the USER file";
    case LoginCheck::wrong_password: return "wrong password";
  }
  return "";
}

// The check of a login against the USER file; empty when accepted, else
// why not. *account is set when the session is to switch to that account.
std::string check_login(const LoginRequest& login, const ListenerSettings& settings, bool switch_account,
                        SystemAccount* account) {
  std::string error;
  if (!seed::start_engine_on(settings.root, error)) return "the data root cannot be used: " + error;
  if (!ut_user_file_in_use()) return "the USER file is missing or holds no user";
  if (const LoginCheck check = ut_check_login(login.user, login.password); check != LoginCheck::accepted)
    return refusal_text(check);
  // An empty password matched an empty one: a user without a password may
  // log in at this machine's own terminal, never from the network.
  if (login.password.empty()) return "the user has no password";
  if (switch_account) {
    if (!find_system_account(login.user, account)) return "no account of that name on this machine";
  } else if (login.user != effective_user_name()) {
    return "this listener runs as " + effective_user_name() + " and starts sessions for that account only";
  }
  return "";
}

// The check of a login, made by a root listener as the data root's owner:
// what the check opens or makes there (the USER file's journal, say) then
// belongs to that owner, as when the engine itself made it, never to root.
std::string refusal(const LoginRequest& login, const ListenerSettings& settings, SystemAccount* account,
                    bool* switch_account) {
  *switch_account = may_switch_account();
  std::string error;
  if (!act_as_owner_of(settings.root, &error)) return "the data root cannot be used: " + error;
  const std::string why = check_login(login, settings, *switch_account, account);
  if (!stop_acting_as_owner(&error)) return error;
  return why;
}

[[noreturn]] void end_with(int fd, int status) {
  socket_close(fd);
  exit_process(status);
}

// How the read of the LOGIN block ended.
enum class LoginRead { complete, timed_out, closed, failed };

// Reads exactly n bytes, all of them within timeout_ms.
LoginRead read_within(int fd, uint8_t* buffer, size_t n, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  size_t have = 0;
  while (have < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return LoginRead::timed_out;
    const int ready = socket_wait_readable(fd, static_cast<int>(left));
    if (ready == 0) return LoginRead::timed_out;
    if (ready < 0) return LoginRead::failed;
    const long got = socket_recv(fd, buffer + have, n - have);
    if (got == 0) return LoginRead::closed;
    if (got < 0) return LoginRead::failed;
    have += static_cast<size_t>(got);
  }
  return LoginRead::complete;
}

const char* unread_login_text(LoginRead read) {
  switch (read) {
    case LoginRead::timed_out: return "no complete login within the time limit";
    case LoginRead::closed: return "closed by the peer before its login was complete";
    case LoginRead::failed: return "the login could not be read";
    case LoginRead::complete: break;
  }
  return "";
}

}  // namespace

void serve_connection(int fd, const std::string& peer, const ListenerSettings& settings, ListenerLog& log,
                      int channel) {
  restore_default_signals();
  std::vector<uint8_t> block(kLoginSize);
  if (const LoginRead read = read_within(fd, block.data(), block.size(), settings.login_timeout_ms);
      read != LoginRead::complete) {
    log.line("connection from " + peer + " " + (read == LoginRead::closed ? "" : "closed: ") +
             unread_login_text(read));
    end_with(fd, 0);
  }
  LoginRequest login = decode_login(block.data());
  std::fill(block.begin(), block.end(), 0);
  SystemAccount account;
  bool switch_account = false;
  const std::string why = refusal(login, settings, &account, &switch_account);
  std::fill(login.password.begin(), login.password.end(), '\0');
  const std::string who = "user " + printable(login.user) + " from " + peer;
  // The outcome is in the log before the client hears it.
  if (why.empty())
    log.line("login accepted for " + who + (login.remap ? " (keyboard definition)" : "") + "; session process " +
             std::to_string(current_process_id()));
  else
    log.line("login refused for " + who + ": " + why);
  uint8_t reply[kReplySize];
  encode_reply(why.empty(), reply);
  if (writen(fd, sizeof reply, reply) != sizeof reply) {
    log.line("login of " + who + " dropped: the reply could not be sent");
    end_with(fd, 1);
  }
  if (!why.empty()) end_with(fd, 0);
  std::vector<std::string> args = {settings.program, "-f=" + std::to_string(fd)};
  if (login.remap) args.push_back("-k");
  // The connection is the one descriptor the engine inherits on purpose.
  if (!socket_set_inherited(fd, true)) {
    log.line("session for " + who + " not started: the connection cannot be passed on");
    end_with(fd, 1);
  }
  // From here the listener counts this process as a session, not a login.
  if (socket_send(channel, &kBecomesSession, 1) != 1)
    log.line("the listener cannot be told that the session of " + who + " starts");
  const std::string failure =
      exec_session(settings.program, args, switch_account ? &account : nullptr, {{"VORNPATH", settings.root}});
  log.line("session for " + who + " not started: " + failure);
  end_with(fd, 1);
}

}  // namespace vorn::listen
