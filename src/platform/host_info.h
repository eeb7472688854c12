// The user, the process and the machine, as the system tells them.
#pragma once

#include <string>

namespace vorn {

// Login name of the effective user (getpwuid_r); empty when the system has
// none for it.
std::string effective_user_name();

// This process's id.
unsigned current_process_id();

// The host's name as the system gives it (may be longer than callers keep).
std::string host_name();
// The machine's hardware name ("x86_64", "aarch64", ...); empty when unknown.
std::string machine_name();
// The host id (gethostid).
unsigned long host_id();

}  // namespace vorn
