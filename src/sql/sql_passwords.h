// The passwords the SQL driver logs in to a server with, when a settings
// text asks for one with "$pwd(".
//
// They are the server's secrets, not the engine's: they come from the file
// that VORN_SQL_PASSWORDS names, never from the USER file, so a user's
// engine password does not leave the engine. The file holds a line per
// user, the name the session runs as, a ":", and the password to the end
// of the line:
//
//   alice:s3rver-secret
//   bob:another one
//
// Lines that are empty or begin with "#" are left out. The file should be
// readable only by those who run the engine (mode 0600 for one account).
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// The password of user in the file VORN_SQL_PASSWORDS names; empty when
// the setting is not given, the file has no line for the user, or it cannot
// be read (the reason goes to the SQL command log, never the password).
std::string sb_server_password(std::string_view user);

}  // namespace vorn
