// Which process a request names, and whether the user may run it.
//
// pi_resolve completes a request whose application, version or process
// name may be blank into an identity (application, version, process type,
// process name) and settles the database the process runs under; it may
// make another database the session's current one, and falls back to the
// user's start process or to the main menu "VORN MENU" of "0LA".
//
// pi_chk_access decides from the user's profile and the database's link
// to the application (DBXAP) whether the user may start a process that has
// a security class, and keeps the profile record in the process's block;
// secr_bit answers the same for any security bit of a running process.
//
// Open points of the resolution, as this runtime settles them: a named
// database without its DATABASE record does not resolve (result 20), with
// a report that names the database; a user without a USER record has no
// profile, so the access check lets every process start, as it does for a
// user whose profile has no record. Without a PROFILE record every process
// may start.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// identity: the request's first 36 bytes, completed in place. False when
// the request names no runnable process (no PARAM record where a menu is
// needed, a blank menu name, a database without its record).
bool pi_resolve(uint8_t* identity, const uint8_t* request, ProcessControl* parent);

// Non-zero when the user may start the process of p (its compiled process
// holds the security class).
bool pi_chk_access(ProcessControl& p, ProcessControl* parent);

// True when security bit n applies to the process's user, or when no
// security applies (n is -1, the process has no profile, or its database
// area's control byte is not 2). A block the runtime did not make has no
// profile.
bool secr_bit(int32_t n, pcb* process);

// The security class of a compiled process: -1 for none.
int32_t security_class(const EM* em);

}  // namespace vorn
