/*
 * Keeps the prepared requests of the built-in services in one static table and runs copies of them
 * as children of the running process. prepare_service_requests has to come first, because
 * service_request copies whatever the table holds, which is zero bytes until then. A caller takes
 * a copy and hands it to run_service_request, which writes parent, surfaces and result into that
 * copy, so the kept request stays as prepared.
 */
#include "runtime/frames/service_requests.h"

#include <cstring>

#include "core/record_layout.h"
#include "core/system_records.h"
#include "runtime/frames/child_invocation.h"
#include "runtime/frames/cursor_requests.h"
#include "runtime/process/invocation.h"
#include "runtime/process/message_files.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/process/runtime_environment.h"
#include "runtime/process/runtime_start.h"
#include "session/system_params.h"

namespace vorn {

namespace {

constexpr uint32_t kMsgServiceAbsent = 300660;

struct Requests {
  std::array<Request, kServiceRequests> requests{};
  char keaterm_db[3] = {' ', ' ', ' '};
};
Requests& requests() {
  static Requests r;
  return r;
}

void put(Request& r, const char* field, std::string_view text) { put_text(r.data(), kInvocReq.field(field), text); }
void put(Request& r, const char* field, uint64_t value) { put_uint(r.data(), kInvocReq.field(field), value); }

// The view points into the SYSPARM record itself and spans the whole field, padding blanks
// included; it is valid only as long as that record.
std::string_view sysparm_text(const uint8_t* sysparm, const char* field) {
  const FieldLayout& f = kSysparm.field(field);
  return {reinterpret_cast<const char*>(sysparm) + f.offset, f.length};
}

Request make(std::string_view appl, uint8_t type, std::string_view name, uint8_t invoc_type) {
  return request_from_template(appl, "00", type, name, invoc_type);
}

// SYSPARM's name, application and version of a KEATERM process, each
// where it gives one: a blank field keeps the standard one (a request with
// a blank name would resolve to a menu).
void take_keaterm_names(Request& r, const uint8_t* sysparm, const char* name_field) {
  const auto take = [&](const char* request_field, const char* sysparm_field) {
    const std::string_view value = sysparm_text(sysparm, sysparm_field);
    if (value.find_first_not_of(' ') != std::string_view::npos) put(r, request_field, value);
  };
  take("name", name_field);
  take("application", "startup_appl");
  take("version", "startup_ver");
}

// Drops the padding for use in a message. For an all-blank name find_last_not_of gives npos, and
// npos + 1 wraps to 0, so the result is an empty view.
std::string_view name_of(const Request& r) {
  std::string_view name(reinterpret_cast<const char*>(r.data()) + req::kName, 30);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

}  // namespace

Request request_from_template(std::string_view appl, std::string_view ver, uint8_t type, std::string_view name,
                              uint8_t invoc_type) {
  Request r{};
  // The template supplies every byte that the puts below do not replace, so it must be copied
  // before them.
  std::memcpy(r.data(), pi_request_template(), r.size());
  put(r, "application", appl);
  put(r, "version", ver);
  put(r, "proc_type", type);
  put(r, "name", name);
  put(r, "invoc_type", invoc_type);
  return r;
}

void prepare_service_requests() {
  Requests& s = requests();
  auto at = [&s](ServiceRequest which) -> Request& { return s.requests[static_cast<size_t>(which)]; };
  at(ServiceRequest::set_attributes) = make("0LA", kProcInput, "SET ENTRY ATTRIBUTES", kInvocSubprocess);
  at(ServiceRequest::select_access_path) = make("0LA", kProcInput, "SELECT ACCESS PATH", kInvocSubprocess);
  at(ServiceRequest::help) = make("0LA", kProcInput, "HELP", kInvocSubprocess);
  at(ServiceRequest::help_option) = make("0LA", kProcInput, "HELP OPTION", kInvocSubprocess);
  at(ServiceRequest::scan) = make("0LA", kProcSubroutine, "SCAN", kInvocSubprocess);
  put(at(ServiceRequest::scan), "first_frame_exit", 1);
  at(ServiceRequest::keaterm_start) = make("0AD", kProcSubroutine, "KEATERM (START OF IMAGE)", kInvocDetached);
  at(ServiceRequest::keaterm_after_child) = make("0AD", kProcSubroutine, "KEATERM (AFTER CHILD)", kInvocDetached);
  // Blanked on every preparation, so that a run without SYSPARM does not keep the database of an
  // earlier one.
  std::memset(s.keaterm_db, ' ', sizeof s.keaterm_db);
  if (const uint8_t* sysparm = pi_get_sysparm()) {
    std::memcpy(s.keaterm_db, sysparm_text(sysparm, "db").data(), sizeof s.keaterm_db);
    // The standard names must already be in the two requests here, since a blank SYSPARM field
    // leaves what it finds.
    take_keaterm_names(at(ServiceRequest::keaterm_start), sysparm, "image_start_proc");
    take_keaterm_names(at(ServiceRequest::keaterm_after_child), sysparm, "after_child_proc");
  }
}

Request service_request(ServiceRequest which) { return requests().requests[static_cast<size_t>(which)]; }

std::string_view keaterm_database() { return {requests().keaterm_db, 3}; }

ServiceAnswer run_service_request(ProcessControl& p, Request& request, bool restore_cursor) {
  // Taken before the run, so that the position asked for afterwards is the one from before the
  // child.
  const CursorPosition saved{p.show.cursor.back_row, p.show.cursor.back_col};
  uint8_t* r = request.data();
  // A copy may be run more than once, so old surfaces are cleared; a DETACHED request goes out
  // with zeros here.
  std::memset(r + req::kSurfaces, 0, 8);
  if (r[req::kInvocType] == kInvocSubprocess) put_caller_surfaces(r, p);
  put_u32(r, req::kParent, p.handle);
  // Cleared so that a result left by an earlier run cannot be taken for this one's.
  put_u32(r, req::kResult, 0);
  const bool started = runtime_services_in_use().run_process(r);
  if (restore_cursor) set_curs_pos(cursor_request::kSaved, saved, p);
  ServiceAnswer answer;
  answer.result = get_u32(r, req::kResult);
  // The message needs both conditions: a process that did not start for another reason gets no
  // message from here.
  if (!started && answer.result == result::kNotResolved) queue_message(p, kMsgServiceAbsent, name_of(request));
  // Called whether or not the service started, and after the result was read, so answer.result is
  // the value the run itself left.
  const bool lock_failure = fp_chk_lockfail(r, p);
  answer.readable = started && !lock_failure && answer.result != result::kStop;
  return answer;
}

}  // namespace vorn
