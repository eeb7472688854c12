// The requests of the built-in service processes and the one way each is
// run for the running process.
//
// The seven requests are copies of the request template made once at
// start-up and kept for the session:
//
//   process                     application  type        invocation
//   "SET ENTRY ATTRIBUTES"      "0LA" "00"   2 Input       SUBPROCESS
//   "SELECT ACCESS PATH"        "0LA" "00"   2 Input       SUBPROCESS
//   "HELP"                      "0LA" "00"   2 Input       SUBPROCESS
//   "HELP OPTION"               "0LA" "00"   2 Input       SUBPROCESS
//   "SCAN"                      "0LA" "00"   6 Subroutine  SUBPROCESS, first-frame exit "1"
//   "KEATERM (START OF IMAGE)"  "0AD" "00"   6 Subroutine  DETACHED
//   "KEATERM (AFTER CHILD)"     "0AD" "00"   6 Subroutine  DETACHED
//
// With a SYSPARM record the two KEATERM requests take their names (bytes
// 415 and 445), application (380) and version (383) from it where it gives
// them: a blank field keeps the name above (a blank process name would
// start a menu at every image). Their database is SYSPARM's (byte 30),
// blank without the record.
//
// A service runs as a child of the running process: its parent is the
// process, a SUBPROCESS works on the process's surfaces. Its result goes
// through fp_chk_lockfail. A service that could not be had (no PROCESS
// record, a compile that failed) has shown why through "ERROR MESSAGE" and
// ends with 4; one that names nothing runnable (20) queues message 300660
// naming it. Either way only that service stops: the running process and
// its screen go on.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/process_request.h"
#include "runtime/process/process_control.h"

namespace vorn {

enum class ServiceRequest : uint8_t {
  set_attributes,
  select_access_path,
  help,
  help_option,
  scan,
  keaterm_start,
  keaterm_after_child,
};
constexpr size_t kServiceRequests = 7;

using Request = std::array<uint8_t, kInvocReqSize>;

// A copy of the request template for a process, with its invocation type.
Request request_from_template(std::string_view appl, std::string_view ver, uint8_t type, std::string_view name,
                              uint8_t invoc_type);

// Makes the seven requests from the request template and SYSPARM.
void prepare_service_requests();

// The request kept for a service (a copy to run).
Request service_request(ServiceRequest which);

// The database the KEATERM processes run under (blank without SYSPARM).
std::string_view keaterm_database();

// What a run of a service answered.
struct ServiceAnswer {
  uint32_t result = 0;
  // The service ran to its end and left an answer to read back: not a
  // result of 4, no lock failure handled, and the process could be had.
  bool readable = false;
};

// Runs the request for the running process as its child; with
// restore_cursor the show block's saved cursor is asked for again after it.
ServiceAnswer run_service_request(ProcessControl& p, Request& request, bool restore_cursor);

}  // namespace vorn
