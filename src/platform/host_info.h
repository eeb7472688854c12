// The user, the process and the machine, as the system tells them.
#pragma once

#include <string>

namespace vorn {

// Login name of the effective user (getpwuid_r); empty when the system has
// none for it.
std::string effective_user_name();

// The login name of the user who owns path, or "user N" where the system
// has no name for that user id; empty when path cannot be looked at.
std::string path_owner_name(const std::string& path);
// Whether the effective user owns path (false when it cannot be looked at).
bool effective_user_owns(const std::string& path);

// This process's id.
unsigned current_process_id();

// The host's name as the system gives it (may be longer than callers keep).
std::string host_name();
// The machine's hardware name ("x86_64", "aarch64", ...); empty when unknown.
std::string machine_name();
// The host id (gethostid).
unsigned long host_id();

}  // namespace vorn
