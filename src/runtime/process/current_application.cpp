/*
 * Finds the process whose application counts as current, copies its database, application and
 * version into the global control block, and then has the starting process's type show its status.
 * The search climbs the parents, but the type check and the status use the process passed in.
 */
#include "runtime/process/current_application.h"

#include <cstring>
#include <string_view>

#include "core/control_block.h"
#include "core/error_report.h"
#include "runtime/process/process_data.h"
#include "files/front/file_event_processes.h"
#include "runtime/process/process_types.h"

namespace vorn {

namespace {

// The application a process runs in: its process area's, else its request's.
std::string_view application_of(const ProcessControl& p) {
  if (const uint8_t* area = system_area(p, sysarea::kProcess, sysarea::kProcAppl + 3))
    return {reinterpret_cast<const char*>(area) + sysarea::kProcAppl, 3};
  return p.app();
}

void set_current(const char* db, const char* appl, const char* ver) {
  // The fields have fixed widths of 3, 3 and 2 bytes and get no terminating zero, so the blank
  // strings passed in must have those lengths too.
  std::memcpy(ctl.cur_db, db, 3);
  std::memcpy(ctl.cur_ap, appl, 3);
  std::memcpy(ctl.cur_ver, ver, 2);
}

void take_from(const ProcessControl& q) {
  const std::string_view appl = application_of(q);
  const char* own_appl = q.app().data();
  const char* own_ver = q.ver().data();
  if (appl == "0AD") {
    const uint8_t* area = system_area(q, sysarea::kDatabase, sysarea::kWorkVer + 2);
    // Without a database area that reaches past the version, the process's own application and
    // version are shown instead.
    if (area)
      return set_current("   ", reinterpret_cast<const char*>(area) + sysarea::kWorkAppl,
                         reinterpret_cast<const char*>(area) + sysarea::kWorkVer);
    return set_current("   ", own_appl, own_ver);
  }
  if (appl == "0SA" || appl == "0DB") return set_current("   ", own_appl, own_ver);
  const uint8_t* requested = system_area(q, sysarea::kRequest, sysarea::kRequestedDb + 3);
  // With no request area the database kept in the process itself is used.
  const char* db = requested ? reinterpret_cast<const char*>(requested) + sysarea::kRequestedDb : q.database;
  set_current(db, own_appl, own_ver);
}

}  // namespace

void pi_set_cur_appl(ProcessControl& p) {
  const ProcessControl* q = &p;
  while (q && application_of(*q) == "0LA") q = q->parent;
  if (q) take_from(*q);
  else set_current("   ", "   ", "  ");
  if (!known_proc_type(p.proc_type()) && p.proc_type() != kProcFileEvents)
    sys_err("PIEXEC", __LINE__, "invoc_proc() - bad proc. type");
  type_of(p).show_status(p);
}

}  // namespace vorn
