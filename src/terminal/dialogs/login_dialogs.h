// The login dialogs: who the user is, asked before anything else runs.
//
// The login dialog checks a user name and password against the USER file
// (the check is the core's ut_check_login, which the network listener uses
// too) and lets the user change the password. Its controls:
//
//   1000 user name (39)        1007 "User Name"
//   1001 password (19, masked) 1006 "Password" / "New Password"
//   1002 confirmation (19)     1005 "Confirm Password"    (change mode only)
//   1008 status line ("Password Updated")
//   1 "Login" / "Ok" (Enter)   2 "Cancel" (Escape)
//   1003 "Change Password" (F2)                  3 "Clear Entries" (F3)
//
// The client login dialog of a thin client asks for user name, password,
// host and port and whether to redefine the keyboard:
//
//   1000, 1001 as above        1121 remote host (39)   1122 server port (19)
//   1010 "Remap Keyboard?" (F4)                        1123 "Recent Hosts" (F5:
//   1 "Login" (Enter)   3 "Clear Entries" (F3)         the next recent host)
//   2 "Cancel" (Escape)
//
// Both remember the last user in "vorn.ini" ([Master] last user); the client
// also the user's host and port ([<user>] host, port) and the ten most
// recent hosts ([Recent Hosts] Host 1 .. Host 10, newest first), once the
// host accepted the login (tm_client_login_accepted): a host that could not
// be reached is never offered again. Passwords are never kept beyond the
// check, shown, logged or written to the profile.
//
// The client login refuses an empty host and a port that is neither a
// number from 1 to 65535 nor a TCP service the system knows by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/dialogs/dialog_form.h"

namespace vorn {

constexpr int kLoginMode = 1;
constexpr int kChangeMode = 2;

// Shows the client login when the program runs as thin client (an argument
// that starts the thin client, or one named "c"), else the login dialog, and
// returns when it closed with success. Otherwise the program ends with exit
// code -1.
void tm_login();

// The dialogs: true when they closed with success.
bool tm_login_dlg();
bool tm_client_login_dlg();

// Puts a dialog into login or change mode; returns the mode.
int tm_login_init(int mode, DialogForm& dialog);

// Whether the USER file can be opened and holds a record.
bool tm_open_user();

// Checks a user and password, showing what is wrong in a warning box; mode
// 2 when the check precedes a change of the password.
bool tm_check_user(DialogForm& dialog, std::string_view user, std::string_view password, int mode);

// Stores a new password, showing what went wrong in a warning box.
bool tm_set_password(DialogForm& dialog, std::string_view user, std::string_view password);

// The user name the login dialog accepted; empty when none was asked for.
const std::string& tm_login_name();

// The session's user from the login dialog, for ss_login_name (installed
// with set_login_dialog): the accepted name, empty when no login was asked
// for; the program ends when the dialog is cancelled.
bool tm_session_login(const std::string& initial, std::string* name);

// What the client login hands to the thin client (its cli_set_login).
struct ClientLoginParams {
  std::string user, password, host, port;
  bool remap = false;
};
using ClientLoginSink = void (*)(const ClientLoginParams&);
// Installs the thin client's receiver; returns the old one.
ClientLoginSink tm_set_client_login_sink(ClientLoginSink sink);

// The thin client's word that its host accepted the login the client login
// dialog handed it: the user, host and port go into "vorn.ini". Nothing
// when no client login ran.
void tm_client_login_accepted();

// The port a text of digits names, 1 to 65535; 0 for any other text.
uint16_t tm_port_number(std::string_view text);

// The recent hosts after a login to `current`: it first, then the stored
// ones that differ from it in their order, ten at most. An empty current
// host leaves the list as it was.
std::vector<std::string> tm_recent_hosts_after(const std::string& current, const std::vector<std::string>& stored);
// The list as "vorn.ini" holds it, up to the first empty entry.
std::vector<std::string> tm_read_recent_hosts();

}  // namespace vorn
