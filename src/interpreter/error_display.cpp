/*
 * Shows run-time errors and a build's compile errors to the user. An error is stored as record 1
 * of a memory file, then a request runs the input process that displays it; if either step fails,
 * the texts go to the system-error reporter. The file pointer, the prepared compile-error request
 * and two flags that mark a running display live in one static state, so rt_cmpl_err has to run
 * before rt_cmpl_err_dspl can show anything.
 */
#include "interpreter/error_display.h"

#include <array>
#include <cstring>
#include <string>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "core/recovery_levels.h"
#include "core/startup_seams.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"

namespace vorn {

namespace {

constexpr uint32_t kCreateOptions = fm_option::kKeepOpen | fm_option::kSystemOwn;

struct DisplayState {
  arb* error_file = nullptr;
  // All zeros until rt_cmpl_err fills it; rt_cmpl_err_dspl takes a zero first byte as no request.
  uint8_t cmpl_request[kInvocReqSize] = {};
  bool showing = false;  // an error display is running
  bool displaying = false;  // a display process (errors or compile errors) is being run
};

DisplayState& state() {
  static DisplayState s;
  return s;
}

// A request of "0LA" "00" for a DETACHED input process of that name.
void build_request(uint8_t* request, std::string_view process_name) {
  // The template comes first because the fields below are laid over it.
  copy_request_template(request);
  put_text(request, kInvocReq.field("application"), "0LA");
  put_text(request, kInvocReq.field("version"), "00");
  put_uint(request, kInvocReq.field("proc_type"), kProcInput);
  put_text(request, kInvocReq.field("name"), process_name);
  put_uint(request, kInvocReq.field("invoc_type"), kInvocDetached);
}

bool store_record(const uint8_t* record) {
  arb* file = state().error_file;
  if (!file) return false;
  file->record_address = 1;
  // The first error finds no record and writes one; later errors find record 1 and rewrite it.
  const bool present = fm_read_rec(file, arb_mode::kHold) != nullptr;
  const bool stored = present ? rewrite_from(file, record, kErrorDisplayRecord.size)
                              : write_from(file, record, kErrorDisplayRecord.size);
  if (!stored) err_report(file->status, "can't upd err_dspl", "RT", __LINE__);
  return stored;
}

// Strips trailing blanks only, so an all-blank field gives an empty string, which the callers take
// as absent.
std::string trimmed_text(const uint8_t* record, const char* field) {
  std::string text(field_text(record, kErrorDisplayRecord.field(field)));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Where the error arose, as the window's first words: "RTA SECOND, file
// RTA VISITS: "; nothing when the record names neither.
std::string origin_of(const uint8_t* record) {
  std::string origin;
  if (const std::string name = trimmed_text(record, "proc_name"); !name.empty())
    origin = trimmed_text(record, "proc_appl") + " " + name;
  if (const std::string file = trimmed_text(record, "file_name"); !file.empty())
    origin += (origin.empty() ? "file " : ", file ") + trimmed_text(record, "file_appl") + " " + file;
  return origin.empty() ? origin : origin + ": ";
}

// What the user sees when the display process cannot run: where, and both
// texts, in the core's error window.
void report_instead(const uint8_t* record) {
  const std::string first = trimmed_text(record, "text1"), second = trimmed_text(record, "text2");
  const std::string origin = origin_of(record);
  // The texts are passed as arguments, not as the format, so a percent sign in a message prints as
  // it is.
  if (second.empty()) sys_err("RT", __LINE__, "%s%s", origin.c_str(), first.c_str());
  else sys_err("RT", __LINE__, "%s%s - %s", origin.c_str(), first.c_str(), second.c_str());
}

// Runs the display request; false when the process could not run. The
// request names the parent by its handle.
bool run_display(pcb* parent, uint8_t* request) {
  put_uint(request, kInvocReq.field("parent_ref"), parent ? parent->handle : 0);
  if (!startup_seams.pi_exec) return false;
  bool ran = false;
  // The previous value is kept because displays can nest: an error shown from within the
  // compile-error display must not clear the flag of the outer one.
  const bool outer = state().displaying;
  state().displaying = true;
  try {
    ran = startup_seams.pi_exec(request);
  } catch (...) {
    // A level jump travels as an exception, so the flag has to be restored on this way out too.
    state().displaying = outer;
    throw;
  }
  state().displaying = outer;
  return ran;
}

}  // namespace

void ii_create_error_file() {
  fdb fd;
  fd_error(fd);
  // Cleared first, so that a failed create leaves null and store_record then returns false.
  state().error_file = nullptr;
  if (!fm_create(fd, ctl.sys_level, 1, kCreateOptions, 15, 15) || !fd.arb) {
    err_report(fd.status, "can't create ERROR DISPLAY file", "RT", __LINE__);
    return;
  }
  state().error_file = fd.arb;
}

void rt_cmpl_err() {
  ii_create_error_file();
  std::array<kdb, kMaxSysKeys> keys{};
  std::array<key_seg, kMaxSysSegs> segs{};
  fdb fd;
  set_cmpl_err_file(nullptr);
  if (!fd_cmplerr(fd, keys, segs) || !fm_create(fd, ctl.sys_level, 1, kCreateOptions, 15, 15) || !fd.arb)
    err_report(fd.status, "can't create CMPL_ERR file", "RT", __LINE__);
  else
    set_cmpl_err_file(fd.arb);
  build_request(state().cmpl_request, "EM BUILD ERRORS");
}

bool rt_cmpl_err_dspl(pcb* parent) {
  uint8_t request[kInvocReqSize];
  if (state().cmpl_request[0] == 0) return false;  // no start-up made the request
  // Works on a copy, since run_display writes the parent's handle into the request and the kept
  // one must stay reusable.
  std::memcpy(request, state().cmpl_request, sizeof request);
  return run_display(parent, request);
}

void rt_forget_error_files() {
  state().error_file = nullptr;
  set_cmpl_err_file(nullptr);
}

arb* error_display_file() { return state().error_file; }
const uint8_t* cmpl_err_request() { return state().cmpl_request; }

bool rt_err_dspl_running() { return state().showing || state().displaying; }

void rt_err_dspl(pcb* parent, const uint8_t* record) {
  // The record is stored even while a display is showing, so a nested error replaces record 1
  // before it goes to the reporter.
  if (!store_record(record) || state().showing) return report_instead(record);
  uint8_t request[kInvocReqSize];
  build_request(request, "ERROR MESSAGE");
  state().showing = true;
  bool ran = false;
  try {
    ran = run_display(parent, request);
  } catch (...) {
    state().showing = false;
    throw;
  }
  // Cleared before the level jump below, which does not return here. Plain false is right, as a
  // call that found the flag set has already left.
  state().showing = false;
  if (!ran) return report_instead(record);
  if (get_uint(request, kInvocReq.field("proc_result")) == kProcessAborted) level_jump(kProcessAborted);
}

void ii_show_error(pcb* process, const char* text, size_t length) {
  uint8_t record[kErrorDisplayRecord.size];
  // Blank names make origin_of return nothing, and a blank text2 makes the fallback print one text
  // only.
  std::memset(record, ' ', sizeof record);
  put_uint(record, kErrorDisplayRecord.field("proc_type"), kNoProcessType);
  // A text of 700 bytes is cut to 608; a shorter one keeps the blanks behind it.
  std::memcpy(record + kErrorDisplayRecord.field("text1").offset, text,
              std::min<size_t>(length, kErrorDisplayRecord.field("text1").length));
  rt_err_dspl(process, record);
}

}  // namespace vorn
