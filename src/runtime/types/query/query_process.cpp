// The Query process's start, run and end (process type 5).
#include "runtime/types/query/query_process.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/process/invocation.h"
#include "runtime/process/level_breaks.h"
#include "runtime/process/process_surfaces.h"
#include "runtime/process/process_types.h"
#include "runtime/process/runtime_environment.h"
#include "runtime/types/query/open_elements.h"
#include "runtime/types/query/query_files.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/types/query/selection_line_guard.h"
#include "runtime/types/query/query_tags.h"
#include "runtime/frames/service_requests.h"
#include "runtime/process/system_areas.h"

namespace vorn {


namespace {

constexpr const char* kModule = "QP";

// The first compiled frame of a class, or null.
const std::vector<uint8_t>* first_frame(const ProcessControl& p, uint8_t frame_class) {
  const auto& frames = p.tables.frames;
  for (size_t n = 1; n < frames.size(); ++n) {
    const auto& r = frames[n].record;
    if (r.size() >= kCfrm.size && r[kCfrm.field("frame_class").offset] == frame_class) return &r;
  }
  return nullptr;
}

bool asks_for_editing(const std::vector<uint8_t>* frame) {
  return frame && (*frame)[kCfrm.field("frame_flag").offset] != 0;
}

// A frame's text (classes 8 and 9), blank-padded to the expression's
// length; blanks when the frame has none.
void frame_text(const ProcessControl& p, const std::vector<uint8_t>* frame, uint8_t* out) {
  std::memset(out, ' ', qparm_record::kTextLength);
  if (!frame || !p.em) return;
  const uint32_t constant = get_u32(frame->data(), kCfrm.field("text_constant").offset);
  const uint16_t length = get_u16(frame->data(), kCfrm.field("text_length").offset);
  const auto& constants = compiled_of(p.em)->reloc.constants;
  if (constant == 0 || constant >= constants.size() || !constants[constant]) return;
  std::memcpy(out, constants[constant], std::min<size_t>(length, qparm_record::kTextLength));
}

QueryKey key_of_query(const ProcessControl& p) { return query_key(p.app(), p.proc_name()); }

uint8_t* mode_byte(const ProcessControl& p) { return system_area(p, sysarea::kDefaultMode, 1); }

uint8_t design_default_mode(const ProcessControl& p) {
  const char digit = p.em ? static_cast<char>(p.em->control[kEmControl.field("process_byte_109").offset]) : 0;
  return digit >= '1' && digit <= '4' ? static_cast<uint8_t>(digit - '0') : query_mode::kDefaults;
}

uint8_t settle_mode(const ProcessControl& p) {
  uint8_t* byte = mode_byte(p);
  uint8_t mode = byte ? *byte : 0;
  if (mode == 0 || mode == 255) mode = design_default_mode(p);
  if (p.subtype() != 0) mode = query_mode::kDefaults;
  if (byte) *byte = mode;
  return mode;
}

uint8_t query_mode_of(const ProcessControl& p) {
  const uint8_t* byte = mode_byte(p);
  return byte ? *byte : query_mode::kDefaults;
}

void purge(arb* file, const QueryKey& key, uint16_t size, const char* failure) {
  if (file && !purge_query_records(file, key, size)) err_report(file->status, failure, kModule, __LINE__);
}

// The compiled defaults ("QL" or "QO") into the query file. Their records
// carry the query's key already.
void copy_defaults(const ProcessControl& p, SubFile which, arb* file, uint16_t size, const char* failure) {
  arb* source = p.em ? compiled_of(p.em)->sub(which) : nullptr;
  if (!source || !file) return;
  if (!start_at(source, 0, nullptr, 0)) return;
  std::vector<uint8_t> record(size, 0);
  uint16_t length = 0;
  while (read_next_into(source, record.data(), size, &length)) {
    if (write_from(file, record.data(), size)) continue;
    err_report(file->status, file->status == kFmDuplicateKey ? failure : "bad QFI write", kModule, __LINE__);
    return;
  }
}

void write_default_qparm(const ProcessControl& p, arb* qparm) {
  std::vector<uint8_t> r(qparm_record::kSize, ' ');
  const QueryKey key = key_of_query(p);
  std::memcpy(r.data(), key.data(), key.size());
  const auto* sort = first_frame(p, query_frame::kSort);
  const auto* selection = first_frame(p, query_frame::kSelection);
  put_u32(r.data(), qparm_record::kSortValue, sort ? get_u32(sort->data(), kCfrm.field("frame_word_132").offset) : 0);
  r[qparm_record::kSelectByte] = selection ? (*selection)[kCfrm.field("switch_131").offset] : ' ';
  frame_text(p, selection, r.data() + qparm_record::kUserText);
  frame_text(p, first_frame(p, query_frame::kFixedSelection), r.data() + qparm_record::kFixedText);
  std::memcpy(r.data() + qparm_record::kVersion, p.ver().data(), 2);
  if (!write_from(qparm, r.data(), static_cast<uint16_t>(r.size())))
    err_report(qparm->status, "QPARM copy failed", kModule, __LINE__);
}

void start_from_defaults(const ProcessControl& p, const QueryFileSet& f) {
  const QueryKey key = key_of_query(p);
  purge(f.qslct, key, qslct_record::kSize, "QSLCT purge failed");
  purge(f.qsort, key, qsort_record::kSize, "QSORT purge failed");
  purge(f.qparm, key, qparm_record::kSize, "QPARM purge failed");
  copy_defaults(p, SubFile::QL, f.qslct, qslct_record::kSize, "QSLCT copy failed");
  copy_defaults(p, SubFile::QO, f.qsort, qsort_record::kSize, "QSORT copy failed");
  if (f.qparm) write_default_qparm(p, f.qparm);
}

uint32_t invoke_system_process(ProcessControl& p, const char* name, uint8_t type, uint8_t first_frame_exit) {
  Request r = request_from_template("0LA", "00", type, name, kInvocSubprocess);
  uint8_t* request = r.data();
  put_caller_surfaces(request, p);
  request[kInvocReq.field("first_frame_exit").offset] = first_frame_exit;
  put_u32(request, req::kParent, p.handle);
  put_u32(request, req::kResult, 0);
  runtime_services_in_use().run_process(request);
  return get_u32(request, req::kResult);
}

[[noreturn]] void leave_with(ProcessControl& p, uint32_t code) {
  p.set_result(code);
  level_jump(code);
}

}  // namespace

void qp_init(ProcessControl& p, uint32_t&) {
  const QueryFileSet f = query_files_of(p);
  if (!f.qparm || !f.qslct || !f.qsort) sys_err(kModule, __LINE__, "can't find qfi cfi");
  const uint8_t mode = settle_mode(p);
  const QueryKey key = key_of_query(p);
  if (mode == query_mode::kDiscard) {
    purge(f.qslct, key, qslct_record::kSize, "QSLCT purge failed");
    purge(f.qsort, key, qsort_record::kSize, "QSORT purge failed");
    purge(f.qparm, key, qparm_record::kSize, "QPARM purge failed");
    return;
  }
  if ((mode == query_mode::kResume || mode == query_mode::kResumeAsIs) && f.qparm &&
      !query_records(f.qparm, key, qparm_record::kSize).empty())
    return;
  start_from_defaults(p, f);
}

void qp_run(ProcessControl& p) {
  if (query_mode_of(p) == query_mode::kDiscard) leave_with(p, result::kEnd);
  // A tagged query's records are the ones the user marks in SCAN's list.
  if (query_process_tagged(p)) {
    const uint32_t scanned = invoke_system_process(p, "SCAN", kProcSubroutine, 0);
    leave_with(p, scanned == result::kStop || scanned == result::kAbort ? scanned : result::kNormal);
  }
  const bool edit_selection = asks_for_editing(first_frame(p, query_frame::kSelection));
  const bool edit_sort = asks_for_editing(first_frame(p, query_frame::kSort));
  const uint8_t own_exit = p.request[kInvocReq.field("first_frame_exit").offset];
  uint32_t outcome = 0;
  for (;;) {
    if (edit_selection) {
      // The screen's field checks find the dictionaries of the query's
      // applications open for the whole edit.
      qp_open_proto(p);
      outcome = invoke_system_process(p, "QSLCT EDIT", kProcInput, own_exit);
      qp_clr_file(p);
      if (outcome == result::kStop || outcome == result::kBackwards || outcome == result::kAbort) leave_with(p, outcome);
    }
    if (!edit_sort) break;
    const uint32_t sorted = invoke_system_process(p, "QSORT EDIT", kProcInput, edit_selection ? 1 : own_exit);
    if (sorted == result::kStop || sorted == result::kAbort) leave_with(p, sorted);
    if (sorted == result::kBackwards) {
      if (edit_selection) continue;
      leave_with(p, result::kBackwards);
    }
    outcome = sorted;
    break;
  }
  leave_with(p, outcome == 0 ? result::kNormal : outcome);
}

// A query being prepared for a reader has nothing to show.
void qp_run_sub(ProcessControl&) {}

// The query's files keep what the run left in them for the processes that
// read the query, and its session file its data areas; a discarded query
// leaves nothing.
uint32_t qp_end(ProcessControl& p, uint32_t&) {
  // A selection edit left by a jump did not close the dictionaries; a
  // query that shares its parent's level would otherwise leave them open.
  qp_clr_file(p);
  if (query_mode_of(p) != query_mode::kDiscard) qp_suspend(p);
  return 0;
}

void install_query_process() {
  // What the edit checks keep out of a selection line's add and change,
  // the delete guard keeps out of its delete.
  process_types[kProcQuery] = ProcessType{.start = qp_init,
                                          .run = qp_run,
                                          .run_other = qp_run_sub,
                                          .end = qp_end,
                                          .refuses_delete = named_selection_line_delete};
}

}  // namespace vorn
