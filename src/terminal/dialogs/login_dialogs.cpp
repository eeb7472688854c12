/*
 * Asks for a user name and password before the program goes on, in one of two dialogs that
 * tm_login() chooses by the program's arguments. The local dialog checks the entries against the
 * USER file and can switch to a mode for changing the password. The thin client's dialog only
 * collects the entries and passes them to the sink. What it should remember waits in
 * g_client_pending until tm_client_login_accepted() writes it to the profile. Both dialogs loop
 * over DialogForm::run() and act on the code it returns, and tm_login_init() sets the form up for
 * a mode.
 */
#include "terminal/dialogs/login_dialogs.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/control_block.h"
#include "core/option_codes.h"
#include "platform/environment.h"
#include "platform/sockets.h"
#include "session/startup.h"
#include "session/user_passwords.h"
#include "terminal/profile/profile.h"

namespace vorn {

namespace {

// Control ids.
constexpr int kUserName = 1000, kPassword = 1001, kConfirm = 1002;
constexpr int kOkButton = 1, kCancelButton = 2, kClearButton = 3, kChangeButton = 1003;
constexpr int kUserLabel = 1007, kPasswordLabel = 1006, kConfirmLabel = 1005, kStatusLine = 1008;
constexpr int kHost = 1121, kPort = 1122, kHostLabel = 1131, kPortLabel = 1132;
// Ids of edit fields must not be 0, which the form uses for "no field".
constexpr int kRemapBox = 1010, kRecentButton = 1123;

constexpr size_t kNameMax = 39, kTypedPasswordMax = 19, kHostMax = 39, kPortMax = 19;
constexpr int kRecentHostsKept = 10;

constexpr const char* kTitle = "vorN Login Information";
constexpr const char* kMaster = "Master";
constexpr const char* kLastUser = "last user";
constexpr const char* kRecentHosts = "Recent Hosts";
constexpr const char* kUserError = "User/Password Error";
constexpr const char* kChangeError = "Change Password Error";
constexpr const char* kConnectError = "Connect Error";

// The codes for F2, F3 and F4: 281, 282 and 283. kRecentKey below is the key's number, not its
// code, and goes through dialog_key_code() where it is used.
const uint32_t kChangeCode = dialog_key_code(2);
const uint32_t kClearCode = dialog_key_code(3);
const uint32_t kRemapCode = dialog_key_code(4);
constexpr int kRecentKey = 5;

// Set once the USER file has accepted a login. The client dialog does not write it.
std::string g_login_name;
ClientLoginSink g_client_sink = nullptr;

// What the client login keeps once its host accepted the login.
struct ClientProfile {
  std::string user, host, port;
};
// Filled when the user confirms the client dialog and emptied once written, so a login the host
// does not accept leaves the profile unchanged.
std::optional<ClientProfile> g_client_pending;

// A missing entry reads as empty, so callers cannot tell the two apart.
std::string profile_value(std::string_view section, std::string_view key) {
  return tm_profile_get(section, key).value_or("");
}

std::string host_key(int n) { return "Host " + std::to_string(n); }

// The controls both dialogs share: user name and password with their labels.
void add_user_and_password(DialogForm& f, int row) {
  f.add_label(kUserLabel, row, 8, "User Name");
  f.add_edit(kUserName, row, 28, static_cast<int>(kNameMax), false);
  f.add_label(kPasswordLabel, row + 2, 8, "Password");
  f.add_edit(kPassword, row + 2, 28, static_cast<int>(kTypedPasswordMax), true);
}

// Rows and columns must stay inside the box tm_login_dlg() opens, rows 6 to 18. A button takes its
// key, a blank and its text in brackets: "Enter <Login>" at column 6 ends at 18, before the next
// one at 21.
void build_login_form(DialogForm& f) {
  add_user_and_password(f, 8);
  f.add_label(kConfirmLabel, 12, 8, "Confirm Password");
  f.add_edit(kConfirm, 12, 28, static_cast<int>(kTypedPasswordMax), true);
  // Centred, so the column given here is not used.
  f.add_label(kStatusLine, 14, 0, "", true);
  f.add_button(kOkButton, 16, 6, "Login", kOptEnter, "Enter");
  f.add_button(kCancelButton, 16, 21, "Cancel", kOptCancel, "Esc");
  f.add_button(kChangeButton, 16, 35, "Change Password", kChangeCode, "F2");
  f.add_button(kClearButton, 16, 58, "Clear Entries", kClearCode, "F3");
}

void build_client_form(DialogForm& f) {
  add_user_and_password(f, 7);
  f.add_label(kHostLabel, 11, 8, "Remote Host");
  f.add_edit(kHost, 11, 28, static_cast<int>(kHostMax), false);
  f.add_label(kPortLabel, 13, 8, "Server Port");
  f.add_edit(kPort, 13, 28, static_cast<int>(kPortMax), false);
  f.add_check_box(kRemapBox, 15, 8, "Remap Keyboard?", kRemapCode, "F4");
  f.add_button(kRecentButton, 15, 40, "Recent Hosts", dialog_key_code(kRecentKey), "F5");
  f.add_button(kOkButton, 17, 6, "Login", kOptEnter, "Enter");
  f.add_button(kClearButton, 17, 21, "Clear Entries", kClearCode, "F3");
  f.add_button(kCancelButton, 17, 42, "Cancel", kOptCancel, "Esc");
}

// Whether the program runs as thin client: an argument that starts it, or
// one whose name (the text before "=") is "c" in either case.
bool runs_as_thin_client() {
  // Starts at 1 to pass over the program's own name.
  for (int i = 1; i < ctl.arg_count && ctl.arg_vector; ++i) {
    const char* arg = ctl.arg_vector[i];
    if (!arg) continue;
    if (is_thin_client_arg(arg)) return true;
    // Takes "c", "C" and "c=value", but not "config", since the letter must be followed by the end
    // or by "=".
    if ((arg[0] == 'c' || arg[0] == 'C') && (arg[1] == '\0' || arg[1] == '=')) return true;
  }
  return false;
}

// Clears the entries: the user name only in login mode.
void clear_entries(DialogForm& f, int mode) {
  // In change mode the name stays, because it shows whose password is being changed.
  if (mode == kLoginMode) f.set_text(kUserName, "");
  f.set_text(kPassword, "");
  f.set_text(kConfirm, "");
  f.focus(mode == kLoginMode ? kUserName : kPassword);
}

void write_recent_hosts(const std::vector<std::string>& hosts) {
  // Entries are numbered from 1. Stored ones beyond the end of the list are left as they are.
  for (size_t i = 0; i < hosts.size(); ++i) tm_profile_put(kRecentHosts, host_key(static_cast<int>(i + 1)), hosts[i]);
}

// Whether the host and port fields can name a host to connect to; the
// warning and the focus say which one cannot.
bool client_entries_usable(DialogForm& f) {
  if (f.value(kHost, kHostMax).empty()) {
    f.warning(kConnectError, "Enter the remote host");
    // The focus is set after the warning, because the edit inside warning() may move it.
    f.focus(kHost);
    return false;
  }
  const std::string port = f.value(kPort, kPortMax);
  // A number is tried first, then a service name. Empty text is kept from the service look-up and
  // is refused.
  if (tm_port_number(port) != 0 || (!port.empty() && socket_service_port(port.c_str()) != 0)) return true;
  f.warning(kConnectError, "The server port is a number from 1 to 65535");
  f.focus(kPort);
  return false;
}

}  // namespace

// Puts the form into a mode and returns that mode for the caller to keep. The passwords and the
// status line are emptied both ways, so the password just checked is not left standing as the new
// one. Controls the client form lacks, such as the confirm field, are passed over because the form
// ignores unknown ids.
int tm_login_init(int mode, DialogForm& f) {
  f.set_text(kStatusLine, "");
  f.set_text(kPassword, "");
  f.set_text(kConfirm, "");
  if (mode == kChangeMode) {
    f.set_visible(kConfirm, true);
    f.set_visible(kConfirmLabel, true);
    f.set_text(kPasswordLabel, "New Password");
    f.set_text(kOkButton, "Ok");
    f.set_enabled(kChangeButton, false);
    // The name is locked while its password is changed, so that what is shown stays the user who
    // was checked.
    f.set_enabled(kUserName, false);
    f.focus(kPassword);
    return mode;
  }
  const char* vornuser = env_value(EnvVar::vornuser);
  // The environment goes before the last user, even when it holds an empty text. Returning from
  // change mode comes through here too, so the name is filled in afresh and not kept from before.
  const std::string user = vornuser ? std::string(vornuser) : profile_value(kMaster, kLastUser);
  f.set_text(kUserName, user);
  f.set_visible(kConfirm, false);
  f.set_visible(kConfirmLabel, false);
  f.set_text(kUserLabel, "User Name");
  f.set_text(kPasswordLabel, "Password");
  f.set_text(kOkButton, "Login");
  f.set_enabled(kChangeButton, true);
  f.set_enabled(kUserName, true);
  // With a name already filled in, the caret goes straight to the password.
  f.focus(f.value(kUserName, kNameMax).empty() ? kUserName : kPassword);
  return kLoginMode;
}

bool tm_open_user() { return ut_user_file_in_use(); }

// True only when the login is accepted. Otherwise the user has seen a warning and, for a wrong
// name or password, the focus is on the entry to correct. The mode changes only the wording for a
// wrong password.
bool tm_check_user(DialogForm& f, std::string_view user, std::string_view password, int mode) {
  switch (ut_check_login(user, password)) {
    case LoginCheck::accepted: return true;
    case LoginCheck::no_user_file: f.warning(kUserError, "Cannot open USER file"); break;
    case LoginCheck::unknown_user:
      f.warning(kUserError, "The requested User could not be found in the USER file");
      f.focus(kUserName);
      break;
    case LoginCheck::wrong_password:
      f.warning(kUserError, mode == kChangeMode ? "You must enter the current password before changing it"
                                                 : "Invalid Password");
      f.focus(kPassword);
      break;
  }
  return false;
}

// On false the caller stays in change mode with the entries still in place, so Enter tries again.
bool tm_set_password(DialogForm& f, std::string_view user, std::string_view password) {
  switch (ut_change_login_password(user, password)) {
    case LoginPasswordChange::changed: return true;
    case LoginPasswordChange::no_user_file: f.warning(kChangeError, "USER file disappeared!"); break;
    case LoginPasswordChange::no_record: f.warning(kChangeError, "Can't read USER record"); break;
    case LoginPasswordChange::not_rewritten: f.warning(kChangeError, "Can't update USER record"); break;
  }
  return false;
}

bool tm_login_dlg() {
  // Cleared first, so that a start without a usable USER file leaves no name from an earlier
  // login.
  g_login_name.clear();
  // Without a USER file, or with an empty one, no login is required.
  if (!tm_open_user()) return true;
  DialogForm f(kTitle, 6, 13);
  build_login_form(f);
  int mode = tm_login_init(kLoginMode, f);
  // Kept apart from the form: the change is made for the name that passed the check, not for what
  // the field holds later.
  std::string checked_user;  // the user whose password is being changed
  for (;;) {
    const uint32_t code = f.run();
    if (code == kOptEnter && mode == kLoginMode) {
      const std::string user = f.value(kUserName, kNameMax);
      if (!tm_check_user(f, user, f.value(kPassword, kTypedPasswordMax), kLoginMode)) continue;
      g_login_name = user;
      tm_profile_put(kMaster, kLastUser, user);
      return true;
    }
    if (code == kOptEnter) {
      const std::string fresh = f.value(kPassword, kTypedPasswordMax);
      // Both values come without trailing blanks, so these do not count as a difference.
      if (fresh != f.value(kConfirm, kTypedPasswordMax)) {
        f.warning(kChangeError, "Passwords don't match - please try again");
        f.focus(kConfirm);
        continue;
      }
      if (!tm_set_password(f, checked_user, fresh)) continue;
      mode = tm_login_init(kLoginMode, f);
      // Must follow tm_login_init(), which empties the status line.
      f.set_text(kStatusLine, "Password Updated");
    } else if (code == kChangeCode) {
      const std::string user = f.value(kUserName, kNameMax);
      // The current password has to be right before the form switches to change mode.
      if (!tm_check_user(f, user, f.value(kPassword, kTypedPasswordMax), kChangeMode)) continue;
      checked_user = user;
      mode = tm_login_init(kChangeMode, f);
    } else if (code == kOptCancel) {
      // Escape gives up the login, but in change mode it only leads back to the login form.
      if (mode == kLoginMode) return false;
      mode = tm_login_init(kLoginMode, f);
    } else if (code == kClearCode) {
      clear_entries(f, mode);
    }
  }
}

std::vector<std::string> tm_read_recent_hosts() {
  std::vector<std::string> hosts;
  for (int n = 1; n <= kRecentHostsKept; ++n) {
    std::string host = profile_value(kRecentHosts, host_key(n));
    // The first gap ends the list: with "Host 1" and "Host 3" stored, only the first is read.
    if (host.empty()) break;
    hosts.push_back(std::move(host));
  }
  return hosts;
}

// Moves the current host to the front and drops its older entry: "b" with a, b, c stored gives b,
// a, c. With ten others stored, the last one falls off. An empty host changes nothing.
std::vector<std::string> tm_recent_hosts_after(const std::string& current, const std::vector<std::string>& stored) {
  if (current.empty()) return stored;
  std::vector<std::string> hosts{current};
  for (const std::string& h : stored) {
    if (hosts.size() == kRecentHostsKept) break;
    if (h != current) hosts.push_back(h);
  }
  return hosts;
}

bool tm_client_login_dlg() {
  DialogForm f(kTitle, 5, 15);
  build_client_form(f);
  tm_login_init(kLoginMode, f);
  const std::string last = profile_value(kMaster, kLastUser);
  if (!last.empty()) {
    // The last user replaces the name tm_login_init() put in, because the port and host are stored
    // in a profile section named after that user.
    f.set_text(kUserName, last);
    f.set_text(kPort, profile_value(last, "port"));
    f.set_text(kHost, profile_value(last, "host"));
    f.focus(kPassword);
  }
  const std::vector<std::string> recent = tm_read_recent_hosts();
  size_t next_recent = 0;
  for (;;) {
    const uint32_t code = f.run();
    if (code == kOptCancel) return false;
    if (code == kClearCode) {
      for (int id : {kUserName, kPassword, kHost, kPort}) f.set_text(id, "");
      f.focus(kUserName);
    } else if (code == dialog_key_code(kRecentKey) && !recent.empty()) {
      // Each press takes the next stored host and starts over after the last: with three hosts the
      // indexes go 0, 1, 2, 0.
      f.set_text(kHost, recent[next_recent++ % recent.size()]);
      f.focus(kHost);
    } else if (code == kOptEnter && client_entries_usable(f)) {
      ClientLoginParams p{f.value(kUserName, kNameMax), f.value(kPassword, kTypedPasswordMax), f.value(kHost, kHostMax),
                          f.value(kPort, kPortMax), f.checked(kRemapBox)};
      tm_set_client_user(p.user);
      // Stored before the sink runs, so that an acceptance reported from within the sink already
      // finds it.
      g_client_pending = ClientProfile{p.user, p.host, p.port};
      if (g_client_sink) g_client_sink(p);
      // Blanks this copy of the password; the form wipes its own when it is taken down.
      std::fill(p.password.begin(), p.password.end(), ' ');
      return true;
    }
  }
}

void tm_client_login_accepted() {
  // Without a pending login there is nothing to write, so a second call has no effect.
  if (!g_client_pending) return;
  const ClientProfile& p = *g_client_pending;
  tm_profile_put(kMaster, kLastUser, p.user);
  tm_profile_put(p.user, "port", p.port);
  tm_profile_put(p.user, "host", p.host);
  write_recent_hosts(tm_recent_hosts_after(p.host, tm_read_recent_hosts()));
  // Has to come last, since p refers into the value that is dropped here.
  g_client_pending.reset();
}

// The port as a number, or 0 when the text is none. Five digits at most keep the sum within 32
// bits: "00080" gives 80, while "70000" is above 65535 and gives 0, as "0" itself does.
uint16_t tm_port_number(std::string_view text) {
  if (text.empty() || text.size() > 5) return 0;
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return n <= 0xFFFF ? static_cast<uint16_t>(n) : 0;
}

void tm_login() {
  const bool ok = runs_as_thin_client() ? tm_client_login_dlg() : tm_login_dlg();
  // A cancelled dialog ends the program by this exception, so a normal return means that it may go
  // on.
  if (!ok) throw ProgramEnd(-1);
}

const std::string& tm_login_name() { return g_login_name; }

// The result is true whenever the call returns, because a cancelled login leaves by the exception
// from tm_login(). The name is empty when no login was required.
bool tm_session_login(const std::string&, std::string* name) {
  tm_login();
  *name = g_login_name;
  return true;
}

// Returns the sink that was set before, so that a caller can put it back.
ClientLoginSink tm_set_client_login_sink(ClientLoginSink sink) {
  ClientLoginSink old = g_client_sink;
  g_client_sink = sink;
  return old;
}

}  // namespace vorn
